// The scene engine: starting a scene over the running one, its message pump, per-session procedures,
// showing and hiding, the focus, and ending a scene so that the one beneath comes back. Mouse and
// keys are in scene_input.cpp.
#include <string.h>

#include <algorithm>

#include "brondel/brpixmap.h"
#include "controls.h"
#include "media_layer.h"
#include "pannix/pannix.h"
#include "scenestate.h"
#include "state.h"
#include "vokscore/vokpath.h"
#include "vokscore/voksound.h"

namespace vok {

// Function-local static: every part of the engine, including scene_input.cpp, shares this one
// SceneEngine, built on the first call.
SceneEngine &engine()
{
    static SceneEngine e;
    return e;
}

namespace {

// Class name registered once by create_own_window and used for every window a VOK_SCENE_OWNWINDOW
// scene opens.
const char kSceneClass[] = "sceneclass";

// Deep copy of a description: the scene, its sessions and every ikon array.
VokScene *copy_scene(VokScene *src)
{
    // The copy starts with every field of the description; a non-null source then marks it as a
    // copy, and KillCurScene frees the scene with free_copy only when source is set.
    VokScene *c = new VokScene(*src);
    c->source = src;
    c->sourceSessions = src->sessions;
    // At least one session is allocated, so sessions[0] exists even for a description with no
    // sessions; InitScene and VokFocusIkon take its address.
    c->sessions = new VokSession[std::max(src->sessionCount, 1)];
    for (int i = 0; i < src->sessionCount; i++) {
        VokSession &s = c->sessions[i];
        s = src->sessions[i];
        // sourceIkons remembers the description's array. A session with no ikons keeps that
        // pointer in ikons, and free_copy deletes an ikon array only when it differs from
        // sourceIkons.
        s.sourceIkons = src->sessions[i].ikons;
        if (s.ikonCount > 0) {
            s.ikons = new VokIkon[s.ikonCount];
            std::copy(s.sourceIkons, s.sourceIkons + s.ikonCount, s.ikons);
        }
    }
    return c;
}

void free_copy(VokScene *c)
{
    // Only arrays allocated by copy_scene are deleted; the description's own arrays stay with the
    // description.
    for (int i = 0; i < c->sessionCount; i++)
        if (c->sessions[i].sourceIkons && c->sessions[i].ikons != c->sessions[i].sourceIkons)
            delete[] c->sessions[i].ikons;
    delete[] c->sessions;
    delete c;
}

bool create_own_window(VokScene *scene)
{
    SceneEngine &e = engine();
    // Registration happens once per process; the flag lives in the engine so later scenes skip
    // straight to creating the window.
    if (!e.ownClassRegistered) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = own_window_proc;
        wc.cbWndExtra = 4;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kSceneClass;
        if (!RegisterClassA(&wc)) {
            SetLastMsgError("Error registering window class: '%s'", kSceneClass);
            return false;
        }
        e.ownClassRegistered = true;
    }
    // A caption wins over a border when both flags are set.
    DWORD style = WS_POPUP;
    if (scene->flags & VOK_SCENE_CAPTION)
        style |= WS_CAPTION;
    else if (scene->flags & VOK_SCENE_BORDER)
        style |= WS_BORDER;
    // The scene's place is relative to the popup window's client area, so it is converted to
    // screen coordinates; with no popup window, curX and curY are taken as screen coordinates.
    POINT p{scene->curX, scene->curY};
    if (scene->window)
        ClientToScreen(scene->window, &p);
    RECT r{p.x, p.y, p.x + scene->curWidth, p.y + scene->curHeight};
    // This grows the rectangle by the frame, so the client area is exactly curWidth by curHeight.
    AdjustWindowRect(&r, style, FALSE);
    HWND w = CreateWindowExA(0, kSceneClass, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             scene->window, nullptr, nullptr, nullptr);
    if (!w) {
        SetLastMsgError("Error creating window: %d,%d  %dx%d", scene->curX, scene->curY, scene->curWidth,
                        scene->curHeight);
        return false;
    }
    // own_window_proc reads the scene back from here. KillCurScene clears this before destroying
    // the window, so the window's WM_DESTROY can tell its scene ended normally.
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(scene));
    scene->drawWnd = w;
    // The DC InitScene took on the popup window is released only if the scene owns it. It is then
    // replaced by this window's DC, which KillCurScene releases.
    if (scene->dc && (scene->flags & VOK_SCENE_OWNDC))
        ReleaseDC(scene->window, scene->dc);
    scene->dc = GetDC(w);
    scene->flags |= VOK_SCENE_OWNDC;
    ShowWindow(w, SW_SHOW);
    return true;
}

}  // namespace

}  // namespace vok

