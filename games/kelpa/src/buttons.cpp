// The animated picture buttons: creation from a pack's frame and mask sequences, drawing over the 3D
// picture, the hit test, the click, press and release animations, the places in the window, parking,
// the slide-out at the end of a level and the file menu.
#include <string.h>

#include "kelpa/kelpa.h"
#include "pannix/pxblit.h"
#include "pannix/pxpix.h"

namespace {

// Every created button, newest at the head because KpButtonCreate links in front; KpButtonAt walks
// from here so the newest wins a hit, and KpButtonsDraw walks back from the tail so the newest is
// drawn last.
KpButton *g_list = nullptr;
// Buttons by id, filled by callers through kpButton; a slot may stay null, and the placement loops
// pass such slots on to KpMoveButton, which ignores null.
KpButton *g_buttons[KP_BTN_COUNT] = {};
// The button last clicked, pressed or released; when a different button is clicked next, this one
// first gets its release frame.
KpButton *g_remembered = nullptr;
KpAfterDraw g_afterDraw = nullptr;
KpFrameSink g_sink = nullptr;
// Set by pressFrame so that repeated press calls show the pressed frame only once; cleared by
// releaseFrame and KpFreeButtons.
int32_t g_pressed = 0;
// Fill values for a button without frames, picked by the low bit of its state.
const uint16_t kFill[2] = {0x001F, 0xFFFF};

br_pixelmap *screenColour()
{
    KpScreen *s = kpRenderer().screen;
    return s != nullptr ? s->colour : nullptr;
}

// The button's rectangle of the screen picture, also into the saved copy so restores keep it.
void keepInSaved(KpButton *b)
{
    br_pixelmap *c = screenColour(), *saved = kpRenderer().savedColour;
    // Only the rows above the trimmed strip are copied, as in drawFrame.
    if (c != nullptr && saved != nullptr)
        CopyRectangle(saved, b->x, b->y, c, b->x, b->y, b->width, b->height - b->trimmed);
}

void drawFrame(KpButton *b, int frame, bool grabUnder)
{
    br_pixelmap *c = screenColour();
    // The sink hears every frame, even when there is no screen to draw on.
    if (g_sink != nullptr)
        g_sink(b, frame);
    if (c == nullptr)
        return;
    // A button whose frame and mask sequences did not load is drawn as a solid rectangle, clipped
    // on every side of the screen.
    if (b->count == 0) {
        // By picture position: the screen's origin sits at its centre for the renderer.
        for (int y = b->y < 0 ? 0 : b->y; y < b->y + b->height && y < c->height; y++) {
            // Rows are reached through row_bytes and read as 16-bit pixels, so the screen must be
            // a 16-bit pixelmap.
            uint16_t *row = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(c->pixels) + ptrdiff_t(y) * c->row_bytes);
            for (int x = b->x < 0 ? 0 : b->x; x < b->x + b->width && x < c->width; x++)
                row[x] = kFill[b->state & 1];
        }
        return;
    }
    // Out-of-range frames are clamped, e.g. frame 7 of a 5-frame button draws frame 4.
    if (frame < 0)
        frame = 0;
    if (frame >= b->count)
        frame = b->count - 1;
    // With grabUnder the background is first taken from the screen; either way the stored
    // background is put back, so the previous frame's pixels are gone before the new frame goes
    // over it.
    if (b->under != nullptr) {
        if (grabUnder)
            CopyRectangle(b->under, 0, 0, c, b->x, b->y, b->width, b->height);
        CopyRectangle(c, b->x, b->y, b->under, 0, 0, b->width, b->height - b->trimmed);
    }
    // A disabled button with a same-sized off picture shows that picture whatever frame is asked
    // for.
    br_pixelmap *look = !b->enabled && b->offFrame != nullptr ? b->offFrame : b->frames[frame];
    CopyRectTransparent0(c, b->x, b->y, look, 0, 0, b->width, b->height - b->trimmed);
    b->lastFrame = frame;
}

void present(KpButton *b)
{
    KpScreen *s = kpRenderer().screen;
    if (s != nullptr && s->dib != nullptr && s->dib->present != nullptr)
        s->dib->present(s->dib, s->dc, b->x, b->y, b->width, b->height);
}

