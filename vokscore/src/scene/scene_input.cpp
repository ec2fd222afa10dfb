// The scene engine's input: the hit test, hover, presses and double clicks, the wheel, the arrows that
// drive lists and scroll views with their auto-repeat, key waits, and the engine's window procedures.
#include <stdlib.h>

#include <algorithm>

#include "controls.h"
#include "media_layer.h"
#include "scenestate.h"
#include "state.h"
#include "vokscore/vokiface.h"
#include "vokscore/voksound.h"

namespace vok {

namespace {

// Menu sound of a focus the mouse moved.
constexpr int kMenuSoundFocus = 8;

void post_key(HWND hwnd, int key)
{
    if (key)
        PostMessageA(hwnd, WM_KEYDOWN, WPARAM(key), 0);
}

void redraw(VokSession *s, VokIkon *k)
{
    if (k)
        k->state |= VOK_IST_REDRAW;
}

// The ikon under the mouse; the old and the new one are drawn again when they show the hover.
void set_hovered(VokIkon *k)
{
    SceneEngine &e = engine();
    if (e.hovered == k)
        return;
    if (e.hovered && has_hover_look(e.hovered))
        e.hovered->state |= VOK_IST_REDRAW;
    e.hovered = k;
    if (k && has_hover_look(k))
        k->state |= VOK_IST_REDRAW;
}

// The hit test: the topmost session whose input rectangle holds the point ends the search.
bool hit_test(VokScene *scene, int x, int y, VokSession **hs, VokIkon **hk)
{
    *hs = nullptr;
    *hk = nullptr;
    for (int i = scene->sessionCount - 1; i >= 0; i--) {
        VokSession *s = &scene->sessions[i];
        if (s->state == 0 || (s->state & (VOK_SST_NOTSHOWN | VOK_SST_HIDDEN)))
            continue;
        // Over the popup window the scene sits at its place; its own window starts where it does.
        int px = x, py = y;
        if (!(scene->flags & VOK_SCENE_OWNWINDOW))
            px -= scene->curX, py -= scene->curY;
        const VokRect &r = s->inputRect;
        if (px < r.x || py < r.y || px >= r.x + r.width || py >= r.y + r.height)
            continue;
        *hs = s;
        int sx = px - s->place.x, sy = py - s->place.y;
        for (int j = s->ikonCount - 1; j >= 0; j--) {
            VokIkon *k = &s->ikons[j];
            if (!(k->state & VOK_IST_SETUP) || (k->state & (VOK_IST_INACTIVE | VOK_IST_HIDDEN | VOK_IST_NOMOUSE)))
                continue;
            VokRect d = k->drawnRect;
            d.x -= s->scrollX, d.y -= s->scrollY;
            if (sx >= d.x && sy >= d.y && sx < d.x + d.width && sy < d.y + d.height) {
                *hk = k;
                break;
            }
        }
        return true;
    }
    return false;
}

// An arrow's key goes to the key routine of the list or scroll view it drives; false when that
// routine does not take it (and for a scroll view that keeps its arrows: its screen takes the key).
bool drive_control(VokIkon *control, int key)
{
    bool taken = false;
    if (VokList *l = control->type == VOK_IKON_LIST ? list_of(control) : nullptr)
        taken = list_key(WM_KEYDOWN, l, WPARAM(key)) != 0;
    else if (VokScroll *v = control->type == VOK_IKON_SCROLL ? scroll_of(control) : nullptr)
        taken = !(control->flags & VOK_IK_ARROWSKEPT) && scroll_key(WM_KEYDOWN, v, WPARAM(key)) != 0;
    if (taken)
        control->state |= VOK_IST_REDRAW;
    return taken;
}

// A list or scroll view the wheel turns at a point: the one hit, the one an arrow hit drives, else
// the first one shown in the session hit.
VokIkon *wheel_control(VokSession *s, VokIkon *k)
{
    auto scrolls = [](VokIkon *c) {
        return c && (c->type == VOK_IKON_LIST || c->type == VOK_IKON_SCROLL) && (c->state & VOK_IST_SETUP) &&
               !(c->state & (VOK_IST_INACTIVE | VOK_IST_HIDDEN));
    };
    if (k && scrolls(k->linked))
        return k->linked;
    if (scrolls(k))
        return k;
    for (int i = 0; s && i < s->ikonCount; i++)
        if (scrolls(&s->ikons[i]))
            return &s->ikons[i];
    return nullptr;
}

// Rows a notch of the wheel moves, as the system scrolls by default.
constexpr int kWheelRows = 3;

// The wheel scrolls the list or scroll view under the pointer as its arrows do: a notch away from
// the user is three presses of the up arrow.
int wheel(HWND hwnd, WPARAM wp, LPARAM lp)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    if (!scene || e.busy || e.starting || e.ending)
        return 0;
    POINT pt{int(short(LOWORD(lp))), int(short(HIWORD(lp)))};
    ScreenToClient(hwnd, &pt);
    VokSession *s;
    VokIkon *k;
    VokIkon *control = hit_test(scene, pt.x, pt.y, &s, &k) ? wheel_control(s, k) : nullptr;
    if (!control) {
        e.wheelRest = 0;
        return 0;
    }
    e.wheelRest += GET_WHEEL_DELTA_WPARAM(wp);
    int notches = e.wheelRest / WHEEL_DELTA;
    e.wheelRest -= notches * WHEEL_DELTA;
    bool moved = false;
    for (int i = 0; i < std::abs(notches) * kWheelRows; i++)
        moved |= drive_control(control, notches > 0 ? VK_UP : VK_DOWN);
    if (moved)
        rebuild_and_paint();
    return 1;
}

// A press on a list selects the row at height y (relative to the session) before anything acts on
// the selection. False when the point lies below the last row.
bool select_row_at(VokSession *s, VokIkon *k, int y)
{
    VokList *l = list_of(k);
    if (!l || l->count <= 0)
        return false;
    int h = list_row_height(k);
    int rows = std::max(0, std::min(l->visible, l->count - l->first));
    int top = k->drawnRect.y - s->scrollY;
    if (k->textAlign & VOK_ALIGN_VCENTRE)
        top += (k->drawnRect.height - rows * h) / 2;
    if (y < top || (y - top) / h >= rows)
        return false;
    if (list_select(l, l->first + (y - top) / h)) {
        k->state |= VOK_IST_REDRAW;
        IfPlaySound(kMenuSoundFocus);
    }
    // Also for the row that was already selected (a folder opens with one): the click picks it.
    list_to_edit(l);
    return true;
}

// What a hit ikon does with a move (press 0), a press (1) or a double click (2) at height y
// (relative to the session).
void react(HWND hwnd, VokSession *s, VokIkon *k, int press, int y)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    int type = k->type;
    if (type != VOK_IKON_UNFOCUS && type != VOK_IKON_EDIT && type != VOK_IKON_LIST && type != VOK_IKON_SCROLL)
        type = VOK_IKON_PLAIN;
    if (type == VOK_IKON_UNFOCUS && press && s->focused) {
        VokIkon *old = s->focused;
        s->focused = nullptr;
        redraw(s, old);
        s->state |= VOK_SST_FULL;
        rebuild_and_paint();
        return;
    }
    if (type == VOK_IKON_EDIT && press)
        k->state |= VOK_IST_REDRAW;
    uint32_t act = k->flags & (VOK_IK_ACT1 | VOK_IK_ACT2);
    set_hovered(k);
    if (!act && !(k->flags & VOK_IK_DBLCLICK))
        return;
    if (!press && act != (VOK_IK_ACT1 | VOK_IK_ACT2))
        return;
    if (k->linked && press) {
        // An arrow: its key drives the linked control (or goes to the screen when the control does
        // not take it); the focus comes back to the control later.
        if (!drive_control(k->linked, k->key))
            post_key(hwnd, k->key);
        if (k->key == VK_UP || k->key == VK_DOWN) {
            e.repeatKey = k->key;
            e.repeatArrow = k;
        }
        k->linked->state |= VOK_IST_REDRAW;
        if (e.arrowReturn == nullptr) {
            e.arrowReturn = s->focused;
            e.arrowSession = s;
        }
        VokFocusIkon(s, k);
        e.focusSession = s;
        return;
    }
    bool onRow = type == VOK_IKON_LIST && press && select_row_at(s, k, y);
    bool wasFocused = s->focused == k;
    if (!wasFocused || press)
        VokFocusIkon(s, k);
    if (!press) {
        if (!wasFocused)
            IfPlaySound(kMenuSoundFocus);
        return;
    }
    bool first = scene && s == &scene->sessions[0];
    if (first && e.page)
        return;
    bool acts = (k->flags & VOK_IK_DBLCLICK) ? press == 2 : true;
    if (type == VOK_IKON_LIST && wasFocused && !onRow)
        acts = false;
    else if (type == VOK_IKON_LIST && act == VOK_IK_ACT1 && wasFocused)
        acts = acts && press == 2;
    if (acts) {
        post_key(hwnd, k->key);
        e.focusSession = s;
    }
}