using namespace vok;

bool vok::place_cursor_on(VokSession *s, const VokRect &r)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    // Nothing moves unless the user setting asks for it and a running scene has a window to draw
    // on.
    if (!general().cursorToFocus || !s || !scene || !scene->drawWnd)
        return false;
    // Centre of the rectangle in scene coordinates. For example, place.x 100, r.x 40, scrollX 10
    // and width 20 give x = 100 + 40 - 10 + 10 = 140.
    POINT p{s->place.x + r.x - s->scrollX + r.width / 2, s->place.y + r.y - s->scrollY + r.height / 2};
    // Not onto something still outside the scene (a panel that slides in later).
    if (p.x < 0 || p.y < 0 || p.x >= scene->curWidth || p.y >= scene->curHeight)
        return false;
    // On the popup window the scene sits at curX,curY. An own window's client area starts at the
    // scene's origin, so no offset is added.
    if (!(scene->flags & VOK_SCENE_OWNWINDOW))
        p.x += scene->curX, p.y += scene->curY;
    ClientToScreen(scene->drawWnd, &p);
    SetCursorPos(p.x, p.y);
    return true;
}

void vok::place_cursor_on_focus()
{
    VokSession *fs = engine().focusSession;
    if (fs && fs->focused)
        place_cursor_on(fs, fs->focused->drawnRect);
}

// Null when no scene is running.
VOK_EXPORT VokScene *VokGetCurScene(void)
{
    return engine().running;
}