// One frame on screen, then the rest of its 40 ms.
void showFrame(KpButton *b, int frame)
{
    const uint32_t begun = KpClock();
    drawFrame(b, frame, false);
    keepInSaved(b);
    present(b);
    const uint32_t spent = KpClock() - begun;
    // If drawing took the whole frame time or more, nothing sleeps; the subtraction is unsigned,
    // so it stays right when the clock wraps.
    if (spent < uint32_t(b->frameTime))
        SleepEx(DWORD(uint32_t(b->frameTime) - spent), FALSE);
}

void clickAnimation(KpButton *b, int oldState)
{
    if (b->count == 0)
        return;
    // A kind 2 button steps one frame at a time between the first frames of its two states, ending
    // on the new one: with 6 frames, firstFrame {0, 5}, going 0 to 1 shows 1..5 and going back
    // shows 4..0; nothing plays when both are equal.
    if (b->kind == 2) {
        const int from = b->firstFrame[oldState & 1], to = b->firstFrame[b->state & 1];
        const int step = to > from ? 1 : -1;
        if (from != to)
            for (int f = from + step;; f += step) {
                showFrame(b, f);
                if (f == to)
                    break;
            }
    } else {
        // Any other kind plays frames 1 to 12, holding the last when there are fewer: with 4
        // frames it shows 1, 2, then 3 ten times.
        for (int f = 1; f <= 12; f++)
            showFrame(b, f < b->count ? f : b->count - 1);
    }
    // A lastFrame of -1 records that no animation frame stands on screen any more.
    b->lastFrame = -1;
}

void pressFrame(KpButton *b)
{
    if (g_pressed || b->count == 0)
        return;
    // A kind 2 button in state 1 uses its last two frames as pressed and released; every other
    // button uses 1 and 0.
    showFrame(b, b->kind == 2 && b->state == 1 ? b->count - 2 : 1);
    g_pressed = 1;
}

void releaseFrame(KpButton *b)
{
    if (b->count == 0)
        return;
    showFrame(b, b->kind == 2 && b->state == 1 ? b->count - 1 : 0);
    g_pressed = 0;
    b->lastFrame = -1;
}

// These ids slide right in KpSlideButtonsOut; every other placed button slides left.
bool rightSide(int id)
{
    return id == KP_BTN_HELP || id == KP_BTN_SPEED || id == KP_BTN_RESET;
}

// Returns 0 for an id without a place, which the place, park and slide loops skip. Places hang off
// the client edges: in 640 by 480, help is at (517, 0), speed at (444, 392), reset at (591, 392),
// new and level share (80, 392).
int placeOf(int id, const RECT &rc, int *x, int *y)
{
    const int l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
    switch (id) {
    case KP_BTN_HELP: *x = r - 123, *y = t; return 1;
    case KP_BTN_MENU: *x = l, *y = t; return 1;
    case KP_BTN_SPEED: *x = r - 196, *y = b - 88; return 1;
    case KP_BTN_NEW:
    case KP_BTN_LEVEL: *x = l + 80, *y = b - 88; return 1;
    case KP_BTN_RESET: *x = r - 49, *y = b - 88; return 1;
    case KP_BTN_START:
    case KP_BTN_PARE:
    case KP_BTN_START_N:
    case KP_BTN_PARE_N: *x = l, *y = b - 88; return 1;
    case KP_BTN_FILE0:
    case KP_BTN_FILE1:
    case KP_BTN_FILE2:
    case KP_BTN_FILE3:
    case KP_BTN_FILE4:
        // The file button where the menu button stands, its entries one below the other.
        *x = l;
        *y = t;
        // FILE2, for instance, lies at top plus the heights of FILE0 and FILE1; a null slot adds
        // nothing.
        for (int k = KP_BTN_FILE0; k < id; k++)
            *y += g_buttons[k] != nullptr ? g_buttons[k]->height : 0;
        return 1;
    default: return 0;
    }
}

RECT clientRect()
{
    RECT rc = {0, 0, 640, 480};
    HWND w = kpModule().gameWindow;
    // Without a window, when the call fails, or with an empty client area, the 640 by 480
    // rectangle is used.
    if (w != nullptr && GetClientRect(w, &rc) && rc.right > 0 && rc.bottom > 0)
        return rc;
    return RECT{0, 0, 640, 480};
}

}  // namespace