// What the engine leaves goes to the procedure the window had before it: the one the running scene
// replaced, else the one the nearest scene beneath replaced on the same window (a scene over another
// one finds the engine's own procedure in place and replaces nothing). Only scenes still on the stack
// are asked: a procedure kept beyond its scene may belong to a game module that has been unloaded.
LRESULT pass_on(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    for (VokScene *s = engine().running; s; s = s->beneath)
        if (s->oldWndProc && s->window == hwnd && s->oldWndProc != scene_window_proc)
            return CallWindowProcA(s->oldWndProc, hwnd, msg, wp, lp);
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT handle_input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool *handled)
{
    SceneEngine &e = engine();
    *handled = true;
    if (e.keyWait == -1) {
        // A modifier alone is no binding: it waits for the key it goes with.
        if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && wp != VK_CONTROL && wp != VK_SHIFT && wp != VK_MENU) {
            e.keyWait = int(wp);
            return 0;
        }
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
            e.keyWait = msg == WM_LBUTTONDOWN ? 1 : msg == WM_RBUTTONDOWN ? 2 : 4;
            return 0;
        }
    }
    switch (msg) {
    case WM_KEYDOWN:
    case WM_CHAR:
        return MnuKbdHandler(hwnd, msg, wp, lp);
    case WM_MOUSEWHEEL:
        wheel(hwnd, wp, lp);
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_TIMER:
        if (msg == WM_TIMER && wp != kTimerArm && wp != kTimerLong && wp != kTimerKey)
            break;
        MnuMouseHandler(hwnd, msg, wp, lp);
        return 0;
    default:
        break;
    }
    *handled = false;
    return 0;
}