VOK_EXPORT int InitScene(VokScene *desc, int noBuild)
{
    SceneEngine &e = engine();
    if (!desc)
        return SetLastMsgError("No scene to start");
    // A start or end already under way still has the engine half set up, so a nested start is
    // refused.
    if (e.starting || e.ending)
        return SetLastMsgError("A scene cannot start while another is being started or ended");
    // A copied description gets a fresh scene each time, so it may run several times. Otherwise
    // the beneath chain is walked so a description never stands twice on the stack.
    if (!(desc->flags & VOK_SCENE_COPY))
        for (VokScene *on = e.running; on; on = on->beneath)
            if (on == desc)
                return SetLastMsgError("Scene %d is already running", desc->screenId);
    // depth counts the scenes stacked beneath the running one, so the message reports depth + 1
    // scenes.
    if (e.running && e.depth >= VOK_SCENE_STACK) {
        MessageBeep(0xFFFFFFFF);
        return SetLastMsgError("Too many scenes: %d are running", e.depth + 1);
    }
    // Every path from here reaches the end of the function, which clears starting again; there is
    // no early return.
    e.starting = true;
    VokScene *scene = (desc->flags & VOK_SCENE_COPY) ? copy_scene(desc) : desc;
    // Paired with PxLoadLastFontSettings(1) in KillCurScene.
    PxSaveLastFontSettings(1);
    // The running scene keeps its page, focus, fonts and running flag. KillCurScene restores them
    // when the new scene ends.
    VokScene *under = e.running;
    if (under) {
        under->savedPage = e.page;
        under->savedFocus = e.focusSession;
        under->savedFonts = e.fonts;
        under->savedRunning = e.runningFlag;
        // A scene opened over another takes the geometry of the one beneath, not its own x, y,
        // width and height.
        scene->curX = under->curX, scene->curY = under->curY;
        scene->curWidth = under->curWidth, scene->curHeight = under->curHeight;
        scene->curDepth = under->curDepth;
        // A scene kept after its end (the backdrop a game screen leaves over a running game) has no
        // picture of its own any more: a screen opened over it takes the game's, as from the menu.
        br_pixelmap *underPicture = under->sessionCount > 0 ? under->sessions[0].pix : nullptr;
        scene->underPix = underPicture ? underPicture : iface().screenPix;
        // Pushed at index depth, which then counts it.
        e.stack[e.depth++] = under;
    } else {
        scene->curX = scene->x, scene->curY = scene->y;
        scene->curWidth = scene->width, scene->curHeight = scene->height;
        scene->curDepth = scene->depth;
        scene->underPix = iface().screenPix;
    }
    scene->beneath = under;
    scene->stackLevel = e.depth;
    // These fields may still hold values from an earlier run of the same description. KillCurScene
    // decides what to release from them, so they are cleared first.
    scene->oldWndProc = nullptr;
    scene->dib = nullptr;
    scene->dataPackHandle = scene->langPackHandle = nullptr;
    scene->flags &= ~uint32_t(VOK_SCENE_OWNDC);
    // The engine's per-scene state starts empty. Arrow returns, repeats and hover would otherwise
    // point into the scene beneath.
    e.running = scene;
    e.fonts = nullptr;
    e.page = e.focusSession = nullptr;
    e.pendingSwitch = false;
    e.arrowReturn = nullptr;
    e.arrowSession = nullptr;
    e.repeatArrow = nullptr;
    e.hovered = nullptr;
    scene->window = popup_window();
    scene->drawWnd = scene->window;
    scene->dc = nullptr;
    if (scene->window) {
        scene->dc = GetDC(scene->window);
        scene->flags |= VOK_SCENE_OWNDC;
    }
    bool ok = true;
    if (scene->dataPack) {
        scene->dataPackHandle = FFOpenPack(VokMakeDataPath(scene->dataPack), 0);
        // A missing pack fails the start unless g_placeholders is set, in which case the scene
        // runs with a null handle.
        ok = scene->dataPackHandle != nullptr || g_placeholders;
    }
    if (ok && scene->langPack) {
        scene->langPackHandle = FFOpenPack(VokMakeLangPath("Data\\", "%s", scene->langPack), 0);
        ok = scene->langPackHandle != nullptr || g_placeholders;
    }
    if (ok && scene->dataPackHandle)
        FFSetCurrentPack(scene->dataPackHandle);
    if (ok) {
        br_pixelmap *pm = nullptr;
        // Only the DIB is kept. The pixelmap made alongside it is released with PxFreePixNP, the
        // call KillSession uses for session 0's rows of the DIB.
        scene->dib = PxCreateDibAndPix(BR_PMT_RGB_565, scene->curWidth, scene->curHeight, &pm);
        if (pm)
            PxFreePixNP(pm);
        ok = scene->dib != nullptr;
    }
    if (ok && !noBuild) {
        // Initialisation stops at the first failing session. Sessions already built stay built
        // until KillCurScene kills them.
        for (int i = 0; ok && i < scene->sessionCount; i++)
            ok = InitSession(scene, &scene->sessions[i], i) != 0;
        if (ok) {
            VokSession *first = &scene->sessions[0];
            // The page is the first session after session 0 whose id matches session 0's focusId.
            // Session 0 itself is never a page.
            for (int i = 1; i < scene->sessionCount && !e.page; i++)
                if (first->focusId && scene->sessions[i].id == first->focusId)
                    e.page = &scene->sessions[i];
            // The loop does not stop at a match, so with duplicate ids the last matching session,
            // session 0 included, becomes the focus session.
            for (int i = 0; i < scene->sessionCount; i++)
                if (scene->focusSessionId && scene->sessions[i].id == scene->focusSessionId)
                    e.focusSession = &scene->sessions[i];
            MnuBuildScene();
        }
    }
    // The clips of this scene copy their background from its first session.
    set_clip_background(ok && scene->sessionCount > 0 ? scene->sessions[0].backgroundPix : nullptr);
    // An own window replaces subclassing. Otherwise the shared window gets the scene's procedure,
    // or the engine's one, unless VOK_SCENE_KEEPPROC asks to leave it.
    if (ok && (scene->flags & VOK_SCENE_OWNWINDOW))
        ok = create_own_window(scene);
    else if (ok && scene->window && !(scene->flags & VOK_SCENE_KEEPPROC)) {
        WNDPROC proc = scene->windowProc ? scene->windowProc : scene_window_proc;
        WNDPROC old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(scene->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
        // A scene opened over another finds the same procedure already installed. It then records
        // nothing, so KillCurScene restores nothing and pass_on looks further down the stack.
        scene->oldWndProc = old != proc ? old : nullptr;
    }
    // The system double-click time and area are read again at each start; MnuMouseHandler compares
    // presses against them.
    e.dblTime = GetDoubleClickTime();
    e.dblWidth = GetSystemMetrics(SM_CXDOUBLECLK);
    e.dblHeight = GetSystemMetrics(SM_CYDOUBLECLK);
    e.lastClickValid = false;
    e.starting = false;
    return ok ? 1 : 0;
}

VOK_EXPORT int KillCurScene(int keepScene)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    // Not from inside a start either: the scene being started would be freed under it.
    if (!scene || e.ending || e.starting)
        return 0;
    e.ending = true;
    stop_repeat(scene->drawWnd);
    if (!keepScene) {
        // Sessions end from the last down to 1, and session 0 ends last. With VOK_SCENE_KEEPLOOK
        // its picture is first copied onto underPix, so what lies beneath keeps this scene's final
        // look.
        for (int i = scene->sessionCount - 1; i >= 1; i--)
            KillSession(&scene->sessions[i]);
        if (scene->sessionCount > 0) {
            VokSession *f = &scene->sessions[0];
            if ((scene->flags & VOK_SCENE_KEEPLOOK) && scene->underPix && f->pix) {
                CopyRectangle(scene->underPix, 0, 0, f->pix, 0, 0, f->pix->width, f->pix->height);
                MnuPaintScreen(scene, 1);
            }
            KillSession(f);
        }
    }
    // A kept scene loses its DIB; the first session's rows lie over it and go with it, so that
    // nothing opened later over the kept scene reads freed rows.
    if (keepScene && scene->sessionCount > 0 && scene->sessions[0].pix) {
        PxFreePixNP(scene->sessions[0].pix);
        scene->sessions[0].pix = nullptr;
    }
    if (scene->dib) {
        KillDIBuffer(scene->dib);
        scene->dib = nullptr;
    }
    // Fonts created during this scene are freed; the scene beneath gets its own set back below.
    if (e.fonts)
        PxKillAllFontset(e.fonts);
    e.fonts = nullptr;
    PxLoadLastFontSettings(1);
    // The current pack is cleared only when it is this scene's. A pack set by someone else stays
    // current.
    if (scene->dataPackHandle && FFGetCurrentPack() == scene->dataPackHandle)
        FFSetCurrentPack(nullptr);
    FFClosePack(scene->dataPackHandle);
    FFClosePack(scene->langPackHandle);
    scene->dataPackHandle = scene->langPackHandle = nullptr;
    // drawWnd differs from window only for an own window. User data is cleared before
    // DestroyWindow, so own_window_proc's WM_DESTROY does not abort the scene beneath.
    if (scene->drawWnd && scene->drawWnd != scene->window) {
        HWND own = scene->drawWnd;
        scene->drawWnd = nullptr;
        SetWindowLongPtrA(own, GWLP_USERDATA, 0);
        if (scene->dc)
            ReleaseDC(own, scene->dc);
        scene->dc = nullptr;
        DestroyWindow(own);
    }
    // Puts back the procedure InitScene replaced. It is null when that procedure was already the
    // one installed.
    if (scene->oldWndProc && scene->window) {
        SetWindowLongPtrA(scene->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(scene->oldWndProc));
        scene->oldWndProc = nullptr;
    }
    if (e.captured) {
        ReleaseCapture();
        e.captured = false;
    }
    // For an own window, dc was already released and cleared above, so this releases only a DC on
    // the popup window.
    if (scene->dc && (scene->flags & VOK_SCENE_OWNDC))
        ReleaseDC(scene->window, scene->dc);
    scene->dc = nullptr;
    scene->flags &= ~uint32_t(VOK_SCENE_OWNDC);
    // A kept scene stays the running scene with its sessions. Only its DIB, packs, DC, window and
    // procedure are gone.
    if (!keepScene) {
        VokScene *under = scene->beneath;
        scene->beneath = nullptr;
        // After free_copy the scene pointer is dangling; nothing below reads it.
        if (scene->source)
            free_copy(scene);
        e.running = under;
        if (e.depth > 0)
            e.depth--;
        if (under) {
            // The engine state saved into the scene beneath at InitScene comes back. Its pack
            // becomes current again.
            e.page = under->savedPage;
            e.focusSession = under->savedFocus;
            e.fonts = under->savedFonts;
            e.runningFlag = under->savedRunning != 0;
            if (under->dataPackHandle)
                FFSetCurrentPack(under->dataPackHandle);
            if (under->sessionCount > 0)
                under->sessions[0].state |= VOK_SST_FULL;
        } else {
            e.page = e.focusSession = nullptr;
        }
        set_clip_background(under && under->sessionCount > 0 ? under->sessions[0].backgroundPix : nullptr);
        e.arrowReturn = nullptr;
        e.arrowSession = nullptr;
        e.repeatArrow = nullptr;
        e.hovered = nullptr;
        // A page switch still waiting named a session of the scene that ended.
        e.pendingSwitch = false;
        e.pendingPage = nullptr;
        // RunCurScene's loop stops while alive is set. Clearing it lets the loop of the scene
        // beneath go on.
        e.alive = false;
    }
    e.ending = false;
    return 0;
}