// Paths carry no extension: KpButtonCreate adds "A_" to the name for the masks and "off.pix" for
// the disabled picture.
const char *const kKpButtonPaths[KP_BTN_COUNT] = {
    "file0\\co", "file1\\co", "file2\\co", "file3\\co", "file4\\co", "menu\\co",  "help\\co",  "start\\co",
    "pare\\co",  "start_n\\co", "pare_n\\co", "reset\\co", "speed\\co", "level\\co", "new\\co"};

KpButton *&kpButton(int id)
{
    static KpButton *none = nullptr;
    // An out-of-range id gets a static null pointer, cleared again on each such call, so anything
    // written through it is lost.
    if (id < 0 || id >= KP_BTN_COUNT) {
        none = nullptr;
        return none;
    }
    return g_buttons[id];
}

// Test seam: the button list as it stands, for the tests that walk it.
KpButton *kpButtonList()
{
    return g_list;
}

// Test seam: the tests watch each frame a button draws.
void KpSetFrameSink(KpFrameSink sink)
{
    g_sink = sink;
}

// The frames become usable only if frames and masks load with the same positive count; otherwise
// both are freed and the button keeps count 0 and a 100 by 50 size, drawn as a fill.
KpButton *KpButtonCreate(int kind, KpButtonAction action, int x, int y, const char *path, int)
{
    KpButton *b = new (std::nothrow) KpButton();
    if (b == nullptr)
        return nullptr;
    b->kind = kind;
    b->action = action;
    b->x = b->hitX = x;
    b->y = b->hitY = y;
    b->path = path;
    // "menu\co" -> masks "menu\A_co": the folder stays, the name gets the prefix.
    char maskPath[300];
    const char *cut = path != nullptr ? strrchr(path, '\\') : nullptr;
    const size_t folder = cut != nullptr ? size_t(cut - path + 1) : 0;
    // Room for the two added letters and the end zero: "menu\co" (7 characters) becomes
    // "menu\A_co".
    if (path != nullptr && strlen(path) + 3 < sizeof maskPath)
        snprintf(maskPath, sizeof maskPath, "%.*sA_%s", int(folder), path, path + folder);
    else
        maskPath[0] = '\0';
    int frames = 0, masks = 0;
    br_pixelmap **f = path != nullptr ? KpLoadFrameSequence(path, 4, "pix", &frames) : nullptr;
    br_pixelmap **m = maskPath[0] ? KpLoadFrameSequence(maskPath, 4, "bmp", &masks) : nullptr;
    if (frames > 0 && frames == masks) {
        b->frames = f;
        b->masks = m;
        b->count = frames;
        b->width = b->hitWidth = f[0]->width;
        b->height = b->hitHeight = f[0]->height;
        b->under = BrPixelmapAllocate(BR_PMT_RGB_565, b->width, b->height, nullptr, 0);
        // Click, press and release animations run only when this background copy could be
        // allocated.
        b->saveUnder = b->under != nullptr;
        // A kind 2 button shows its last frame in state 1.
        b->firstFrame[1] = kind == 2 ? frames - 1 : 0;
        char offPath[300];
        // Seven characters of "off.pix" plus the end zero must fit.
        if (strlen(path) + 8 < sizeof offPath) {
            snprintf(offPath, sizeof offPath, "%soff.pix", path);
            b->offFrame = PxLoadPixP(offPath, 1);
            // An off picture of another size is dropped, so drawFrame can blit it at the frame's
            // size.
            if (b->offFrame != nullptr && (b->offFrame->width != b->width || b->offFrame->height != b->height)) {
                PxFreePix(b->offFrame);
                b->offFrame = nullptr;
            }
        }
    } else {
        KpFreeFrameSequence(f, frames);
        KpFreeFrameSequence(m, masks);
        b->width = b->hitWidth = 100;
        b->height = b->hitHeight = 50;
    }
    b->next = g_list;
    if (g_list != nullptr)
        g_list->prev = b;
    g_list = b;
    return b;
}