void end_by_window()
{
    SceneEngine &e = engine();
    e.keyWait = 0;
    if (e.captured) {
        ReleaseCapture();
        e.captured = false;
    }
    e.abort = true;
}

}  // namespace

void stop_repeat(HWND hwnd)
{
    SceneEngine &e = engine();
    KillTimer(hwnd, kTimerArm);
    KillTimer(hwnd, kTimerLong);
    KillTimer(hwnd, kTimerKey);
    e.keyTimerMs = 0;
    e.repeatKey = 0;
    e.repeatArrow = nullptr;
    e.repeatArmed = false;
    if (e.captured) {
        ReleaseCapture();
        e.captured = false;
    }
}

void rebuild_and_paint()
{
    VokScene *scene = engine().running;
    if (!scene)
        return;
    MnuBuildScene();
    MnuPaintScreen(scene, 0);
}

LRESULT CALLBACK scene_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (clip_notification(hwnd, msg, wp, lp))
        return 0;
    VokScene *scene = engine().running;
    if (msg == WM_PAINT && scene) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        MnuPaintScreen(scene, 1);
        return 0;
    }
    if (msg == WM_CLOSE || msg == WM_DESTROY) {
        end_by_window();
        if (IsIconic(hwnd))
            ShowWindow(hwnd, SW_RESTORE);
        return 0;
    }
    bool handled;
    LRESULT r = handle_input(hwnd, msg, wp, lp, &handled);
    return handled ? r : pass_on(hwnd, msg, wp, lp);
}

