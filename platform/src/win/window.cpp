// Window classes and windows: creation, destruction, showing, geometry, system metrics and the update area.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vokplat/window.h"
#include "win/wnd.h"
#include "win32/winmisc.h"

namespace plat {
namespace {

// Registry of classes keyed by the lower-cased name, so lookups by name ignore case. Each entry
// also carries its atom, which class_find scans for when it is given an integer name.
std::map<std::string, std::shared_ptr<WndClass>> g_classes;  // key: lower-case name
// Atoms are handed out in order from this value, one per successful registration. Unregistering a
// class does not return its atom for reuse.
ATOM g_next_atom = 0xC000;
// Next handle to hand out. CreateWindowExA adds 4 after each window, so handles run 0x10010,
// 0x10014, and so on, and none is reused.
uintptr_t g_next_hwnd = 0x10010;
// Every live window by handle. The map holds an owning shared_ptr, so erasing an entry ends the
// window's life unless a win_ref copy is still held. The code here reads and changes it only under
// wlock().
std::map<HWND, std::shared_ptr<Window>> g_windows;

// Lower-cases byte by byte through unsigned char, so high bytes never reach tolower as negative
// values. A null pointer gives an empty string.
std::string lower(const char* s)
{
    std::string r(s ? s : "");
    for (char& c : r) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return r;
}

// An integer name is an atom cast to a pointer and is matched by a linear scan. A string name is
// lower-cased and found in the map, so "Edit" and "EDIT" reach the same class. A null or unknown
// name gives null.
std::shared_ptr<WndClass> class_find(LPCSTR name)
{
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM a = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& [k, c] : g_classes)
            if (c->atom == a) return c;
        return nullptr;
    }
    auto it = g_classes.find(lower(name));
    return it == g_classes.end() ? nullptr : it->second;
}

// Frame thickness and caption height that the style asks for.
void nonclient(DWORD style, DWORD ex, int& frame, int& caption)
{
    // The caption needs both bits of WS_CAPTION. The frame takes the first case that matches:
    // thick frame, then caption or dialog frame, then border. Example: WS_CAPTION|WS_THICKFRAME
    // gives frame 4 and caption 19.
    caption = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
    if (style & WS_THICKFRAME)
        frame = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME))
        frame = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        frame = GetSystemMetrics(SM_CXBORDER);
    else
        frame = 0;
    // The client edge adds two pixels to whichever frame was chosen, even when that frame is 0.
    if (ex & WS_EX_CLIENTEDGE) frame += 2;
}

}  // namespace

// Returns the registry itself by reference, so a caller must hold wlock() for as long as it uses
// the map.
std::map<HWND, std::shared_ptr<Window>>& win_all() { return g_windows; }

// The raw pointer stays valid only while wlock() is held and the entry remains in g_windows. An
// unknown handle gives null.
Window* win_get(HWND h)
{
    auto it = g_windows.find(h);
    return it == g_windows.end() ? nullptr : it->second.get();
}

// Returns a shared owner copy, so the Window outlives the erasing of its map entry, as
// destroy_tree needs.
std::shared_ptr<Window> win_ref(HWND h)
{
    auto it = g_windows.find(h);
    return it == g_windows.end() ? nullptr : it->second;
}

// Climbs parent links only while the window is a child and owner links are not followed. If a
// parent handle is unknown, win_get yields null and the result is null.
Window* top_of(Window* w)
{
    while (w && (w->style & WS_CHILD) && w->parent) w = win_get(w->parent);
    return w;
}