void KpFreeButtons()
{
    for (KpButton *b = g_list; b != nullptr;) {
        KpButton *next = b->next;
        KpFreeFrameSequence(b->frames, b->count);
        KpFreeFrameSequence(b->masks, b->count);
        if (b->offFrame != nullptr)
            PxFreePix(b->offFrame);
        if (b->under != nullptr)
            BrPixelmapFree(b->under);
        delete b;
        b = next;
    }
    g_list = nullptr;
    g_remembered = nullptr;
    g_pressed = 0;
    // The id slots would point at freed buttons, so they are cleared too.
    for (KpButton *&b : g_buttons)
        b = nullptr;
}

void KpButtonsDraw(KpScreen *screen)
{
    const KpSwitches &s = kpSwitches();
    // On these switches the background under every button has changed, so each button takes its
    // background copy again before drawing.
    const bool grab = s.fullRedraw || s.newLevelSwitch || s.slideSwitch;
    // Oldest first, so the newest lies on top where two overlap.
    KpButton *last = g_list;
    while (last != nullptr && last->next != nullptr)
        last = last->next;
    for (KpButton *b = last; b != nullptr; b = b->prev) {
        if (!b->visible)
            continue;
        // Each button is drawn at its state's first frame; the screen argument is unused, the
        // renderer's screen is drawn on.
        drawFrame(b, b->firstFrame[b->state & 1], grab);
        keepInSaved(b);
    }
    if (g_afterDraw != nullptr)
        g_afterDraw();
    (void)screen;
}

KpButton *KpButtonAt(int x, int y)
{
    for (KpButton *b = g_list; b != nullptr; b = b->next) {
        if (!b->visible)
            continue;
        if (x < b->hitX || y < b->hitY || x >= b->hitX + b->hitWidth || y >= b->hitY + b->hitHeight)
            continue;
        // With the pixel test on, a mask pixel of 0 at the point, in the state's first frame, lets
        // the click fall through to the buttons below.
        if (b->pixelTest && b->count > 0) {
            br_pixelmap *mask = b->masks[b->firstFrame[b->state & 1]];
            if (mask == nullptr || BrPixelmapPixelGet(mask, x - b->x, y - b->y) == 0)
                continue;
        }
        return b;
    }
    return nullptr;
}

// Mode 0 is a click, 1 a press, anything else a release; returns 1 when a visible button is hit,
// even a disabled one, else 0.
int KpButtonClick(int x, int y, KpScreen *, int mode)
{
    KpButton *b = KpButtonAt(x, y);
    if (b == nullptr) {
        g_remembered = nullptr;
        return 0;
    }
    if (mode == 0 && b->sound >= 0) {
        KpPlaySound(b->sound);
        kpSwitches().backgroundSwitch = 1;
    }
    // A press moved onto another button releases the old one first.
    if (g_remembered != nullptr && g_remembered != b)
        releaseFrame(g_remembered);
    int result = 1;
    if (b->enabled) {
        const int oldState = b->state;
        // The state flips before the animation, which steps from the old state's frame to the new.
        if (mode == 0 && b->kind == 2)
            b->state ^= 1;
        if (b->saveUnder) {
            if (mode == 0)
                clickAnimation(b, oldState);
            else if (mode == 1)
                pressFrame(b);
            else
                releaseFrame(b);
        }
        if (mode == 0 && b->action != nullptr) {
            // The action's result is ignored; the button stays remembered for the next call.
            g_remembered = b;
            b->action(b);
            return result;
        }
    }
    g_remembered = b;
    return result;
}

uint32_t KpClock()
{
    struct _timeb t;
    _ftime(&t);
    // Milliseconds, wrapping modulo 2^32.
    return uint32_t(t.time) * 1000u + t.millitm;
}

void KpShowButton(KpButton *b)
{
    if (b != nullptr)
        b->visible = 1;
}

void KpHideButton(KpButton *b)
{
    if (b != nullptr)
        b->visible = 0;
}

void KpSetButtonState(KpButton *b, int state)
{
    // Only the low bit is kept: 2 becomes 0, 3 becomes 1.
    if (b != nullptr)
        b->state = state & 1;
}

void KpEnableButton(KpButton *b, int enabled)
{
    // The look follows at the next drawing of the buttons (set-up draws them all anew).
    if (b != nullptr)
        b->enabled = enabled != 0;
}

