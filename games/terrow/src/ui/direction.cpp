// The direction mode: four markers round a ball or magnet whose way the player may choose.
#include "terrow/tredit.h"

#include <cmath>

#include <brondel/bractor.h>
#include <brondel/brmatrix.h>

#include "terrow/trlook.h"

#include "ui/editint.h"

namespace tr::edit {

namespace {

br_angle deg(int32_t degrees)
{
    return br_angle(int32_t(std::lround(degrees * 182.0444))); // a whole turn is 65536
}

TrElem *g_markers[4] = {};
br_actor *g_marker_group = nullptr;

}  // namespace

void make_markers()
{
    if (g_marker_group != nullptr)
        return;
    g_marker_group = BrActorAllocate(BR_ACTOR_NONE, nullptr);
    for (int32_t k = 0; k < 4; k++) {
        g_markers[k] = Elem_NewV(0, 0, 0, k, TY_MARKER_ARROW, EF_NOT_BALL, 0);
        if (g_markers[k] == nullptr)
            continue;
        if (play().lookMake != nullptr)
            play().lookMake(g_markers[k]);
        br_actor *a = g_markers[k]->actor;
        if (a != nullptr && g_marker_group != nullptr) {
            BrActorAdd(g_marker_group, a);
            // Each marker stands out from the element towards its direction (0 -z, 1 -x, 2 +z, 3 +x)
            // and points that way, outward: the arrow model is drawn along +z.
            const float off[4][2] = {{0.0f, -0.085f}, {-0.085f, 0.0f}, {0.0f, 0.085f}, {0.085f, 0.0f}};
            a->t.type = BR_TRANSFORM_MATRIX34;
            BrMatrix34RotateY(&a->t.t.mat, deg(90 * k + 180));
            BrMatrix34PostTranslate(&a->t.t.mat, off[k][0], 0.04f, off[k][1]);
        }
    }
}

void free_markers()
{
    for (auto &m : g_markers) {
        if (m == nullptr)
            continue;
        if (m->actor != nullptr && m->actor->parent != nullptr)
            BrActorRemove(m->actor);
        if (play().lookFree != nullptr)
            play().lookFree(m);
        else if (m->actor != nullptr)
            BrActorFree(m->actor);
        m->actor = nullptr;
        Elem_Free(m);
        m = nullptr;
    }
    if (g_marker_group != nullptr) {
        if (g_marker_group->parent != nullptr)
            BrActorRemove(g_marker_group);
        BrActorFree(g_marker_group);
    }
    g_marker_group = nullptr;
}

int32_t ball_class(const TrElem *e)
{
    if (!fixed(e))
        return 0;
    return (e->io->flags & EF_DIR_LOCKED) ? 2 : 1;
}

void dir_click(TrElem *clicked)
{
    TrElem *e = g.dirElem;
    if (clicked != nullptr && clicked->io->type == TY_MARKER_ARROW && e != nullptr) {
        int32_t key = clicked->io->direction & 3;
        if (!game() && e->io->type == TY_T_MAGNES)
            key = (key + 2) % 4;
        e->io->direction = key;
        Field_MarkChanged(Palya_Current());
        Palya_Place(e, 1);
    }
    Dir_End(e);
}

}  // namespace tr::edit

using namespace tr::edit;

extern "C" {

void Dir_Begin(TrElem *e)
{
    if (e == nullptr)
        return;
    if (e->markerActor != nullptr && e->markerActor->parent != nullptr)
        BrActorRemove(e->markerActor);
    make_markers();
    const int32_t cls = ball_class(e);
    for (TrElem *m : g_markers)
        if (m != nullptr) {
            m->io->variant = cls;
            refresh(m);
        }
    if (g_marker_group != nullptr && e->actor != nullptr) {
        if (g_marker_group->parent != nullptr)
            BrActorRemove(g_marker_group);
        BrActorAdd(e->actor, g_marker_group);
        g_marker_group->t.type = BR_TRANSFORM_MATRIX34;
        const int32_t key = e->io->direction >= 0 && e->io->direction < 4 ? e->io->direction : 0;
        BrMatrix34RotateY(&g_marker_group->t.t.mat, deg(-90 * key));
    }
    g.dirMode = 1;
    int32_t mx = 0, my = 0;
    if (g_hooks.mouse != nullptr)
        g_hooks.mouse(&mx, &my);
    else
        mx = g.mouseX, my = g.mouseY;
    g.dirX = mx;
    g.dirY = my;
    g.dirElem = e;
    g.dirRadius = kDirRadius;
}

void Dir_End(TrElem *e)
{
    sound(TR_SND_DIRECTION);
    if (g_marker_group != nullptr && g_marker_group->parent != nullptr)
        BrActorRemove(g_marker_group);
    if (e != nullptr) {
        if (play().markerModel != nullptr)
            play().markerModel(e, e->io->direction != TR_DIR_UNSET);
        if (e->markerActor != nullptr && e->markerActor->parent == nullptr && e->actor != nullptr)
            BrActorAdd(e->actor, e->markerActor);
    }
    g.dirMode = 0;
    g.dirElem = nullptr;
}

void Dir_Switch(TrElem *e)
{
    if (g.dirMode)
        Dir_End(g.dirElem);
    Dir_Begin(e);
}

void Dir_BeginForHoverMagnet(void)
{
    // The editor's own key: the game's magnets stay as the field fixed them.
    if (TrPlayModeGet()->game)
        return;
    if (g.hover != nullptr && g.hover->io->type == TY_T_MAGNES && !is_sample(g.hover))
        Dir_Switch(g.hover);
}

// Test seams: the direction choice's ball and state, read by the tests.
TrElem *Dir_Current(void)
{
    return g.dirElem;
}

// Test seam: whether the direction choice is open.
int32_t Dir_Active(void)
{
    return g.dirMode;
}

void Dir_LeaveByDistance(int32_t x, int32_t y)
{
    if (!g.dirMode)
        return;
    if (std::hypot(double(x - g.dirX), double(y - g.dirY)) > g.dirRadius)
        Dir_End(g.dirElem);
}

// Test seam: a direction marker, for the tests' click points.
TrElem *Dir_Marker(int32_t key)
{
    make_markers();
    return key >= 0 && key < 4 ? g_markers[key] : nullptr;
}

}  // extern "C"