// Gives the client area in window-relative coordinates: frame on the left, right and bottom, frame
// plus caption on top. Example: a 200x100 window with frame 4 and caption 19 gives {4,23,196,96}.
// The clamps give a window smaller than its frame an empty client instead of a negative size.
RECT client_rect_of(const Window* w)
{
    int frame, caption;
    nonclient(w->style, w->exstyle, frame, caption);
    RECT r{frame, frame + caption, (w->rect.right - w->rect.left) - frame, (w->rect.bottom - w->rect.top) - frame};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// A child's rect is relative to its parent's client area, so this recurses, adding each parent's
// client origin. Example: a parent at (100,50) with client offset (4,23) has origin (104,73). A
// frameless child at (10,10) inside it has origin (114,83).
POINT client_origin_screen(const Window* w)
{
    RECT c = client_rect_of(w);
    POINT p{w->rect.left + c.left, w->rect.top + c.top};
    if ((w->style & WS_CHILD) && w->parent) {
        if (Window* par = win_get(w->parent)) {
            POINT o = client_origin_screen(par);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

// Reallocates the pixels to the client size, keeping the overlapping top-left block and
// zero-filling the rest. Example: going from 100x50 to 80x60 copies 50 rows of 80 pixels. An
// unchanged size returns early, so gen and the dirty flags move only on a real change.
void resize_surface(Window* w)
{
    RECT c = client_rect_of(w);
    int nw = c.right - c.left, nh = c.bottom - c.top;
    if (nw == w->sw && nh == w->sh) return;
    // The element count is multiplied in size_t so that a large width times height is not computed
    // in int.
    std::vector<uint32_t> px(static_cast<size_t>(nw) * nh, 0);
    for (int y = 0; y < std::min(nh, w->sh); ++y)
        std::memcpy(&px[static_cast<size_t>(y) * nw], &w->pixels[static_cast<size_t>(y) * w->sw],
                    sizeof(uint32_t) * std::min(nw, w->sw));
    w->pixels.swap(px);
    w->sw = nw;
    w->sh = nh;
    // gen is bumped so that anything comparing it sees that the surface changed.
    w->gen++;
    mark_dirty(w);
}

// Dirty flags live only on the top-level window that top_of reaches. A change in any child marks
// its whole top-level frame, and nothing is marked if top_of yields null.
void mark_dirty(Window* w)
{
    if (Window* t = top_of(w)) {
        t->dirty = true;
        t->dirty_whole = true;
    }
}

// Caller holds wlock(). A null rect means the whole surface, and any other rect is clipped to it.
// An empty result, as always happens on a 0x0 surface, changes nothing and wakes no one.
void invalidate_locked(Window* w, const RECT* r, bool erase)
{
    RECT all{0, 0, w->sw, w->sh};
    RECT add = all;
    if (r) IntersectRect(&add, r, &all);
    if (IsRectEmpty(&add)) return;
    // The update area stays one bounding rectangle. Invalidating {0,0,10,10} and then
    // {50,50,60,60} leaves {0,0,60,60}.
    if (IsRectEmpty(&w->update))
        w->update = add;
    else
        UnionRect(&w->update, &w->update, &add);
    // The erase flag only ever turns on here. ValidateRect is what clears it.
    if (erase) w->erase = true;
    // Wakes every waiter on wcond() so that each one re-checks window state after the change.
    wcond().notify_all();
}

void log_window(const char* what, Window* w);

// Takes the code ranges of a module going away. A window whose procedure lies in them gets its
// class procedure back if that lies outside, else DefWindowProcA. Such classes are reset and
// dropped from the registry, and timers into the ranges are removed. Notes are gathered under
// wlock() and logged after it is released.
void forget_unmapped_code(const std::vector<CodeRange>& code, const std::string& module)
{
    std::vector<std::string> notes;
    // A null procedure never counts as gone.
    auto gone = [&](WNDPROC p) { return p && in_code(code, reinterpret_cast<const void*>(p)); };
    {
        std::lock_guard<std::mutex> g(wlock());
        char text[160];
        for (auto& [h, w] : g_windows) {
            if (!gone(w->proc)) continue;
            // Windows are handled before classes, so a window can still fall back to its class
            // procedure before the class loop resets it.
            const bool own = w->cls && !gone(w->cls->proc);
            w->proc = own ? w->cls->proc : DefWindowProcA;
            snprintf(text, sizeof text, "window %p kept a procedure of %s: %s procedure put back", (void*)h,
                     module.c_str(), own ? "its class's" : "the default");
            notes.push_back(text);
        }
        for (auto it = g_classes.begin(); it != g_classes.end();) {
            if (!gone(it->second->proc)) {
                ++it;
                continue;
            }
            // Windows of the class still hold it; none may start in code that is gone.
            it->second->proc = DefWindowProcA;
            notes.push_back("class \"" + it->second->name + "\" of " + module + " dropped");
            // erase returns the next iterator, which keeps the loop valid. Once erased, the class
            // can no longer be found by name or atom for new windows.
            it = g_classes.erase(it);
        }
        if (int n = drop_timers_in(code)) {
            snprintf(text, sizeof text, "%d timer(s) calling into %s killed", n, module.c_str());
            notes.push_back(text);
        }
    }
    // The logging calls run only after the lock guard above has gone out of scope.
    for (const std::string& n : notes) {
        VokLog("unload", n.c_str());
        OutputDebugStringA(("module unloaded: " + n + "\n").c_str());
    }
}

}  // namespace plat

using namespace plat;

namespace {

// True only when the window and each parent up its child chain carry WS_VISIBLE. The walk stops at
// the first window that is not a child.
bool visible_chain(Window* w)
{
    for (; w; w = (w->style & WS_CHILD) ? win_get(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

// Sends WM_DESTROY to the window first, then tears down each child recursively, then sends
// WM_NCDESTROY, and only then removes the registry entry. The child list is copied under the lock,
// and wlock() is never held across SendMessageA.
void destroy_tree(HWND h)
{
    SendMessageA(h, WM_DESTROY, 0, 0);
    std::vector<HWND> kids;
    {
        std::lock_guard<std::mutex> g(wlock());
        if (Window* w = win_get(h)) kids = w->children;
    }
    for (HWND c : kids) {
        {
            std::lock_guard<std::mutex> g(wlock());
            Window* cw = win_get(c);
            // A child that is already gone or already flagged is skipped, so each child is torn
            // down once. The flag is set before cleanup so that a nested DestroyWindow on it
            // returns FALSE.
            if (!cw || cw->destroying) continue;
            cw->destroying = true;
        }
        window_destroyed_cleanup(c);
        destroy_tree(c);
    }
    SendMessageA(h, WM_NCDESTROY, 0, 0);
    // keep holds the Window alive to the end of the block after g_windows.erase drops the map's
    // reference, so w stays valid there.
    std::shared_ptr<Window> keep;
    HDC own_dc = nullptr;
    {
        std::lock_guard<std::mutex> g(wlock());
        keep = win_ref(h);
        // A procedure may already have destroyed this window while handling the messages above. In
        // that case nothing is left to remove.
        if (!keep) return;
        Window* w = keep.get();
        // Timers aimed at this window are removed from the queue of the thread that created it.
        if (Queue* q = queue_find(w->tid)) {
            q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                           [h](const Timer& t) { return t.hwnd == h; }),
                            q->timers.end());
        }
        if ((w->style & WS_CHILD) && w->parent) {
            if (Window* p = win_get(w->parent)) {
                p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
                mark_dirty(p);
            }
        }
        // The DC handle is taken out under the lock and deleted only after the lock is released.
        own_dc = w->own_dc;
        if (w->surface) surface_dead(w->surface);
        w->surface = nullptr;
        g_windows.erase(h);
        wcond().notify_all();
    }
    if (own_dc) DeleteDC(own_dc);
    // The xreg entry is removed last, after the window is gone from g_windows.
    xreg_remove(h);
}

}  // namespace

WIN32_BEGIN

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc)
{
    // A null struct, a missing or integer class name, or a null procedure fails with
    // ERROR_INVALID_PARAMETER and no atom is used.
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> g(wlock());
    std::string key = lower(wc->lpszClassName);
    // The key is lower-cased, so registering "Foo" fails when "FOO" exists.
    if (g_classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WndClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    // Negative extra-byte counts are clamped to 0.
    c->cls_extra = std::max(0, wc->cbClsExtra);
    c->wnd_extra = std::max(0, wc->cbWndExtra);
    c->inst = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    c->atom = g_next_atom++;
    g_classes[key] = c;
    return c->atom;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Copies the fields into the extended layout in WNDCLASSEXA order with no small icon, so both
    // entry points share one validation path.
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                   wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName,
                   wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE)
{
    std::lock_guard<std::mutex> g(wlock());
    // The class can be named by string or by atom.
    auto c = class_find(name);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class that any live window still uses stays registered and the call returns FALSE.
    for (auto& [h, w] : g_windows)
        if (w->cls == c) return FALSE;
    // Erases by the lower-cased stored name, so this also works when the caller passed an atom.
    g_classes.erase(lower(c->name.c_str()));
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR name, WNDCLASSA* out)
{
    std::lock_guard<std::mutex> g(wlock());
    auto c = class_find(name);
    // A null output pointer is reported the same way as an unknown class.
    if (!c || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = WNDCLASSA{c->style, c->proc, c->cls_extra, c->wnd_extra, c->inst, c->icon, c->cursor, c->background,
                     nullptr, c->name.c_str()};
    // The returned class name points into the class object's own string, and the menu name is
    // always null.
    return TRUE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR buf, int size)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w || !buf || size <= 0) return 0;
    // Copies at most size-1 bytes and always terminates. Example: size 4 with "Button" gives "But"
    // and returns 3.
    int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
    std::memcpy(buf, w->cls->name.data(), n);
    buf[n] = 0;
    return n;
}

DWORD WINAPI GetClassLongA(HWND hwnd, int index)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w) return 0;
    // Only these four indices are answered, and handles are cast down to DWORD. Any other index or
    // an unknown window gives 0.
    switch (index) {
    case GCL_STYLE: return w->cls->style;
    case GCL_HCURSOR: return static_cast<DWORD>(reinterpret_cast<uintptr_t>(w->cls->cursor));
    case GCL_HICON: return static_cast<DWORD>(reinterpret_cast<uintptr_t>(w->cls->icon));
    case GCL_HBRBACKGROUND: return static_cast<DWORD>(reinterpret_cast<uintptr_t>(w->cls->background));
    }
    return 0;
}

// Works in locked phases with messages between them. First it builds and registers the Window.
// Then it sends WM_NCCREATE and WM_CREATE. Then it marks the window created and sends WM_SIZE and
// WM_MOVE. Last it registers top-level windows with xreg and shows the window if asked. Any
// message step may destroy the window, so each later phase looks the handle up again.
HWND WINAPI CreateWindowExA(DWORD ex, LPCSTR clsname, LPCSTR name, DWORD style, int x, int y, int cx, int cy,
                            HWND parent, HMENU menu, HINSTANCE inst, LPVOID param)
{
    HWND hwnd;
    {
        std::lock_guard<std::mutex> g(wlock());
        auto cls = class_find(clsname);
        if (!cls) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        // A parent handle that is given must be known, and a WS_CHILD style requires a parent.
        Window* pw = parent ? win_get(parent) : nullptr;
        if (parent && !pw) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !pw) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto w = std::make_shared<Window>();
        hwnd = reinterpret_cast<HWND>(g_next_hwnd);
        g_next_hwnd += 4;
        w->hwnd = hwnd;
        w->cls = cls;
        // WS_VISIBLE is held back so that the creation messages see a hidden window. The
        // ShowWindow call at the end then applies it.
        w->style = style & ~WS_VISIBLE;
        w->exstyle = ex;
        w->proc = cls->proc;
        w->inst = inst;
        w->tid = this_tid();
        // The extra-bytes buffer is four bytes longer than the class's window extra and starts
        // zeroed.
        w->extra.assign(static_cast<size_t>(cls->wnd_extra) + 4, 0);
        if (style & WS_CHILD) {
            w->parent = parent;
            // For a child, the menu argument is its id. For a top-level window it is stored as a
            // menu.
            w->id = reinterpret_cast<LONG_PTR>(menu);
            pw->children.push_back(hwnd);
        } else {
            // The owner is the top-level ancestor of the given parent. Naming a child as parent
            // therefore makes that child's top-level window the owner.
            Window* ow = top_of(pw);
            w->owner = ow ? ow->hwnd : nullptr;
            w->menu = menu;
            // Top-level defaults: a CW_USEDEFAULT x places the window at (32,32), overwriting y
            // too. A CW_USEDEFAULT width gives 3/4 of the screen, for example 480x360 on 640x480.
            if (x == CW_USEDEFAULT) x = 32, y = 32;
            if (cx == CW_USEDEFAULT) {
                int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
                cx = sw * 3 / 4;
                cy = sh * 3 / 4;
            }
        }
        // The same markers on a child fall back to position 0 and size 0. Negative sizes are
        // clamped to 0 just below.
        if (x == CW_USEDEFAULT) x = 0, y = 0;
        if (cx == CW_USEDEFAULT) cx = 0, cy = 0;
        w->rect = RECT{x, y, x + std::max(cx, 0), y + std::max(cy, 0)};
        g_windows[hwnd] = w;
        (void)queue_of(w->tid);
        resize_surface(w.get());
        // A new window starts with its whole client area pending paint and erase.
        invalidate_locked(w.get(), nullptr, true);
    }
    // CREATESTRUCTA carries the caller's style, WS_VISIBLE included, and the position and size
    // after default substitution.
    CREATESTRUCTA cs{param, inst, menu, parent, cy, cx, y, x, static_cast<LONG>(style), name, clsname, ex};
    // WM_NCCREATE returning 0 or WM_CREATE returning -1 destroys the window, and creation returns
    // null.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    RECT cr;
    POINT org{0, 0};
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        // A procedure may have destroyed the window during the creation messages.
        if (!w) return nullptr;
        w->created = true;
        RECT c = client_rect_of(w);
        cr = RECT{0, 0, c.right - c.left, c.bottom - c.top};
        org = POINT{w->rect.left + c.left, w->rect.top + c.top};
        log_window("create", w);
    }
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom));
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(org.x, org.y));
    // The WM_SIZE or WM_MOVE handlers may also destroy the window.
    if (!IsWindow(hwnd)) return nullptr;
    if (!(style & WS_CHILD)) {
        std::string title;
        {
            std::lock_guard<std::mutex> g(wlock());
            if (Window* w = win_get(hwnd)) title = w->text;
        }
        // The title is whatever text the window holds by now. An atom class name is passed as an
        // empty string.
        xreg_add(hwnd, clsname && !IS_INTRESOURCE(clsname) ? clsname : "", title);
    }
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hwnd)
{
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A window already being destroyed returns FALSE, which ends reentrant calls from its own
        // messages.
        if (w->destroying) return FALSE;
        w->destroying = true;
        // Collects windows this one owns, so they are destroyed before it.
        for (auto& [h, o] : g_windows)
            if (o->owner == hwnd && !o->destroying) owned.push_back(h);
        // A top-level window with a non-empty surface has its composed image handed to
        // remember_frame before teardown.
        if (!(w->style & WS_CHILD) && w->sw > 0 && w->sh > 0) {
            std::vector<uint32_t> px;
            int cw, ch;
            if (compose(hwnd, px, cw, ch)) remember_frame(hwnd, px, cw, ch);
        }
        log_window("destroy", w);
    }
    // Clears the flag on each owned window, so the recursive DestroyWindow below, which returns
    // FALSE on a flagged window, goes ahead.
    for (HWND o : owned) {
        std::lock_guard<std::mutex> g(wlock());
        if (Window* ow = win_get(o)) ow->destroying = false;
    }
    for (HWND o : owned) DestroyWindow(o);
    {
        std::lock_guard<std::mutex> g(wlock());
        if (Window* w = win_get(hwnd)) {
            // The window is hidden before teardown so that its parent's frame is redrawn without
            // it.
            if (w->style & WS_VISIBLE) {
                w->style &= ~WS_VISIBLE;
                w->gen++;
                if ((w->style & WS_CHILD) && w->parent)
                    if (Window* p = win_get(w->parent)) mark_dirty(p);
            }
        }
    }
    window_destroyed_cleanup(hwnd);
    destroy_tree(hwnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd)
{
    // Foreign handles are answered by xreg, without taking wlock().
    if (xreg_foreign(hwnd)) return xreg_foreign_alive(hwnd);
    std::lock_guard<std::mutex> g(wlock());
    return win_get(hwnd) != nullptr;
}