// Test seam: every button of the game keeps the pixel test it is made with.
void KpSetPixelTest(KpButton *b, int on)
{
    if (b != nullptr)
        b->pixelTest = on != 0;
}

void KpMoveButton(KpButton *b, int x, int y)
{
    if (b == nullptr)
        return;
    // The hit rectangle moves with the picture, so KpButtonAt's mask offsets stay right.
    b->x = b->hitX = x;
    b->y = b->hitY = y;
}

// Test seam: the game presents once the whole frame is drawn (the overlays come after the buttons), so
// it installs no routine here; the tests watch the button drawing through it.
void KpSetAfterDraw(KpAfterDraw routine)
{
    g_afterDraw = routine;
}

void KpPlaceButtons()
{
    const RECT rc = clientRect();
    for (int id = 0; id < KP_BTN_COUNT; id++) {
        int x, y;
        if (placeOf(id, rc, &x, &y))
            KpMoveButton(g_buttons[id], x, y);
    }
}

void KpParkButtons()
{
    const RECT rc = clientRect();
    for (int id = 0; id < KP_BTN_COUNT; id++) {
        int x, y;
        if (placeOf(id, rc, &x, &y))
            KpMoveButton(g_buttons[id], rc.right - 200, rc.top - 100);
    }
    kpSwitches().backgroundSwitch = 1;
    // The whole background comes back: the clock or title on its plate is drawn again, as the
    // screen that follows shows this picture.
    KpScreen *s = kpRenderer().screen;
    KpRenderFrame(s);
    KpDrawStatus(s);
    KpPresentFrame(s);
}

void KpSlideButtonsOut()
{
    const RECT rc = clientRect();
    KpSwitches &s = kpSwitches();
    // Five frames with offsets 0, 40, 80, 120, 160: help goes from 517 to 677, past a 640-wide
    // window.
    for (int i = 0; i < 5; i++) {
        for (int id = 0; id < KP_BTN_COUNT; id++) {
            int x, y;
            if (placeOf(id, rc, &x, &y))
                KpMoveButton(g_buttons[id], rightSide(id) ? x + 40 * i : x - 40 * i, y);
        }
        // slideSwitch holds for one rendered frame, so KpButtonsDraw takes each moved button's
        // background anew.
        s.slideSwitch = 1;
        s.backgroundSwitch = 1;
        KpRenderFrame(kpRenderer().screen);
        KpDrawStatus(kpRenderer().screen);
        KpPresentFrame(kpRenderer().screen);
        s.slideSwitch = 0;
    }
    // Only placed buttons are hidden; their positions stay slid out until the next placing.
    for (int id = 0; id < KP_BTN_COUNT; id++) {
        int x, y;
        if (placeOf(id, rc, &x, &y))
            KpHideButton(g_buttons[id]);
    }
}

int KpFileMenu(KpButton *b)
{
    KpObjects &o = kpObjects();
    // A click while the menu is open closes it and runs the entry clicked; the file button itself,
    // or any other, only closes it.
    if (o.fileMenuOpen) {
        for (int id = KP_BTN_FILE1; id <= KP_BTN_FILE4; id++)
            KpHideButton(g_buttons[id]);
        kpSwitches().backgroundSwitch = 1;
        o.fileMenuOpen = 0;
        if (b == g_buttons[KP_BTN_FILE1])
            KpOpenWorkLevel();
        else if (b == g_buttons[KP_BTN_FILE2])
            KpSaveWorkLevel();
        else if (b == g_buttons[KP_BTN_FILE3])
            KpSaveLevel();
        else if (b == g_buttons[KP_BTN_FILE4])
            KpMenuAction(b);
        return 0;
    }
    // Unfold from the first entry downwards, one drawing at a time.
    for (int id = KP_BTN_FILE1; id <= KP_BTN_FILE4; id++) {
        KpButton *e = g_buttons[id];
        if (e == nullptr)
            continue;
        KpShowButton(e);
        // Each entry takes the background under it on its first drawing and is shown at once, so
        // the menu unfolds entry by entry.
        drawFrame(e, 0, true);
        keepInSaved(e);
        present(e);
    }
    o.fileMenuOpen = 1;
    return 0;
}
