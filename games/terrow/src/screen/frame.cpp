// The work around each rendered frame: where the frame starts from (the view copies or the fill),
// the run's part, and after the render the texts, the buttons, the copies taken and the countdowns.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <brondel/bractor.h>
#include <brondel/brmatrix.h>
#include <brondel/brpixmap.h>
#include <brondel/brscene.h>

#include "screen/gameint.h"
#include "hooks/wiring.h"
#include "pannix/pxfont.h"
#include "terrow/trdib.h"
#include "terrow/trfield.h"
#include "terrow/trfx.h"
#include "terrow/trgame.h"
#include "terrow/trmodule.h"
#include "terrow/trmsg.h"
#include "terrow/trplay.h"
#include "terrow/trshell.h"
#include "terrow/trtoolbar.h"
#include "win32/wintime.h"
#include "win32/winuser.h"

namespace {

void (*g_routine)(void) = nullptr;
int32_t g_routineCount = 0;
char g_tip[128] = "";
int32_t g_tipX = 0, g_tipY = 0;
uint32_t g_lastFrame = 0;

TrShell &shell()
{
    return *TrGetShell();
}

// The font set's styles by their use: its pictures carry their own shadow, so the status line is
// drawn once, in the line's style or, for a text ending in "!", the highlighted one.
enum : int32_t { kStyleLine = 0, kStyleHighlight = 1, kStyleTitle = 2, kStyleAnnounce = 3, kStyleTip = 0 };

bool select_style(int32_t style)
{
    return shell().fonts != nullptr && PxSelectFont(shell().fonts, style) != nullptr;
}

// The bomb's spark circles its fuse and pulses: a red core in a softer red light.
void bomb_sparks(uint32_t t)
{
    TrShell &s = shell();
    const TrPalya *f = Palya_Current();
    if (f == nullptr || TrCopiesGet()->editorValid || s.depths[0] == nullptr || s.cameras[0] == nullptr)
        return;
    const double theta = double(t % 2800) * 2.0 * M_PI / 2800.0, phi = double(t % 1400) * 2.0 * M_PI / 1400.0;
    const float pulse = float(1.0 - std::fabs(std::cos(phi)));
    br_vector3 p{{float(0.034 * std::sin(theta)), 0.0f, float(0.034 * std::cos(theta))}};
    for (const TrNode *n = f->balls; n != nullptr; n = n->next) {
        const TrElem *e = static_cast<const TrElem *>(n->item);
        if (e == nullptr || e->io == nullptr || e->io->type != TY_G_BOMBA || e->actor == nullptr ||
            e->actor->type != BR_ACTOR_MODEL)
            continue;
        Glow_CoreRed(s.view, s.depths[0], e->actor, &p, s.cameras[0], 0.005f + 0.004f * pulse);
        Glow_SoftRed(s.view, s.depths[0], e->actor, &p, s.cameras[0], 0.005f + 0.035f * pulse);
    }
}
static_assert(0.034f + 0.005f + 0.035f <= kSparkReach, "the spark's orbit and its widest light");

// The catalogue is drawn after the field, over it, with the lights moved as its frame moved from the
// default view: it faces the viewer wherever the camera goes, so its samples keep their place, size
// and light at every camera, and the hall or the field never hides them.
br_pixelmap *g_catalogueDepth = nullptr;

struct CatalogueLights {
    br_actor *lights[2] = {};
    br_matrix34 kept[2];
    CatalogueLights()
    {
        const br_actor *sel = TrSceneRootsGet()->selection;
        if (sel == nullptr)
            return;
        br_matrix34 home, back, turn;
        tr_catalogue_home(&home);
        if (BrMatrix34Inverse(&back, &home) == 0.0f)
            return;
        BrMatrix34Mul(&turn, &back, &sel->t.t.mat);
        for (int i = 0; i < 2; i++) {
            lights[i] = shell().lights[i];
            if (lights[i] == nullptr)
                continue;
            kept[i] = lights[i]->t.t.mat;
            BrMatrix34Mul(&lights[i]->t.t.mat, &kept[i], &turn);
        }
    }
    ~CatalogueLights()
    {
        for (int i = 0; i < 2; i++)
            if (lights[i] != nullptr)
                lights[i]->t.t.mat = kept[i];
    }
};

// The scratch depth the catalogue is drawn over, one for the present view.
bool catalogue_depth()
{
    TrShell &s = shell();
    if (g_catalogueDepth != nullptr && (g_catalogueDepth->width != s.view->width || g_catalogueDepth->height != s.view->height)) {
        BrPixelmapFree(g_catalogueDepth);
        g_catalogueDepth = nullptr;
    }
    if (g_catalogueDepth == nullptr)
        g_catalogueDepth = BrPixelmapMatch(s.view, BR_PM_USE_DEPTH_16);
    return g_catalogueDepth != nullptr;
}

// The status line's row: at its place at the view's top unless a shown button there would cover
// part of it; then just below the lowest such button, so that it reads whole.
int32_t status_line_y(int32_t style, const char *text)
{
    int32_t y = 10;
    const br_pixelmap *view = shell().view;
    if (view == nullptr || !select_style(style))
        return y;
    int32_t lines = 1;
    for (const char *c = text; *c != '\0'; c++)
        lines += *c == '\n';
    const int32_t h = lines * PxGetTextHeight1(), w = PxGetTextWidth(text);
    const int32_t x0 = (view->width - w) / 2, x1 = x0 + w;
    for (bool moved = true; moved;) {
        moved = false;
        for (const TrButton *b = TrButtonFirst(); b != nullptr; b = b->next)
            if (b->shown && b->x < x1 && x0 < b->x + b->w && b->y < y + h && y < b->y + b->h) {
                y = b->y + b->h + 2;
                moved = true;
            }
    }
    return y;
}

}  // namespace