namespace {

// Something in the scene changes with time alone: a session procedure (producers' pictures,
// prepared frames, a caret), a playing ikon movie or a page switch still waiting.
bool scene_is_live(const VokScene *scene)
{
    const vok::SceneEngine &e = vok::engine();
    if (e.pendingSwitch)
        return true;
    for (int i = 0; i < scene->sessionCount; i++) {
        const VokSession &s = scene->sessions[i];
        // Unbuilt sessions never count. A procedure counts even on a hidden session, while ikons
        // count only on shown ones.
        if (!(s.state & VOK_SST_BUILT))
            continue;
        if (s.procs)
            return true;
        if (s.state & (VOK_SST_HIDDEN | VOK_SST_NOTSHOWN))
            continue;
        for (int j = 0; j < s.ikonCount; j++) {
            const VokIkon &k = s.ikons[j];
            // A focus movie counts only while its ikon holds the session's focus. Ikons marked
            // VOK_IK_KEEP never count.
            if ((k.state & VOK_IST_SETUP) && !(k.state & (VOK_IST_INACTIVE | VOK_IST_HIDDEN)) &&
                !(k.flags & VOK_IK_KEEP) && (k.pixMovie || (k.focusPixMovie && s.focused == &k)))
                return true;
        }
    }
    return false;
}

// The idle passes of a live scene run on this thread timer: one frame apart.
constexpr UINT kIdleFrameMs = 16;
// Thread timer id; 0 means no timer is running.
UINT_PTR g_idleTimer = 0;

// The timer is started only when the scene becomes live and killed when it goes still. Any
// message, the tick included, ends WaitMessage.
void idle_wait(const VokScene *scene)
{
    if (scene_is_live(scene)) {
        if (!g_idleTimer)
            g_idleTimer = SetTimer(nullptr, 0, kIdleFrameMs, nullptr);
    } else if (g_idleTimer) {
        KillTimer(nullptr, g_idleTimer);
        g_idleTimer = 0;
    }
    // A live scene's timer wakes this wait every frame; a still one has nothing due on the clock.
    WaitMessage();
}

void idle_stop()
{
    if (g_idleTimer)
        KillTimer(nullptr, g_idleTimer);
    g_idleTimer = 0;
}

} // namespace

