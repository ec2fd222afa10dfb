// When the idle loop draws. A field where nothing moves is drawn once and then left alone: a frame is
// due only when something changed (a message was handled, the view or the copies changed) or moves
// (a run, a timed or frame action, the announcement, a bomb's spark, the goal's turning texture).
// When the goals' texture and the bombs' sparks are all that moves, the frame starts from the still
// picture of the last whole frame and only their boxes are drawn again and shown.
#include <algorithm>
#include <vector>

#include <brondel/bractor.h>
#include <brondel/brpixmap.h>
#include <brondel/brscene.h>

#include "screen/gameint.h"
#include "terrow/trdib.h"
#include "terrow/trfield.h"
#include "terrow/trfx.h"
#include "terrow/trgame.h"
#include "terrow/trmodule.h"
#include "terrow/trplay.h"
#include "terrow/trredraw.h"
#include "terrow/trshell.h"
#include "terrow/trtoolbar.h"

namespace {

bool g_dirty = true;
int32_t g_goalFrame = -1;  // the goal texture's frame on screen
uint32_t g_lastSpark = 0;

// The view as the last whole frame rendered it, before the texts and buttons.
struct Still {
    br_pixelmap *colour = nullptr;
    const br_pixelmap *view = nullptr;  // the view they were made for
    int32_t frames = -1;                // the frame count they belong to; any other frame spoils them
};
Still g_still;

int32_t goal_frame(uint32_t now)
{
    return (int32_t)((now / 70u) % 12u);
}

// Hangs in the main world and is drawn (a hidden actor has the type none).
bool in_scene(const br_actor *a)
{
    const TrShell *s = TrGetShell();
    if (a == nullptr || a->type != BR_ACTOR_MODEL)
        return false;
    while (a->parent != nullptr)
        a = a->parent;
    return a == s->worlds[0];
}

template <typename F>
void each_shown(int32_t type, F &&f)
{
    const TrPalya *p = Palya_Current();
    if (p != nullptr)
        for (int32_t i = 0; i < p->count; i++) {
            TrElem *e = p->elements[i];
            if (e != nullptr && e->io != nullptr && e->io->type == type && in_scene(e->actor) && !f(e->actor))
                return;
        }
}

// Each shown bomb, then each shown goal (the field's, then the catalogue's sample), until f answers
// false. The checks made every time the loop wakes go through these and allocate nothing.
template <typename F>
void each_bomb(F &&f)
{
    const TrPalya *p = Palya_Current();
    if (p != nullptr)
        for (const TrNode *n = p->balls; n != nullptr; n = n->next) {
            const TrElem *e = (const TrElem *)n->item;
            if (e != nullptr && e->io != nullptr && e->io->type == TY_G_BOMBA && in_scene(e->actor) && !f(e->actor))
                return;
        }
}

template <typename F>
void each_goal(F &&f)
{
    bool more = true;
    each_shown(TY_T_CEL, [&](br_actor *a) { return more = f(a); });
    if (!more)
        return;
    for (int32_t direction : {-1, 0}) {
        const TrElem *sample = TrCatalogueFind(TY_T_CEL, direction);
        if (sample != nullptr && in_scene(sample->actor)) {
            f(sample->actor);
            break;
        }
    }
}

std::vector<br_actor *> goals_shown()
{
    std::vector<br_actor *> out;
    each_goal([&](br_actor *a) {
        out.push_back(a);
        return true;
    });
    return out;
}

bool any_bomb_shown()
{
    bool any = false;
    each_bomb([&](br_actor *) { return !(any = true); });
    return any;
}

bool any_goal_shown()
{
    bool any = false;
    each_goal([&](br_actor *) { return !(any = true); });
    return any;
}

bool buttons_want_drawing()
{
    for (int32_t i = 0; i < TR_BTN_COUNT; i++) {
        const TrButton *b = TrToolbarButton(i);
        if (b != nullptr && __atomic_load_n(&b->redraw, __ATOMIC_ACQUIRE) != 0)
            return true;
    }
    return false;
}

bool still_valid()
{
    const TrShell *s = TrGetShell();
    return g_still.colour != nullptr && g_still.view == s->view && g_still.frames == TrControlGet()->frames;
}

bool still_make()
{
    TrShell *s = TrGetShell();
    if (g_still.colour != nullptr && g_still.view == s->view)
        return true;
    TrFrameStillFree();
    if (s->view == nullptr || s->depths[0] == nullptr)
        return false;
    g_still.colour = BrPixelmapAllocate(s->view->type, s->view->width, s->view->height, nullptr, 0);
    g_still.view = s->view;
    return g_still.colour != nullptr;
}

// A whole frame, with the still picture taken between the render and the overlay.
void whole_frame_kept()
{
    TrShell *s = TrGetShell();
    TrFrameWork();
    tr_render_scene();
    const bool kept = still_make();
    if (kept)
        tr_copy_all(g_still.colour, s->view);
    TrAfterRender();
    g_still.frames = kept ? TrControlGet()->frames : -1;
    TrDibPresent(s->dc);
}

struct Rect {
    int32_t x0, y0, x1, y1;
    bool meets(const Rect &o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A box cut to the view; kept only when something of it is left.
void add_in_view(std::vector<Rect> &out, Rect r, const br_pixelmap *view)
{
    r.x0 = r.x0 < 0 ? 0 : r.x0;
    r.y0 = r.y0 < 0 ? 0 : r.y0;
    r.x1 = r.x1 > view->width ? view->width : r.x1;
    r.y1 = r.y1 > view->height ? view->height : r.y1;
    if (r.x0 < r.x1 && r.y0 < r.y1)
        out.push_back(r);
}

// The screen boxes of the goals, widened by the pixel a span may reach past a box and cut to the view.
std::vector<Rect> goal_boxes(const std::vector<br_actor *> &goals)
{
    TrShell *s = TrGetShell();
    std::vector<Rect> out;
    for (br_actor *a : goals) {
        int32_t x = 0, y = 0, w = 0, h = 0;
        if (!Redraw_ScreenBox(a, s->cameras[0], s->view, &x, &y, &w, &h))
            continue;
        Rect r{x - 1, y - 1, x + w + 2, y + h + 2};
        add_in_view(out, r, s->view);
    }
    return out;
}

// The screen boxes the bombs' sparks and their light stay inside, wherever on their circle they are.
void add_spark_boxes(std::vector<Rect> &out)
{
    TrShell *s = TrGetShell();
    const br_vector3 centre{{0.0f, 0.0f, 0.0f}};
    each_bomb([&](br_actor *a) {
        TrGlowSquare sq;
        if (Glow_Project(s->view, a, &centre, s->cameras[0], kSparkReach, &sq)) {
            const int32_t half = sq.size / 2 + 2;
            add_in_view(out, Rect{sq.cx - half, sq.cy - half, sq.cx + half + 1, sq.cy + half + 1}, s->view);
        }
        return true;
    });
}

// A text of the overlay over a goal or a spark: the boxes' frame would wipe it, so a whole frame is
// drawn.
bool text_over(const std::vector<Rect> &boxes)
{
    TrShell *s = TrGetShell();
    const TrControl *ctl = TrControlGet();
    std::vector<Rect> bands;
    if (TrTipShown())
        bands.push_back({0, 0, s->view->width, s->view->height});
    // The status line's text at y 10 and the level title at y 430, each with room for its font.
    if (TrStatusText()[0] != '\0')
        bands.push_back({0, 0, s->view->width, 60});
    if (TrSimGet()->paused && ctl->levelTitle[0] != '\0')
        bands.push_back({0, 400, s->view->width, s->view->height});
    for (const Rect &b : boxes)
        for (const Rect &t : bands)
            if (b.meets(t))
                return true;
    return false;
}

// The goal boxes as each frame of the goals' texture left them over the still picture: once the
// texture has gone round, a turn is a copy of its boxes, not a render. They belong to one still
// picture and one set of boxes (the camera and the field are still while the still picture holds).
struct GoalPictures {
    int32_t frames = -1;  // the still picture's frame count they were drawn over
    const br_pixelmap *view = nullptr;
    std::vector<Rect> boxes;
    std::vector<br_pixelmap *> pics;  // [frame * boxes + box]; null until that frame was drawn
};
GoalPictures g_goalPics;

void goal_pictures_free()
{
    for (br_pixelmap *pm : g_goalPics.pics)
        if (pm != nullptr)
            BrPixelmapFree(pm);
    g_goalPics = GoalPictures{};
}

// The goals' screen boxes: while the still picture holds, nothing moves them (a change of the camera
// or of the field draws a whole frame), so they are worked out once for it.
const std::vector<Rect> &goal_boxes_now(const std::vector<br_actor *> &goals)
{
    const TrShell *s = TrGetShell();
    if (still_valid() && g_goalPics.frames == g_still.frames && g_goalPics.view == s->view)
        return g_goalPics.boxes;
    goal_pictures_free();
    g_goalPics.boxes = goal_boxes(goals);
    if (still_valid()) {
        g_goalPics.frames = g_still.frames;
        g_goalPics.view = s->view;
        g_goalPics.pics.assign(12 * g_goalPics.boxes.size(), nullptr);
    }
    return g_goalPics.boxes;
}

// The kept pictures of the goal boxes at the texture's `frame` over the present still picture, or
// null when none are kept for it.
br_pixelmap **goal_pictures(int32_t frame)
{
    const size_t count = g_goalPics.boxes.size();
    if (!still_valid() || g_goalPics.frames != g_still.frames || frame < 0 || frame >= 12 || count == 0)
        return nullptr;
    return &g_goalPics.pics[size_t(frame) * count];
}

// The goals drawn again over their boxes: the field's in the field's light, the catalogue's in its
// own (the depth test lets a surface be drawn again where it lies; the depth buffer already holds what
// they write).
void render_goals(const std::vector<br_actor *> &goals)
{
    TrShell *s = TrGetShell();
    std::vector<br_actor *> samples;
    BrZbSceneRenderBegin(s->worlds[0], s->cameras[0], s->view, s->depths[0]);
    for (br_actor *a : goals)
        if (tr_in_catalogue(a))
            samples.push_back(a);
        else
            BrZbSceneRenderAdd(a);
    BrZbSceneRenderEnd();
    tr_render_catalogue_parts(samples.data(), int32_t(samples.size()));
}

// The goals' texture turned or a spark moved and nothing else did: the still picture under each box,
// the goals' boxes as the texture's frame shows them (drawn, or copied when that frame was drawn
// before), the sparks over them, the buttons over a box drawn again, the boxes shown. The first
// `goalBoxes` boxes are the goals'. The rest of the picture stays as the last whole frame left it.
void moving_parts_only(const std::vector<br_actor *> &goals, const std::vector<Rect> &boxes, size_t goalBoxes,
                       uint32_t now)
{
    TrShell *s = TrGetShell();
    for (const Rect &r : boxes)
        tr_copy_rect(s->view, r.x0, r.y0, g_still.colour, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    if (!goals.empty()) {
        br_pixelmap **kept = goal_pictures(tr_carousel_step());
        bool drawn = kept != nullptr;
        for (size_t i = 0; i < goalBoxes && drawn; i++)
            drawn = kept[i] != nullptr;
        if (drawn) {
            for (size_t i = 0; i < goalBoxes; i++)
                tr_copy_rect(s->view, boxes[i].x0, boxes[i].y0, kept[i], 0, 0, kept[i]->width, kept[i]->height);
        } else {
            render_goals(goals);
            for (size_t i = 0; kept != nullptr && i < goalBoxes; i++) {
                const Rect &r = boxes[i];
                if (kept[i] == nullptr)
                    kept[i] = BrPixelmapAllocate(s->view->type, r.x1 - r.x0, r.y1 - r.y0, nullptr, 0);
                if (kept[i] != nullptr)
                    tr_copy_rect(kept[i], 0, 0, s->view, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
            }
        }
    }
    tr_bomb_sparks(now);
    for (int32_t i = 0; i < TR_BTN_COUNT; i++) {
        TrButton *b = TrToolbarButton(i);
        if (b == nullptr || !b->shown)
            continue;
        const Rect at{b->x, b->y, b->x + b->w, b->y + b->h};
        for (const Rect &r : boxes)
            if (at.meets(r)) {
                TrButtonDraw(b, s->screenPix);
                break;
            }
    }
    for (const Rect &r : boxes)
        TrDibPresentRect(s->dc, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

}  // namespace

extern "C" {

void TrFrameDirty(void)
{
    g_dirty = true;
}

int32_t TrFrameDue(uint32_t now)
{
    if (g_dirty || TrPaintState() != 1)
        return TR_FRAME_WHOLE;
    const TrSimState *sim = TrSimGet();
    if ((sim->runActive && !sim->paused) || sim->runOver != 0 || sim->debris != nullptr)
        return TR_FRAME_WHOLE;
    const TrControl *ctl = TrControlGet();
    if (ctl->announceStart != 0 || ctl->flyInCountdown > 0 || ctl->startLock)
        return TR_FRAME_WHOLE;
    const TrCopies *c = TrCopiesGet();
    if (c->countdown > 0 || c->editorRefresh)
        return TR_FRAME_WHOLE;
    // The frame rate shown, and frame capture (Ctrl+F12), want every frame.
    if (TrActionFirst() != nullptr || TrFrameRoutinePending() || TrGetModule()->ini.ShowFps ||
        TrGetShell()->capture)
        return TR_FRAME_WHOLE;
    // A status text goes 2200 ms after its hold: one frame then takes it off.
    if (TrStatusText()[0] != '\0' && (int32_t)(now - TrStatusHoldEnd()) > 2200)
        return TR_FRAME_WHOLE;
    if (TrToolbarBusy() || buttons_want_drawing())
        return TR_FRAME_WHOLE;
    // The editor's copies hold the field as a still picture: nothing in it turns.
    if (c->editorValid)
        return TR_FRAME_NONE;
    // The bomb's spark circles: 25 frames a second are enough for it, each of its box alone.
    if (now - g_lastSpark >= 40 && any_bomb_shown())
        return TR_FRAME_GOALS;
    if (goal_frame(now) != g_goalFrame) {
        if (any_goal_shown())
            return TR_FRAME_GOALS;
        g_goalFrame = goal_frame(now);  // none to turn: looked for again at the next turn
    }
    return TR_FRAME_NONE;
}

void TrFramePaced(int32_t due, uint32_t now)
{
    TrShell *s = TrGetShell();
    if (s->view == nullptr || s->worlds[0] == nullptr || TrPaintState() == 0 || due == TR_FRAME_NONE)
        return;
    if (due == TR_FRAME_GOALS) {
        std::vector<br_actor *> goals = goals_shown();
        std::vector<Rect> boxes = goal_boxes_now(goals);
        const size_t goalBoxes = boxes.size();
        add_spark_boxes(boxes);
        // A spark alone leaves the goals as they are, unless its box, put back from the still
        // picture, takes part of one.
        bool goalsToo = goal_frame(now) != g_goalFrame;
        for (size_t i = goalBoxes; i < boxes.size() && !goalsToo; i++)
            for (size_t j = 0; j < goalBoxes && !goalsToo; j++)
                goalsToo = boxes[i].meets(boxes[j]);
        size_t goalsDrawn = goalBoxes;
        if (!goalsToo) {
            goals.clear();
            boxes.erase(boxes.begin(), boxes.begin() + std::ptrdiff_t(goalBoxes));
            goalsDrawn = 0;
        }
        if (still_valid() && !text_over(boxes))
            moving_parts_only(goals, boxes, goalsDrawn, now);
        else
            whole_frame_kept();
    } else {
        TrIdleFrame();
    }
    g_dirty = false;
    g_goalFrame = goal_frame(now);
    g_lastSpark = now;
}

uint32_t TrFrameIdleMs(uint32_t now, uint32_t most)
{
    uint32_t wait = most;
    if (TrStatusText()[0] != '\0') {
        const int32_t left = 2201 - (int32_t)(now - TrStatusHoldEnd());
        wait = std::min(wait, left > 0 ? uint32_t(left) : 0u);
    }
    // The editor's copies show neither sparks nor turns (TrFrameDue draws none): waking for them
    // would wake every millisecond, the spark being always overdue.
    if (TrCopiesGet()->editorValid)
        return std::max(wait, 1u);
    if (any_bomb_shown()) {
        const uint32_t since = now - g_lastSpark;
        wait = std::min(wait, since >= 40 ? 0u : 40 - since);
    }
    if (any_goal_shown())
        wait = std::min(wait, 70 - now % 70);
    return std::max(wait, 1u);
}

void TrFrameStillFree(void)
{
    goal_pictures_free();
    tr_catalogue_depth_free();
    if (g_still.colour != nullptr)
        BrPixelmapFree(g_still.colour);
    g_still = Still{};
}

}  // extern "C"