void tr_bomb_sparks(uint32_t t)
{
    bomb_sparks(t);
}

bool tr_in_catalogue(const br_actor *a)
{
    const br_actor *sel = TrSceneRootsGet()->selection;
    for (; a != nullptr && sel != nullptr; a = a->parent)
        if (a == sel)
            return true;
    return false;
}

void tr_render_scene()
{
    TrShell &s = shell();
    br_actor *sel = TrSceneRootsGet()->selection;
    br_actor *holder = sel != nullptr ? sel->parent : nullptr;
    if (holder == nullptr || s.depths[0] == nullptr || !catalogue_depth()) {
        BrZbSceneRender(s.worlds[0], s.cameras[0], s.view, s.depths[0]);
        return;
    }
    BrActorRemove(sel);
    BrZbSceneRender(s.worlds[0], s.cameras[0], s.view, s.depths[0]);
    BrActorAdd(holder, sel);
    BrPixelmapFill(g_catalogueDepth, 0xFFFFFFFF);
    {
        const CatalogueLights turned;
        BrZbSceneRenderBegin(s.worlds[0], s.cameras[0], s.view, g_catalogueDepth);
        BrZbSceneRenderAdd(sel);
        BrZbSceneRenderEnd();
    }
    // The samples' depth joins the field's, so that what is drawn again later stays behind them.
    for (int32_t y = 0; y < s.view->height; y++) {
        const auto *from = reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(g_catalogueDepth->pixels) +
                                                              size_t(y) * g_catalogueDepth->row_bytes);
        auto *to = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(s.depths[0]->pixels) +
                                                size_t(y) * s.depths[0]->row_bytes);
        for (int32_t x = 0; x < s.view->width; x++)
            if (from[x] != 0xFFFF)
                to[x] = from[x];
    }
}

void tr_render_catalogue_parts(br_actor *const *actors, int32_t count)
{
    TrShell &s = shell();
    if (count <= 0)
        return;
    const CatalogueLights turned;
    BrZbSceneRenderBegin(s.worlds[0], s.cameras[0], s.view, s.depths[0]);
    for (int32_t i = 0; i < count; i++)
        BrZbSceneRenderAdd(actors[i]);
    BrZbSceneRenderEnd();
}