// The loop ends when runningFlag drops, the scene is aborted, alive is set, or another scene
// becomes the running one.
VOK_EXPORT int RunCurScene(void)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    if (!scene)
        return 0;
    e.abort = false;
    e.runningFlag = true;
    // Screens may be asked for while this loop pumps; the runner that built this one gets its
    // value back when the loop ends.
    bool mayStart = e.mayStart;
    e.mayStart = true;
    int result = 0;
    MSG msg;
    while (e.runningFlag && !e.abort && !e.alive && e.running == scene) {
        // All waiting messages are drained before each idle pass builds and paints.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // WM_QUIT is posted again so an outer message loop also sees it after this one
                // stops.
                PostQuitMessage(int(msg.wParam));
                e.abort = true;
                break;
            }
            // The idle tick only wakes the loop for its next pass.
            if (msg.message == WM_TIMER && !msg.hwnd && g_idleTimer && msg.wParam == g_idleTimer)
                continue;
            TranslateMessage(&msg);
            // The value returned is that of the last message dispatched, or 0 if none was.
            result = int(DispatchMessageA(&msg));
        } else {
            // busy blocks the mouse, wheel and key handlers, which lift it only after the queue
            // has been emptied once.
            e.busy = false;
            MnuBuildScene();
            MnuPaintScreen(scene, 0);
            // Idle: sleep until a message comes or, while something moves on its own, the next frame.
            if (e.runningFlag && !e.abort && !e.alive && e.running == scene)
                idle_wait(scene);
        }
    }
    // The idle timer must not outlive the loop, or it would tick into the next scene's wait.
    idle_stop();
    e.runningFlag = false;
    e.mayStart = mayStart;
    return result;
}