LRESULT CALLBACK own_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (clip_notification(hwnd, msg, wp, lp))
        return 0;
    VokScene *scene = reinterpret_cast<VokScene *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_DESTROY:
        // Destroyed by the end of its own scene (user data already cleared): the scene beneath
        // keeps running.
        if (!scene)
            return 0;
        if (scene->dc) {
            ReleaseDC(hwnd, scene->dc);
            scene->dc = nullptr;
        }
        end_by_window();
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND:
        if (scene && scene == engine().running)
            MnuPaintScreen(scene, 1);
        return 1;
    default:
        break;
    }
    bool handled;
    LRESULT r = handle_input(hwnd, msg, wp, lp, &handled);
    return handled ? r : DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace vok

using namespace vok;

VOK_EXPORT int MnuMouseHandler(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    if (!scene || e.busy || e.starting || e.ending)
        return 0;
    if (msg == WM_TIMER) {
        if (wp == kTimerArm) {
            KillTimer(hwnd, kTimerArm);
            if (e.repeatKey) {
                e.repeatArmed = true;
                SetTimer(hwnd, kTimerLong, 1200, nullptr);
                SetTimer(hwnd, kTimerKey, 80, nullptr);
                e.keyTimerMs = 80;
            }
        } else if (wp == kTimerLong) {
            KillTimer(hwnd, kTimerLong);
            SetTimer(hwnd, kTimerKey, 25, nullptr);
            e.keyTimerMs = 25;
        } else if (wp == kTimerKey) {
            // A held arrow goes on driving its control; a held key goes to the screen.
            if (e.repeatArrow && e.repeatArrow->linked && drive_control(e.repeatArrow->linked, e.repeatKey))
                rebuild_and_paint();
            else
                post_key(hwnd, e.repeatKey);
        }
        return 1;
    }
    if (msg == WM_LBUTTONUP) {
        stop_repeat(hwnd);
        return 1;
    }
    int x = int(short(LOWORD(lp))), y = int(short(HIWORD(lp)));
    int press = 0;
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) {
        uint32_t now = timeGetTime();
        press = 1;
        if (msg == WM_LBUTTONDBLCLK ||
            (e.lastClickValid && now - e.lastClickTime <= e.dblTime && abs(x - e.lastClickX) <= e.dblWidth / 2 &&
             abs(y - e.lastClickY) <= e.dblHeight / 2))
            press = 2;
        e.lastClickValid = press == 1;
        e.lastClickTime = now, e.lastClickX = x, e.lastClickY = y;
        __atomic_fetch_or(&iface().imgFlags, 0x04u, __ATOMIC_SEQ_CST);
        stop_repeat(hwnd);
        SetCapture(hwnd);
        e.captured = true;
        SetTimer(hwnd, kTimerArm, 300, nullptr);
    } else if (msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
        __atomic_fetch_or(&iface().imgFlags, 0x04u, __ATOMIC_SEQ_CST);
        return 1;
    } else if (msg != WM_MOUSEMOVE || (wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
        return 0;
    }
    VokSession *s;
    VokIkon *k;
    if (!hit_test(scene, x, y, &s, &k)) {
        set_hovered(nullptr);
        return 0;
    }
    // The focus an arrow took goes back to its control on the next event that hits no arrow.
    if (e.arrowReturn && (!k || !k->linked) && e.arrowSession) {
        VokSession *as = e.arrowSession;
        VokIkon *back = e.arrowReturn;
        e.arrowReturn = nullptr;
        e.arrowSession = nullptr;
        VokFocusIkon(as, back);
    }
    if (!k) {
        set_hovered(nullptr);
        return 1;
    }
    if (scene->mouseRoutine && scene->mouseRoutine(s, k, msg, x, y))
        return 1;
    int sy = y - s->place.y - ((scene->flags & VOK_SCENE_OWNWINDOW) ? 0 : scene->curY);
    react(hwnd, s, k, press, sy);
    return 1;
}

VOK_EXPORT int MnuKbdHandler(HWND hwnd, UINT msg, WPARAM key, LPARAM lp)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    if (!scene || e.busy || scene->sessionCount <= 0 || (scene->sessions[0].state & VOK_SST_HIDDEN))
        return 0;
    if (msg == WM_KEYDOWN && key == VK_F12) {
        VokStopCapture();
        return 0;
    }
    if (scene->keyHandler)
        return scene->keyHandler(hwnd, msg, key, lp);
    if (msg == WM_KEYDOWN && (key == VK_RETURN || key == VK_ESCAPE))
        e.runningFlag = false;
    return 0;
}