// Test seam: the tests ask it; the program tracks visibility itself.
BOOL WINAPI IsWindowVisible(HWND hwnd)
{
    std::lock_guard<std::mutex> g(wlock());
    // True only when this window and each parent up its child chain have WS_VISIBLE.
    return visible_chain(win_get(hwnd));
}

BOOL WINAPI IsIconic(HWND hwnd)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

// Test seam: the tests check the parent and owner links with it.
HWND WINAPI GetParent(HWND hwnd)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w) return nullptr;
    // A child gives its parent and a top-level window gives its owner, which may be null.
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// Fixed handle below the first window handle, so it never equals a created window and win_get
// finds nothing for it.
HWND WINAPI GetDesktopWindow(void) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10000)); }

BOOL WINAPI ShowWindow(HWND hwnd, int cmd)
{
    // For a foreign window, SW_HIDE returns FALSE and does nothing, and every other command raises
    // it.
    if (xreg_foreign(hwnd)) return cmd != SW_HIDE && xreg_raise(hwnd);
    bool was, child, activate = false, send_show = false, show = cmd != SW_HIDE, size_msg = false;
    RECT cr{};
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        was = (w->style & WS_VISIBLE) != 0;
        child = (w->style & WS_CHILD) != 0;
        // Minimize commands set WS_MINIMIZE. Restore commands, SW_SHOWMAXIMIZED included, clear
        // it, invalidate everything and queue a WM_SIZE.
        bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
        bool restore = cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWDEFAULT ||
                       cmd == SW_SHOWMAXIMIZED;
        if (minimize && !(w->style & WS_MINIMIZE)) {
            w->style |= WS_MINIMIZE;
            w->gen++;
        }
        if (restore && (w->style & WS_MINIMIZE)) {
            w->style &= ~WS_MINIMIZE;
            w->gen++;
            size_msg = true;
            invalidate_locked(w, nullptr, true);
        }
        // WM_SHOWWINDOW is sent only when visibility actually changes.
        send_show = show != was;
        // Only a top-level window being shown gets activated, and never with a no-activate or
        // minimize command. SW_SHOW on a child changes only its visibility.
        activate = show && !child && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                   !minimize;
        RECT c = client_rect_of(w);
        cr = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    }
    if (send_show) SendMessageA(hwnd, WM_SHOWWINDOW, show, 0);
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        // If WM_SHOWWINDOW destroyed the window, the earlier visibility is returned.
        if (!w) return was;
        if (show && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            w->gen++;
            invalidate_locked(w, nullptr, true);
            // Showing marks the window's top-level frame dirty. Hiding a child marks its parent
            // instead, since the child no longer draws.
            mark_dirty(w);
            log_window("show", w);
        } else if (!show && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            w->gen++;
            if (child) {
                if (Window* p = win_get(w->parent)) mark_dirty(p);
            }
            log_window("hide", w);
        }
    }
    if (!show) window_destroyed_cleanup(hwnd);  // hidden windows lose focus, capture and activation
    if (size_msg) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom));
    if (activate) activate_window(hwnd, WA_ACTIVE);
    // Returns the visibility before the call, not success.
    return was;
}