VOK_EXPORT int InitAndRunScene(VokScene *scene)
{
    // KillCurScene(0) follows in both branches; on failure the error is shown first.
    int ok = InitScene(scene, 0);
    if (ok) {
        place_cursor_on_focus();
        RunCurScene();
    } else {
        ShowLastMsgError();
    }
    KillCurScene(0);
    return ok;
}

VOK_EXPORT VokSessionProc *AddProcToSession(VokSession *s, VokProcRoutine init, VokProcRoutine frame,
                                            VokProcRoutine frame2, VokProcEnd end)
{
    if (!s)
        return nullptr;
    VokSessionProc *p = new VokSessionProc{};
    p->initProc = init, p->frameStartProc = frame, p->frameEndProc = frame2, p->endProc = end;
    p->session = s;
    // New procedures go to the head of the doubly linked list.
    p->next = s->procs;
    if (s->procs)
        s->procs->prev = p;
    s->procs = p;
    // init runs after linking, so it sees p->session and the list. A zero from init unlinks p
    // again through RemoveProcFromSession, which also runs endProc.
    if (init && init(p) == 0)
        return RemoveProcFromSession(s, p);
    return p;
}

VOK_EXPORT VokSessionProc *RemoveProcFromSession(VokSession *s, VokSessionProc *p)
{
    if (!s || !p)
        return nullptr;
    // next is returned so a caller can remove entries while walking the list.
    VokSessionProc *next = p->next;
    if (p->prev)
        p->prev->next = p->next;
    else
        s->procs = p->next;
    if (p->next)
        p->next->prev = p->prev;
    // endProc runs after p is unlinked, so it no longer finds p in s->procs.
    if (p->endProc)
        p->endProc(p);
    delete p;
    return next;
}

VOK_EXPORT int KillSession(VokSession *s)
{
    if (!s)
        return 0;
    // Every procedure's endProc runs before the session's pictures are freed.
    while (s->procs)
        RemoveProcFromSession(s, s->procs);
    for (int i = 0; i < s->ikonCount; i++)
        free_ikon(&s->ikons[i]);
    if (s->focusBackgroundPix)
        PxFreePix(s->focusBackgroundPix);
    if (s->pix) {
        // Session 0's picture lies over the scene DIB's rows, so only the pixelmap is freed and
        // the DIB goes with KillCurScene.
        if (s->index == 0)
            PxFreePixNP(s->pix); // rows of the scene DIB
        else
            PxFreePix(s->pix);
    }
    if (s->backgroundPix) {
        if (s->backgroundShared)
            PxFreePixNP(s->backgroundPix);
        else
            PxFreePix(s->backgroundPix);
    }
    s->pix = s->backgroundPix = s->focusBackgroundPix = nullptr;
    s->backgroundShared = 0;
    s->focused = nullptr;
    // State 0 marks the session as unbuilt. hit_test skips it, and scene_is_live ignores it
    // without VOK_SST_BUILT.
    s->state = 0;
    s->dirtyCount = 0;
    return 0;
}

VOK_EXPORT VokSession *FindSession(int id)
{
    VokScene *scene = engine().running;
    if (!scene)
        return nullptr;
    // The search starts at 1: session 0 is never found, so an ikon id can name only a page
    // session.
    for (int i = 1; i < scene->sessionCount; i++)
        if (scene->sessions[i].id == id)
            return &scene->sessions[i];
    return nullptr;
}

VOK_EXPORT VokIkon *FindIkon(VokSession *s, int id)
{
    for (int i = 0; s && i < s->ikonCount; i++)
        if (s->ikons[i].id == id)
            return &s->ikons[i];
    return nullptr;
}

