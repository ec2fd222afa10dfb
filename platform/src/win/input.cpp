// Keyboard and mouse: input events become queued messages for the focus or the window under the
// mouse; key state, cursor, capture, activation and focus; WM_CHAR translation.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clock.h"
#include "win/cursorpic.h"
#include "win/wnd.h"
#include "win32/winmod.h"

namespace plat {

// Declared ahead because input_event builds key lParams with it before its definition further
// down.
int scan_code_of(int vk);

namespace {

// Per-key async state, indexed by virtual-key code. Bit 0x80 means held now, and bit 0x01 flips on
// each fresh press. It changes as events arrive, whereas each queue's keys table changes only as
// messages are retrieved.
BYTE g_async[256];
// Set to 1 on every key or button down; GetAsyncKeyState reports it as bit 0 and clears it.
BYTE g_pressed[256];  // pressed since the last GetAsyncKeyState
// Last known pointer position in screen coordinates; stamped into each posted MSG's pt and
// returned by GetCursorPos.
POINT g_cursor{0, 0};
// While capture is set, every mouse message goes to it regardless of hit testing. Keys, chars and
// wheel go to the focus window, or to the active window when nothing has focus.
HWND g_capture = nullptr, g_active = nullptr, g_focus = nullptr;
// Cleared together with g_active by app_deactivate; activate_window sends WM_ACTIVATEAPP only when
// this was false.
bool g_app_active = false;
// ShowCursor counter: the cursor shows while it is zero or above, so each FALSE call needs a
// matching TRUE.
int g_show_count = 0;
HCURSOR g_cursor_handle = nullptr;
// Set when ShowCursor or SetCursor changes something; take_cursor_change reads and clears it, so
// each change is reported once.
bool g_cursor_changed = false;
// Set by SetCursorPos; take_warp reports and clears it so the backend can move the real pointer to
// g_cursor.
bool g_warp_pending = false;

// Last first click that could pair into a double click; when valid is false the next down counts
// as a first click.
struct LastClick {
    HWND hwnd = nullptr;
    int button = -1;
    uint64_t time = 0;
    POINT pt{};
    bool valid = false;
};
LastClick g_last;

// Deepest visible, enabled window at a screen point. Lock held.
HWND hit_test(POINT pt)
{
    // Only visible top-levels not being destroyed are candidates; WS_DISABLED is checked on
    // children only.
    std::vector<Window*> tops;
    for (auto& [h, w] : win_all())
        if (!(w->style & WS_CHILD) && (w->style & WS_VISIBLE) && !w->destroying) tops.push_back(w.get());
    // Topmost first, then the active window, then the newest.
    std::stable_sort(tops.begin(), tops.end(), [](Window* a, Window* b) {
        // Key 3 for the topmost active window, 2 for topmost, 1 for active, 0 otherwise; higher
        // keys sort first, and ties go to the larger handle value.
        int ka = ((a->exstyle & WS_EX_TOPMOST) ? 2 : 0) + (a->hwnd == g_active ? 1 : 0);
        int kb = ((b->exstyle & WS_EX_TOPMOST) ? 2 : 0) + (b->hwnd == g_active ? 1 : 0);
        if (ka != kb) return ka > kb;
        return a->hwnd > b->hwnd;
    });
    for (Window* t : tops) {
        // A top-level's rect is compared with the screen point directly; child rects are in their
        // parent's client coordinates, hence the local conversion below.
        if (!PtInRect(&t->rect, pt)) continue;
        Window* cur = t;
        // Descends one level per pass until no qualifying child holds the point, so the deepest
        // match is returned.
        for (bool descended = true; descended;) {
            descended = false;
            POINT o = client_origin_screen(cur);
            POINT local{pt.x - o.x, pt.y - o.y};
            // Children are scanned from the back, so the last child in the list wins where
            // siblings overlap.
            for (auto it = cur->children.rbegin(); it != cur->children.rend(); ++it) {
                Window* c = win_get(*it);
                if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || c->destroying) continue;
                if (PtInRect(&c->rect, local)) {
                    cur = c;
                    descended = true;
                    break;
                }
            }
        }
        // The first top-level holding the point decides, returning itself when none of its
        // children matches.
        return cur->hwnd;
    }
    return nullptr;
}

// Built from the async table, so the flags show the state when the event arrived, not when the
// message is retrieved.
WPARAM mouse_flags()
{
    WPARAM f = 0;
    if (g_async[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (g_async[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (g_async[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (g_async[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (g_async[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

void post_input(HWND target, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = win_get(target);
    // The message is dropped quietly when the window or its thread's queue is gone.
    if (!w) return;
    Queue* q = queue_find(w->tid);
    if (!q) return;
    MSG m{target, msg, wp, lp, static_cast<DWORD>(clock_now_ms()), g_cursor};
    // Only a move directly behind another move for the same window replaces it. With [move A, down
    // A] queued, a new move on A is appended.
    if (msg == WM_MOUSEMOVE && !q->input.empty() && q->input.back().message == WM_MOUSEMOVE &&
        q->input.back().hwnd == target) {
        q->input.back() = m;  // moves are merged, as the real queue does
    } else {
        q->input.push_back(m);
    }
    // Wakes all waiters on the shared condition so blocked threads recheck their queues.
    wcond().notify_all();
}

// Posts a mouse message for a screen point; `button` -1 for a move. Lock held.
void mouse_locked(POINT screen, UINT kind, int button)
{
    // The position updates even when no window is under the point.
    g_cursor = screen;
    HWND target = g_capture ? g_capture : hit_test(screen);
    if (!target) return;
    Window* w = win_get(target);
    POINT o = client_origin_screen(w);
    // Client-relative coordinates. Negative values, possible under capture, wrap into 16 bits: -5
    // becomes 0xFFFB, which sign extension recovers.
    LPARAM lp = MAKELPARAM(static_cast<WORD>(screen.x - o.x), static_cast<WORD>(screen.y - o.y));
    static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const UINT dbls[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
    static const int vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    if (kind == WM_MOUSEMOVE) {
        post_input(target, WM_MOUSEMOVE, mouse_flags(), lp);
        return;
    }
    // Button index 0, 1, 2 selects left, right, middle in the tables above.
    if (button < 0 || button > 2) return;
    int vk = vks[button];
    // WM_LBUTTONDOWN here means "a button went down" for any of the three; any other non-move kind
    // is handled as an up.
    if (kind == WM_LBUTTONDOWN) {
        g_async[vk] |= 0x80;
        g_pressed[vk] = 1;
        uint64_t now = clock_now_ms();
        // A double click needs CS_DBLCLKS on the class, the same window and button, at most
        // GetDoubleClickTime (500 ms), and at most half the double-click box per axis. Example: a
        // click at (100,100), then one at (102,101) 300 ms later, pairs if the box is at least 4
        // wide.
        bool dbl = (w->cls->style & CS_DBLCLKS) && g_last.valid && g_last.hwnd == target && g_last.button == button &&
                   now - g_last.time <= GetDoubleClickTime() &&
                   std::abs(screen.x - g_last.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   std::abs(screen.y - g_last.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (dbl) {
            g_last.valid = false;  // a third click starts over
        } else {
            g_last = LastClick{target, button, now, screen, true};
        }
        post_input(target, dbl ? dbls[button] : downs[button], mouse_flags(), lp);
    } else {
        // An up clears the held bit but leaves g_last, so the next down can still pair with the
        // earlier click.
        g_async[vk] &= ~0x80;
        post_input(target, ups[button], mouse_flags(), lp);
    }
}

HWND top_level_of(HWND h)
{
    Window* t = top_of(win_get(h));
    // Null when the handle is unknown or top_of yields no window.
    return t ? t->hwnd : nullptr;
}

std::vector<HWND> top_levels()
{
    std::vector<HWND> r;
    // Unlike hit_test, hidden top-levels are included, so they also receive WM_ACTIVATEAPP.
    for (auto& [h, w] : win_all())
        if (!(w->style & WS_CHILD) && !w->destroying) r.push_back(h);
    return r;
}

}  // namespace

// Character a key gives on a US layout, or 0.
int vk_to_char(int vk, bool shift, bool caps, bool ctrl)
{
    // Letter VK codes equal uppercase ASCII. Ctrl gives control codes, e.g. Ctrl+C gives 3. Shift
    // and Caps cancel, so both on gives lowercase (vk + 32).
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return vk - 'A' + 1;
        return (shift != caps) ? vk : vk + 32;
    }
    // With Ctrl held, a non-letter types nothing.
    if (ctrl) return 0;
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    // Numpad digits ignore Shift.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + vk - VK_NUMPAD0;
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    }
    return 0;
}

// The key (and whether Shift is needed) that types a character on a US layout; false when none does.
bool char_to_vk(int ch, int& vk, bool& shift)
{
    // Keys are tried in ascending code order, unshifted before shifted. So 'a' gives vk 'A'
    // without Shift and 'A' gives vk 'A' with Shift; Ctrl is never tried, so most control codes
    // are not found.
    for (int v = 1; v < 256; ++v) {
        // The whole keypad block is skipped, so digits and keypad operators resolve to
        // main-keyboard keys.
        if (v >= VK_NUMPAD0 && v <= VK_DIVIDE) continue;
        for (int s = 0; s < 2; ++s) {
            if (vk_to_char(v, s, false, false) == ch) {
                vk = v;
                shift = s;
                return true;
            }
        }
    }
    return false;
}

void input_event(const InputEvent& ev)
{
    // Mouse coordinates in ev are client-relative to the window named by ev.hwnd, which is looked
    // up as top.
    Lock lk(wlock());
    Window* top = win_get(static_cast<HWND>(ev.hwnd));
    switch (ev.kind) {
    case InputEvent::KeyDown:
    case InputEvent::KeyUp: {
        // Only the low byte is used, keeping the index inside the 256-entry tables.
        int vk = ev.vk & 0xFF;
        bool down = ev.kind == InputEvent::KeyDown;
        bool was = (g_async[vk] & 0x80) != 0;
        if (down) {
            g_async[vk] |= 0x80;
            g_pressed[vk] = 1;
            // The toggle bit flips only on a fresh press, not on auto-repeat.
            if (!was) g_async[vk] ^= 0x01;
        } else {
            g_async[vk] &= ~0x80;
        }
        HWND target = g_focus ? g_focus : g_active;
        // The async state has already changed even when the key is dropped for lack of a target.
        if (!target) return;
        bool alt = (g_async[VK_MENU] & 0x80) != 0;
        // Alt without Ctrl makes system keys, so Ctrl+Alt stays plain; F10 and Alt itself always
        // are.
        bool sys = (alt && !(g_async[VK_CONTROL] & 0x80)) || vk == VK_F10 || vk == VK_MENU;
        UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        // Repeat count 1, scan code in bits 16-23, and bit 29 while Alt is held. A first press of
        // 'A' (scan 0x1E) gives 0x001E0001.
        LPARAM lp = 1 | (static_cast<LPARAM>(scan_code_of(vk)) << 16) | (alt ? (1L << 29) : 0);
        // Bit 30 marks auto-repeat downs; every up carries bits 30 and 31.
        if (down && was) lp |= 1L << 30;
        if (!down) lp |= (1L << 30) | (1L << 31);
        post_input(target, msg, static_cast<WPARAM>(vk), lp);
        return;
    }
    case InputEvent::Char: {
        HWND target = g_focus ? g_focus : g_active;
        // Only the low byte of the character is kept.
        if (target) post_input(target, WM_CHAR, static_cast<WPARAM>(ev.vk & 0xFF), 1);
        return;
    }
    case InputEvent::MouseMove:
    case InputEvent::ButtonDown:
    case InputEvent::ButtonUp: {
        if (!top) return;
        POINT o = client_origin_screen(top);
        POINT s{o.x + ev.x, o.y + ev.y};
        // A press outside capture first activates the top-level under the point. The lock is
        // released because activate_window takes it itself. mouse_locked then routes the press
        // with a fresh hit test.
        if (ev.kind == InputEvent::ButtonDown && !g_capture) {
            HWND hit = hit_test(s);
            HWND ht = hit ? top_level_of(hit) : nullptr;
            if (ht && ht != g_active) {
                lk.unlock();
                activate_window(ht, WA_CLICKACTIVE);
                lk.lock();
            }
        }
        // Every button down or up travels as the left-button kind, with ev.vk carrying the button
        // index 0-2.
        mouse_locked(s, ev.kind == InputEvent::MouseMove    ? WM_MOUSEMOVE
                        : ev.kind == InputEvent::ButtonDown ? WM_LBUTTONDOWN
                                                            : WM_LBUTTONUP,
                     ev.kind == InputEvent::MouseMove ? -1 : ev.vk);
        return;
    }
    case InputEvent::Wheel: {
        // As the system does: to the focus window, with the pointer's screen place.
        HWND target = g_focus ? g_focus : g_active;
        if (!target || !top) return;
        POINT o = client_origin_screen(top);
        // lParam carries screen coordinates, not client ones; the wheel delta in ev.vk fills
        // wParam's high word.
        g_cursor = POINT{o.x + ev.x, o.y + ev.y};
        post_input(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(mouse_flags()), static_cast<WORD>(ev.vk)),
                   MAKELPARAM(static_cast<WORD>(g_cursor.x), static_cast<WORD>(g_cursor.y)));
        return;
    }
    case InputEvent::Close:
        // The window's thread gets SC_CLOSE to handle, rather than the window being destroyed
        // here.
        if (top) post_locked(queue_of(top->tid), top->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    case InputEvent::FocusIn:
        // Skipped when this window is already active and the app holds activation.
        if (top && (g_active != top->hwnd || !g_app_active)) {
            HWND h = top->hwnd;
            lk.unlock();
            activate_window(h, WA_ACTIVE);
        }
        return;
    case InputEvent::FocusOut:
        // Released first because app_deactivate takes the lock itself.
        lk.unlock();
        app_deactivate();
        return;
    }
}

void input_on_retrieve(Queue& q, const MSG& m)
{
    // Runs as a message leaves a queue, so q.keys shows only input the thread has consumed;
    // GetKeyState, GetKeyboardState and TranslateMessage read it.
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        BYTE& k = q.keys[m.wParam & 0xFF];
        if (!(k & 0x80)) k ^= 0x01;
        k |= 0x80;
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: q.keys[m.wParam & 0xFF] &= ~0x80; break;
    case WM_LBUTTONDOWN:
    // A double click counts as a button down.
    case WM_LBUTTONDBLCLK: q.keys[VK_LBUTTON] |= 0x80; break;
    case WM_LBUTTONUP: q.keys[VK_LBUTTON] &= ~0x80; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: q.keys[VK_RBUTTON] |= 0x80; break;
    case WM_RBUTTONUP: q.keys[VK_RBUTTON] &= ~0x80; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: q.keys[VK_MBUTTON] |= 0x80; break;
    case WM_MBUTTONUP: q.keys[VK_MBUTTON] &= ~0x80; break;
    }
}

// A rough set-1 scan code, enough for programs that look at lParam bits 16-23.
int scan_code_of(int vk)
{
    static const char* row1 = "QWERTYUIOP";
    static const char* row2 = "ASDFGHJKL";
    static const char* row3 = "ZXCVBNM";
    // Letters are found by position in their row: 'E' is index 2 in row1, giving 0x12. Keys not
    // listed yield 0.
    for (int i = 0; row1[i]; ++i)
        if (vk == row1[i]) return 0x10 + i;
    for (int i = 0; row2[i]; ++i)
        if (vk == row2[i]) return 0x1E + i;
    for (int i = 0; row3[i]; ++i)
        if (vk == row3[i]) return 0x2C + i;
    // '5' gives 0x02 + 4 = 0x06.
    if (vk >= '1' && vk <= '9') return 0x02 + vk - '1';
    switch (vk) {
    case '0': return 0x0B;
    case VK_ESCAPE: return 0x01;
    case VK_RETURN: return 0x1C;
    case VK_SPACE: return 0x39;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_SHIFT: return 0x2A;
    case VK_CONTROL: return 0x1D;
    case VK_MENU: return 0x38;
    case VK_UP: return 0x48;
    case VK_DOWN: return 0x50;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    }
    // F1 gives 0x3B and F10 gives 0x44; F11 and beyond yield 0.
    if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + vk - VK_F1;
    return 0;
}

// Takes no lock itself.
POINT cursor_locked() { return g_cursor; }

// Only the held bit, as 0x8000; GetAsyncKeyState adds the pressed-since bit.
SHORT key_state_async(int vk) { return (g_async[vk & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0; }

void activate_window(HWND hwnd, int how)
{
    HWND old;
    bool was_app;
    bool iconic;
    std::vector<HWND> tops;
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        // Child windows are never activated.
        if (!w || (w->style & WS_CHILD)) return;
        if (g_active == hwnd && g_app_active) return;
        old = g_active;
        was_app = g_app_active;
        g_active = hwnd;
        g_app_active = true;
        iconic = (w->style & WS_MINIMIZE) != 0;
        // Snapshotted under the lock; the messages below go out after it is dropped.
        tops = top_levels();
        log_line("activate %p", static_cast<void*>(hwnd));
    }
    // Notifications, not sends: the input pump must never block on another thread's window.
    if (old && old != hwnd) SendNotifyMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    // WM_ACTIVATEAPP TRUE goes to every top-level only when the app was inactive. The old window
    // is told first, then the app, then the new window.
    if (!was_app)
        for (HWND t : tops) SendNotifyMessageA(t, WM_ACTIVATEAPP, TRUE, 0);
    // Low word is how (e.g. WA_CLICKACTIVE), high word is 1 when minimized; lParam is the
    // previously active window.
    SendNotifyMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(how, iconic ? 1 : 0), reinterpret_cast<LPARAM>(old));
}

void app_deactivate()
{
    HWND old;
    std::vector<HWND> tops;
    {
        std::lock_guard<std::mutex> g(wlock());
        if (!g_app_active) return;
        g_app_active = false;
        old = g_active;
        g_active = nullptr;
        tops = top_levels();
        log_line("deactivate");
    }
    if (old) SendNotifyMessageA(old, WM_ACTIVATE, WA_INACTIVE, 0);
    for (HWND t : tops) SendNotifyMessageA(t, WM_ACTIVATEAPP, FALSE, 0);
    // Called after the guard ends because SetFocus locks; it sends WM_KILLFOCUS to the old focus.
    SetFocus(nullptr);
}

void window_destroyed_cleanup(HWND hwnd)
{
    std::lock_guard<std::mutex> g(wlock());
    // Clears every global that could still name the window, so later input is not routed to it and
    // a later click cannot pair with one on it.
    if (g_capture == hwnd) g_capture = nullptr;
    if (g_focus == hwnd) g_focus = nullptr;
    if (g_active == hwnd) g_active = nullptr;
    if (g_last.hwnd == hwnd) g_last.valid = false;
}

// Backend-facing state: what the pump should tell the backend about the cursor.
bool cursor_visible()
{
    std::lock_guard<std::mutex> g(wlock());
    // Hidden when the show count is negative or no cursor is set.
    return g_show_count >= 0 && g_cursor_handle != nullptr;
}

void* current_cursor()
{
    std::lock_guard<std::mutex> g(wlock());
    return g_cursor_handle;
}

bool take_cursor_change()
{
    std::lock_guard<std::mutex> g(wlock());
    bool c = g_cursor_changed;
    g_cursor_changed = false;
    return c;
}

bool take_warp(POINT& pt)
{
    std::lock_guard<std::mutex> g(wlock());
    bool w = g_warp_pending;
    g_warp_pending = false;
    // pt gets the current cursor even when no warp is pending.
    pt = g_cursor;
    return w;
}

}  // namespace plat

using namespace plat;

WIN32_BEGIN

BOOL WINAPI TranslateMessage(const MSG* m)
{
    // Only key-down messages are translated.
    if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
    const bool text = backend().delivers_text();
    std::lock_guard<std::mutex> g(wlock());
    Queue& q = queue_of(this_tid());
    // Uses the thread's queue key state, as of messages retrieved, not the async table.
    bool shift = (q.keys[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (q.keys[VK_CONTROL] & 0x80) != 0;
    bool caps = (q.keys[VK_CAPITAL] & 0x01) != 0;
    int ch = vk_to_char(static_cast<int>(m->wParam), shift, caps, ctrl);
    // Text the backend delivers itself is not typed a second time from the US key table.
    if (ch >= 0x20 && m->message == WM_KEYDOWN && text) return FALSE;
    if (!ch) return FALSE;
    MSG c = *m;
    c.message = m->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    c.wParam = static_cast<WPARAM>(ch);
    // Pushed to the front so the character is the next posted message retrieved.
    q.posted.push_front(c);
    return TRUE;
}

// Returns 0x8000 while held, plus bit 0 if pressed since the last call for that key. A tap
// released before the call gives 1, and the next call gives 0.
SHORT WINAPI GetAsyncKeyState(int vk)
{
    std::lock_guard<std::mutex> g(wlock());
    vk &= 0xFF;
    SHORT r = key_state_async(vk);
    if (g_pressed[vk]) r |= 1;
    g_pressed[vk] = 0;
    return r;
}

SHORT WINAPI GetKeyState(int vk)
{
    std::lock_guard<std::mutex> g(wlock());
    Queue& q = queue_of(this_tid());
    BYTE k = q.keys[vk & 0xFF];
    // Held gives 0xFF80, so the SHORT is negative; bit 0 is the toggle. Caps Lock held with the
    // toggle on gives 0xFF81.
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

BOOL WINAPI GetKeyboardState(PBYTE state)
{
    if (!state) return FALSE;
    std::lock_guard<std::mutex> g(wlock());
    Queue& q = queue_of(this_tid());
    // Copies 256 bytes.
    std::copy(q.keys, q.keys + 256, state);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT pt)
{
    if (!pt) return FALSE;
    std::lock_guard<std::mutex> g(wlock());
    *pt = g_cursor;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y)
{
    std::lock_guard<std::mutex> g(wlock());
    int sw, sh;
    screen_dims(sw, sh);
    // x = -10 becomes 0, and x = 5000 on a 1920-wide screen becomes 1919.
    POINT p{std::clamp(x, 0, sw - 1), std::clamp(y, 0, sh - 1)};
    g_warp_pending = true;
    // Goes through the normal move path, so the window under the new point, or the capture, gets
    // WM_MOUSEMOVE.
    mouse_locked(p, WM_MOUSEMOVE, -1);
    return TRUE;
}

HWND WINAPI SetCapture(HWND hwnd)
{
    std::lock_guard<std::mutex> g(wlock());
    HWND old = g_capture;
    // An unknown handle clears capture; the previous capture is returned either way.
    g_capture = win_get(hwnd) ? hwnd : nullptr;
    return old;
}

BOOL WINAPI ReleaseCapture(void)
{
    std::lock_guard<std::mutex> g(wlock());
    g_capture = nullptr;
    return TRUE;
}

HWND WINAPI GetCapture(void)
{
    std::lock_guard<std::mutex> g(wlock());
    return g_capture;
}

int WINAPI ShowCursor(BOOL show)
{
    std::lock_guard<std::mutex> g(wlock());
    g_show_count += show ? 1 : -1;
    g_cursor_changed = true;
    return g_show_count;
}

HCURSOR WINAPI SetCursor(HCURSOR c)
{
    std::lock_guard<std::mutex> g(wlock());
    HCURSOR old = g_cursor_handle;
    // Setting the same handle does not raise the change flag.
    if (old != c) g_cursor_changed = true;
    g_cursor_handle = c;
    return old;
}

HCURSOR WINAPI GetCursor(void)
{
    std::lock_guard<std::mutex> g(wlock());
    return g_cursor_handle;
}

// Cursors and icons are handles naming a picture: the system ones (IDC_ARROW...) and those a module
// carries as resources (which must exist, as on the real system). The backend draws a module's cursor
// picture and the system arrow for the rest.
static void* picture_handle(HINSTANCE inst, LPCSTR name, bool icon)
{
    // The same kind, module and name always give the same handle; new ones start at 0x30000 and
    // step by 4.
    static std::map<std::string, uintptr_t> handles;
    static uintptr_t next = 0x30000;
    if (!name) return nullptr;
    if (!inst) {
        uintptr_t id = reinterpret_cast<uintptr_t>(name);
        // Without a module, only integer ids from 32512 to 32650 are accepted.
        if (!IS_INTRESOURCE(name) || id < 32512 || id > 32650) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
    } else if (!FindResourceA(inst, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR) &&
               !FindResourceA(inst, name, icon ? RT_ICON : RT_CURSOR)) {
        return nullptr;
    }
    char head[64];
    // The key is the kind letter, the module in hex, then "#id" or the name uppercased, so names
    // match case-insensitively. Id 100 from module 0x400000 gives "c:400000:#100".
    std::snprintf(head, sizeof head, "%c:%lx:", icon ? 'i' : 'c', static_cast<unsigned long>(reinterpret_cast<uintptr_t>(inst)));
    std::string key = head;
    if (IS_INTRESOURCE(name)) {
        std::snprintf(head, sizeof head, "#%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(name)));
        key += head;
    } else {
        for (const char* p = name; *p; ++p) key.push_back(static_cast<char>(toupper(static_cast<unsigned char>(*p))));
    }
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> g(wlock());
        auto it = handles.find(key);
        if (it != handles.end()) return reinterpret_cast<void*>(it->second);
        handles[key] = next;
        next += 4;
        handle = reinterpret_cast<void*>(handles[key]);
    }
    // Only module cursors get their source remembered; icons and system cursors do not.
    if (inst && !icon) remember_cursor_source(handle, inst, name);
    return handle;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE inst, LPCSTR name) { return static_cast<HCURSOR>(picture_handle(inst, name, false)); }

HICON WINAPI LoadIconA(HINSTANCE inst, LPCSTR name) { return static_cast<HICON>(picture_handle(inst, name, true)); }

// A fixed 500 ms, also used by mouse_locked's double-click test.
UINT WINAPI GetDoubleClickTime(void) { return 500; }

HWND WINAPI SetFocus(HWND hwnd)
{
    HWND old;
    {
        std::lock_guard<std::mutex> g(wlock());
        // An unknown non-null handle leaves focus unchanged and returns null; a null handle clears
        // focus.
        if (hwnd && !win_get(hwnd)) return nullptr;
        old = g_focus;
        if (old == hwnd) return old;
        g_focus = hwnd;
    }
    // WM_KILLFOCUS goes before WM_SETFOCUS, and each names the other window.
    if (old) SendNotifyMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendNotifyMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetFocus(void)
{
    std::lock_guard<std::mutex> g(wlock());
    return g_focus;
}

HWND WINAPI GetActiveWindow(void)
{
    std::lock_guard<std::mutex> g(wlock());
    return g_active;
}

HWND WINAPI GetForegroundWindow(void) { return GetActiveWindow(); }

HWND WINAPI SetActiveWindow(HWND hwnd)
{
    // Returned even when activate_window ignores the request, as it does for child windows.
    HWND old = GetActiveWindow();
    activate_window(hwnd, WA_ACTIVE);
    return old;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd)
{
    // Handles that xreg_foreign reports go to xreg_raise instead.
    if (xreg_foreign(hwnd)) return xreg_raise(hwnd);
    if (!IsWindow(hwnd)) return FALSE;
    HWND top;
    {
        std::lock_guard<std::mutex> g(wlock());
        top = top_level_of(hwnd);
        if (Window* w = win_get(top)) w->raise = true, w->gen++;  // the pump raises it
    }
    // Called after the guard ends because activate_window takes the lock itself.
    activate_window(top, WA_ACTIVE);
    return TRUE;
}

HWND WINAPI WindowFromPoint(POINT pt)
{
    std::lock_guard<std::mutex> g(wlock());
    // The same hit test that routes mouse input, so disabled children are passed over.
    return hit_test(pt);
}

WIN32_END