BOOL WINAPI UpdateWindow(HWND hwnd)
{
    bool need;
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w) return FALSE;
        // WM_PAINT is sent synchronously only when the update area is non-empty and the whole
        // chain is visible. Any known window returns TRUE.
        need = !IsRectEmpty(&w->update) && visible_chain(w);
    }
    if (need) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags)
{
    std::vector<HWND> targets{hwnd};
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w) return FALSE;
        if (flags & RDW_ALLCHILDREN) {
            // Breadth-first collection: the vector grows while it is walked, so it is indexed
            // instead of iterated, which stays valid after insert reallocates.
            for (size_t i = 0; i < targets.size(); ++i)
                if (Window* t = win_get(targets[i]))
                    targets.insert(targets.end(), t->children.begin(), t->children.end());
        }
        for (HWND h : targets) {
            Window* t = win_get(h);
            if (!t) continue;
            // The given rect applies only to the named window. Children collected here are
            // invalidated whole.
            if (flags & RDW_INVALIDATE) invalidate_locked(t, h == hwnd ? rect : nullptr, (flags & RDW_ERASE) != 0);
            if (flags & RDW_VALIDATE) t->update = RECT{};
        }
    }
    // Each UpdateWindow call runs after the lock is released and takes the lock itself.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
        for (HWND h : targets) UpdateWindow(h);
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    bool moved = false, sized = false;
    RECT cr{};
    POINT org{};
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Works on a copy of the rect. NOMOVE keeps the position and NOSIZE keeps the size.
        // Example: {10,10,110,60} moved to (20,30) with NOSIZE becomes {20,30,120,80}, so moved is
        // true and sized is false.
        RECT r = w->rect;
        if (!(flags & SWP_NOMOVE)) {
            OffsetRect(&r, x - r.left, y - r.top);
        }
        if (!(flags & SWP_NOSIZE)) {
            r.right = r.left + std::max(cx, 0);
            r.bottom = r.top + std::max(cy, 0);
        }
        moved = r.left != w->rect.left || r.top != w->rect.top;
        sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
                (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
        w->rect = r;
        // SWP_FRAMECHANGED forces the size path, so the surface is re-checked and WM_SIZE is sent
        // even at the same outer size.
        if (flags & SWP_FRAMECHANGED) sized = true;
        if (sized) {
            resize_surface(w);
            invalidate_locked(w, nullptr, true);
        }
        if (moved || sized) {
            w->gen++;
            mark_dirty(w);
            if ((w->style & WS_CHILD) && w->parent)
                if (Window* p = win_get(w->parent)) mark_dirty(p);
        }
        // Top-level windows only get the topmost flag changed. A child is moved within its
        // parent's child list: HWND_BOTTOM puts it first, and any other value puts it last.
        if (!(flags & SWP_NOZORDER)) {
            if (after == HWND_TOPMOST) w->exstyle |= WS_EX_TOPMOST;
            if (after == HWND_NOTOPMOST) w->exstyle &= ~WS_EX_TOPMOST;
            if ((w->style & WS_CHILD) && w->parent) {
                if (Window* p = win_get(w->parent)) {
                    auto& k = p->children;
                    k.erase(std::remove(k.begin(), k.end(), hwnd), k.end());
                    if (after == HWND_BOTTOM)
                        k.insert(k.begin(), hwnd);
                    else
                        k.push_back(hwnd);
                    mark_dirty(p);
                }
            }
        }
        RECT c = client_rect_of(w);
        cr = RECT{0, 0, c.right - c.left, c.bottom - c.top};
        org = POINT{w->rect.left + c.left, w->rect.top + c.top};
    }
    // Show and hide run after the lock is released, and WM_MOVE and WM_SIZE follow them.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    if (moved) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(org.x, org.y));
    if (sized) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom));
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL repaint)
{
    // Keeps the z-order, so only position and size change.
    return SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI BringWindowToTop(HWND hwnd)
{
    if (xreg_foreign(hwnd)) return xreg_raise(hwnd);
    // For a child, this moves it to the end of its parent's child list. For a top-level window,
    // only the z-order branch of SetWindowPos runs and it changes nothing.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result always starts at 0,0 and holds only the client size. A null output pointer fails
    // with the invalid-handle error.
    RECT c = client_rect_of(w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = w->rect;
    // A child's rect is stored relative to its parent's client area and is shifted by that
    // parent's client screen origin. A top-level rect is returned as stored.
    if ((w->style & WS_CHILD) && w->parent) {
        if (Window* p = win_get(w->parent)) {
            POINT o = client_origin_screen(p);
            OffsetRect(rect, o.x, o.y);
        }
    }
    return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex)
{
    if (!rect) return FALSE;
    int frame, caption;
    // Grows the rect by the same frame and caption that client_rect_of removes, plus a menu band
    // when asked. Example: {0,0,200,100} with caption and thick frame gives {-4,-23,204,104}, and
    // with a menu the top becomes -42.
    nonclient(style, ex, frame, caption);
    rect->left -= frame;
    rect->right += frame;
    rect->top -= frame + caption + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
    rect->bottom += frame;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT pt)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w || !pt) return FALSE;
    // Adds the client's screen origin, which already includes every parent's offset.
    POINT o = client_origin_screen(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT pt)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w || !pt) return FALSE;
    // Subtracts the same origin that ClientToScreen adds, so the two calls undo each other.
    POINT o = client_origin_screen(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count)
{
    std::lock_guard<std::mutex> g(wlock());
    // A null handle stands for the screen, whose origin is (0,0). An unknown handle returns 0 and
    // leaves the points unchanged.
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Window* w = win_get(from);
        if (!w) return 0;
        a = client_origin_screen(w);
    }
    if (to) {
        Window* w = win_get(to);
        if (!w) return 0;
        b = client_origin_screen(w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; pts && i < count; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    // Packs the offset as two 16-bit words, dx low and dy high. A dx of -10 lands as 0xFFF6 in the
    // low word.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

int WINAPI GetSystemMetrics(int index)
{
    // Only the screen size is live, taken from screen_dims. Other known indices return fixed
    // values and unknown ones return 0. nonclient reads the caption and frame values, so changing
    // them changes every client rect.
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: {
        int w, h;
        screen_dims(w, h);
        return w;
    }
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: {
        int w, h;
        screen_dims(w, h);
        return h;
    }
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CYMENU: return 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    }
    return 0;
}

BOOL WINAPI SystemParametersInfoA(UINT action, UINT, PVOID p, UINT)
{
    // Only SPI_GETWORKAREA is answered, and it reports the whole screen.
    if (action == SPI_GETWORKAREA && p) {
        int w, h;
        screen_dims(w, h);
        *static_cast<RECT*>(p) = RECT{0, 0, w, h};
        return TRUE;
    }
    return FALSE;
}

DWORD WINAPI GetSysColor(int index)
{
    // Fixed colour table. Any index not listed gets the same grey as COLOR_BTNFACE.
    switch (index) {
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
    case COLOR_3DLIGHT: return RGB(223, 223, 223);
    }
    return RGB(192, 192, 192);
}

BOOL WINAPI SetMenu(HWND hwnd, HMENU menu)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    // A child cannot take a menu. Storing one does not change client_rect_of, which has no menu
    // term.
    if (!w || (w->style & WS_CHILD)) return FALSE;
    w->menu = menu;
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    std::lock_guard<std::mutex> g(wlock());
    // A null handle invalidates every window whole and ignores the rect.
    if (!hwnd) {
        for (auto& [h, w] : g_windows) invalidate_locked(w.get(), nullptr, erase);
        return TRUE;
    }
    Window* w = win_get(hwnd);
    if (!w) return FALSE;
    invalidate_locked(w, rect, erase);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w) return FALSE;
    // The update area is a bounding box: validating part of it keeps the box unless it is covered.
    if (!rect) {
        w->update = RECT{};
        w->erase = false;
    } else {
        RECT u = w->update;
        // Example: with update {0,0,60,60}, validating {0,0,30,60} keeps the box, while
        // {0,0,100,100} clears it and the erase flag.
        if (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom) {
            w->update = RECT{};
            w->erase = false;
        }
    }
    return TRUE;
}

// Test seam: the tests read the pending update region with it.
BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w) return FALSE;
    // Reports the bounding box, and TRUE only when that box is non-empty.
    if (rect) *rect = w->update;
    return !IsRectEmpty(&w->update);
}

// Test seam: the tests find the thread that owns a window with it.
DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w) return 0;
    // The process id is this process's. The return value is the id of the thread that created the
    // window.
    if (pid) *pid = static_cast<DWORD>(getpid());
    return static_cast<DWORD>(w->tid);
}

WIN32_END