VOK_EXPORT VokIkon *FindIkonByType(VokSession *s, int type)
{
    // A type of 0 never matches.
    for (int i = 0; s && type && i < s->ikonCount; i++)
        if (s->ikons[i].type == type)
            return &s->ikons[i];
    return nullptr;
}

namespace {

VokSession *set_visible(VokSession *s, bool show)
{
    if (!s)
        return nullptr;
    // PENDING marks a change of HIDDEN not yet applied, so the coming state is hidden XOR pending.
    // For example, hidden 1 and pending 0 is hidden; showing flips pending to 1, and a second show
    // then returns at once.
    bool hidden = (s->state & VOK_SST_HIDDEN) != 0;
    bool pending = (s->state & VOK_SST_PENDING) != 0;
    bool willBeHidden = hidden != pending;
    if (willBeHidden == !show)
        return s;
    s->state ^= VOK_SST_PENDING;
    if (engine().running)
        paint_session(engine().running, s);
    return s;
}

}  // namespace

VOK_EXPORT VokSession *ShowSession(VokSession *s)
{
    return set_visible(s, true);
}

VOK_EXPORT VokSession *HideSession(VokSession *s)
{
    return set_visible(s, false);
}

VOK_EXPORT VokSession *ShowSessionById(int id)
{
    return ShowSession(FindSession(id));
}

// Exported beside ShowSessionById for game modules; none here hides a session by id.
VOK_EXPORT VokSession *HideSessionById(int id)
{
    return HideSession(FindSession(id));
}

VOK_EXPORT VokIkon *ShowIkon(VokSession *s, VokIkon *k)
{
    if (!s || !k)
        return k;
    // REDRAW makes the next build draw the ikon again.
    k->state = (k->state & ~uint32_t(VOK_IST_HIDDEN)) | VOK_IST_REDRAW;
    if (engine().running)
        paint_session(engine().running, s);
    return k;
}

VOK_EXPORT VokIkon *HideIkon(VokSession *s, VokIkon *k)
{
    if (!s || !k)
        return k;
    bool wasShown = !(k->state & VOK_IST_HIDDEN);
    k->state |= VOK_IST_HIDDEN | VOK_IST_REDRAW;
    // Only an ikon that was shown is covered with the session background. The copy lands at its
    // drawn rectangle minus the scroll; the dirty rectangle adds the session's place. For example,
    // r.x 50, scrollX 20 and place.x 100 give 30 in the session and 130 in the scene.
    if (wasShown && s->backgroundPix && s->pix) {
        VokRect r = k->drawnRect;
        CopyRectangle(s->pix, r.x - s->scrollX, r.y - s->scrollY, s->backgroundPix, r.x, r.y, r.width, r.height);
        VokRect sr{r.x - s->scrollX + s->place.x, r.y - s->scrollY + s->place.y, r.width, r.height};
        if (engine().running)
            VokAddSceneDirtyRect(engine().running, &sr);
    }
    if (engine().running)
        paint_session(engine().running, s);
    return k;
}

VOK_EXPORT void VokFocusIkon(VokSession *s, VokIkon *k)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    if (!s)
        return;
    bool first = scene && s == &scene->sessions[0];
    if (first) {
        // In the first session the focused ikon's id names the page session to show; a null ikon
        // hides the current page.
        VokSession *page = k ? FindSession(k->id) : nullptr;
        if (page != e.page || !k) {
            // With VOK_SES_DELAYED, the switch is only recorded with its start time; scene_is_live
            // keeps the idle timer ticking while it waits.
            if (s->flags & VOK_SES_DELAYED && page) {
                e.pendingPage = page;
                e.pendingSwitch = true;
                e.pendingSince = timeGetTime();
            } else {
                if (e.page)
                    HideSession(e.page);
                e.page = page;
                if (page)
                    ShowSession(page);
            }
        }
    }
    if (k && !(s->flags & VOK_SES_NOFOCUSID) && !(first && k->id == 5))
        s->focusId = k->id;
    // Both the old and the new focus are marked for redrawing before rebuild_and_paint builds and
    // paints the scene.
    if (s->focused)
        s->focused->state |= VOK_IST_REDRAW;
    if (k)
        k->state |= VOK_IST_REDRAW;
    s->focused = k;
    rebuild_and_paint();
}