void tr_catalogue_depth_free()
{
    if (g_catalogueDepth != nullptr)
        BrPixelmapFree(g_catalogueDepth);
    g_catalogueDepth = nullptr;
}

int32_t tr_text_width(int32_t style, const char *text)
{
    if (text == nullptr || !select_style(style))
        return 0;
    return PxGetTextWidth(text);
}

void tr_draw_text(int32_t style, int32_t x, int32_t y, const char *text)
{
    TrShell &s = shell();
    if (text == nullptr || text[0] == '\0' || s.screenPix == nullptr || !select_style(style))
        return;
    if (x < 0 && s.view != nullptr)
        x = (s.view->width - PxGetTextWidth(text)) / 2 + (-x - 1);
    // A text with a line break is drawn line by line.
    if (std::strchr(text, '\n') != nullptr)
        PxShowTextMl(s.screenPix, x, y, text);
    else
        PxShowText(s.screenPix, x, y, text);
}

void tr_render_present()
{
    TrShell &s = shell();
    TrRenderFrame();
    if (s.dc != nullptr && TrPaintState() != 0)
        TrDibPresent(s.dc);
}

extern "C" {

void TrSetFrameRoutine(void (*routine)(void), int32_t count)
{
    g_routine = routine;
    g_routineCount = routine != nullptr ? count : 0;
}

int32_t TrFrameRoutinePending(void)
{
    return g_routine != nullptr && g_routineCount > 0 ? 1 : 0;
}

int32_t TrTipShown(void)
{
    return g_tip[0] != '\0';
}

void TrTipText(int32_t x, int32_t y, const char *text)
{
    if (text == nullptr || text[0] == '\0') {
        g_tip[0] = '\0';
        return;
    }
    std::snprintf(g_tip, sizeof g_tip, "%s", text);
    TrShell &s = shell();
    const int32_t w = tr_text_width(kStyleTip, g_tip), h = shell().fonts != nullptr ? PxGetTextHeight1() : 0;
    // Moved left and up as far as the text needs to stay inside the view.
    if (s.view != nullptr) {
        if (x + w > s.view->width)
            x = s.view->width - w;
        if (y + h > s.view->height)
            y = s.view->height - h;
    }
    g_tipX = x < 0 ? 0 : x;
    g_tipY = y < 0 ? 0 : y;
}

void TrFrameWork(void)
{
    TrShell &s = shell();
    TrCopies *c = TrCopiesGet();
    if (s.view == nullptr)
        return;
    if (c->editorValid && !c->editorRefresh && c->countdown == 0) {
        tr_copy_all(s.view, s.backs[1]);
        tr_copy_all(s.depths[0], s.depths[2]);
        tr_editor_parts_out();
    } else if (c->runInUse && c->runTaken && c->countdown == 0) {
        tr_copy_all(s.view, s.backs[1]);
        tr_copy_all(s.depths[0], s.depths[2]);
    } else if (c->backgroundValid) {
        tr_copy_all(s.view, s.backs[0]);
        tr_copy_all(s.depths[0], s.depths[1]);
    } else {
        BrPixelmapFill(s.view, (br_uint_32)TrGetModule()->ini.FillColor);
        BrPixelmapFill(s.depths[0], 0xFFFFFFFF);
        if (c->editorValid)
            tr_editor_parts_in();
    }
    tr_wire_frame_work();
    // The run's part: the failure's stop when its time has come, else the step to the clock.
    TrRunFrame();
    const TrPalya *f = Palya_Current();
    if (f != nullptr) {
        const TrPlayHooks *h = TrPlayHooksGet();
        for (TrNode *n = f->balls; n != nullptr; n = n->next)
            if (h->shadowUpdate != nullptr && n->item != nullptr)
                h->shadowUpdate((TrElem *)n->item);
    }
    tr_carousel_step();
    TrActionRunFrame();
}

void TrAfterRender(void)
{
    TrShell &s = shell();
    TrControl *ctl = TrControlGet();
    TrCopies *c = TrCopiesGet();
    const uint32_t t = timeGetTime();
    const TrSimState *sim = TrSimGet();
    if (s.view == nullptr)
        return;
    bomb_sparks(t);
    if (sim->paused && ctl->announceStart == 0 && !ctl->toolbarLock && ctl->levelTitle[0]) {
        // The title stays inside the view: rows drawn below it would stay on the status strip,
        // which is not drawn again every frame.
        int32_t y = 430;
        if (select_style(kStyleTitle) && y + PxGetTextHeight1() > s.view->height)
            y = s.view->height - PxGetTextHeight1();
        tr_draw_text(kStyleTitle, -1, y, ctl->levelTitle);
    }
    ctl->frames++;
    const bool hadText = TrStatusText()[0] != '\0';
    if (!TrStatusTick(t)) {
        // The editor copies still show the text that went: they are taken anew.
        if (hadText && c->editorValid)
            c->editorRefresh = 1;
    } else {
        const char *text = TrStatusText();
        const size_t n = std::strlen(text);
        const int32_t style = n > 0 && text[n - 1] == '!' ? kStyleHighlight : kStyleLine;
        tr_draw_text(style, -1, status_line_y(style, text), text);
    }
    if (g_tip[0] != '\0')
        tr_draw_text(kStyleTip, g_tipX, g_tipY, g_tip);
    if (TrGetModule()->ini.ShowFps) {
        const uint32_t ms = t - g_lastFrame;
        // A frame in the same millisecond has no rate.
        if (ms > 0 && g_lastFrame != 0) {
            char fps[32];
            std::snprintf(fps, sizeof fps, "%3.2f", 1000.0 / ms);
            tr_draw_text(kStyleTip, 200, 0, fps);
        }
    }
    g_lastFrame = t;
    tr_toolbar_draw_all();
    if (ctl->announceStart != 0) {
        if (t - ctl->announceStart >= 6000 && ctl->flyInCountdown == 0) {
            ctl->announceStart = 0;
            ctl->toolbarLock = 0;
            TrToolbarRunState(0);
            tr_toolbar_start_enable(1);
        } else {
            const int32_t needed = Palya_BallsNeeded();
            char text[128];
            if (needed == 1)
                std::snprintf(text, sizeof text, "%s", TrMessage(TR_MSG_GET_ONE));
            else
                std::snprintf(text, sizeof text, TrMessage(TR_MSG_GET_N), (int)needed);
            tr_draw_text(kStyleAnnounce, -1, 375, text);
        }
    }
    if (ctl->startLock && (int32_t)(t - ctl->startLockTime) >= 0) {
        ctl->startLock = 0;
        tr_toolbar_start_enable(1);
    }
    // The tally puts its strip back under the rolling balls before they are drawn again.
    Tally_Draw();
    TrActionRunTimed();
    if (c->editorValid && c->editorRefresh) {
        TrEditorCopiesTake();
        c->editorRefresh = 0;
    }
    if (TrGetModule()->ini.Hatter && c->background != nullptr && !c->backgroundValid && c->countdown == 1) {
        TrCopiesTakeBackground();
        if (c->editorValid)
            c->editorRefresh = 1;
    }
    if (c->runInUse && c->countdown == 1)
        TrCopiesTakeRun();
    if (c->editorValid)
        tr_editor_parts_in();
    if (c->countdown > 0)
        c->countdown--;
    if (TrPlayModeGet()->game) {
        if (g_routine != nullptr && g_routineCount > 0) {
            g_routineCount--;
            g_routine();
        }
        if (ctl->flyInCountdown > 0)
            ctl->flyInCountdown--;
    }
}

void TrRenderFrame(void)
{
    TrShell &s = shell();
    if (s.view == nullptr || s.worlds[0] == nullptr)
        return;
    TrFrameWork();
    tr_render_scene();
    TrAfterRender();
}

}  // extern "C"
