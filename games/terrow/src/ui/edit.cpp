// The mouse work on the field: the state the editor's sources share, the screen's hooks, the small
// helpers over them, and the reset that ends it all.
#include "terrow/tredit.h"

#include <brondel/bractor.h>

#include "terrow/trlook.h"
#include "terrow/trpick.h"
#include "terrow/trshell.h"
#include "terrow/trtoolbar.h"

#include "ui/editint.h"

namespace tr::edit {

// Overrides set by Edit_SetHooks; each null member falls back to the default used by the helpers
// below.
TrEditHooks g_hooks{};
EditState g;

// An empty hook set stands in when none is registered, so callers need only test each member for
// null.
const TrPlayHooks &play()
{
    static const TrPlayHooks none{};
    const TrPlayHooks *h = TrPlayHooksGet();
    return h != nullptr ? *h : none;
}

void sound(int id)
{
    if (play().sound != nullptr)
        play().sound(id);
}

void status(const char *text)
{
    // A null text is passed on as an empty string.
    if (play().status != nullptr)
        play().status(text != nullptr ? text : "", 0);
}

void refresh(TrElem *e)
{
    if (e != nullptr && play().lookRefresh != nullptr)
        play().lookRefresh(e);
}

void tooltip(const char *text, int32_t x, int32_t y)
{
    if (g_hooks.tooltip != nullptr)
        g_hooks.tooltip(text, x, y);
}

void cursor(int32_t code, int32_t direction)
{
    if (g_hooks.cursor != nullptr)
        g_hooks.cursor(code, direction);
    else
        TrSetCursor(code, direction);
}

bool game()
{
    return TrPlayModeGet()->game != 0;
}

bool editing_allowed()
{
    return !TrSimGet()->runActive;
}

bool is_sample(const TrElem *e)
{
    return e != nullptr && (e->io->flags & EF_SAMPLE) != 0;
}

bool is_ball_type(int32_t type)
{
    return type >= 0 && type < TY_BALL_LIMIT;
}

// e must not be null, since it is dereferenced unchecked.
bool fixed(const TrElem *e)
{
    return (e->io->flags & EF_LEVEL_PART) != 0;
}

bool in_field(const TrElem *e)
{
    const TrPalya *f = Palya_Current();
    return f != nullptr && e != nullptr && Palya_IndexOf(f, e) >= 0;
}

TrElem *below(const TrElem *e)
{
    // The cell one step lower in y, at the same x and z, in the current field; e must not be null.
    return Palya_FindCell(Palya_Current(), e->io->x, e->io->y - 1, e->io->z);
}

int32_t current_tool()
{
    return g_hooks.tool != nullptr ? g_hooks.tool() : TrToolCurrent();
}

// With no hit the actor is null and the face -1; a hit actor without an element gives null.
TrElem *default_pick(int32_t x, int32_t y, br_actor **actor, int32_t *face)
{
    TrPickResult *r = Pick_Record(x, y);
    *actor = r != nullptr ? r->actor : nullptr;
    *face = r != nullptr ? r->face : -1;
    return *actor != nullptr ? Look_ElemOfActor(*actor) : nullptr;
}

// A pick that never sees the hand model: its actor type is none for the pick and put back after.
TrElem *pick(int32_t x, int32_t y, br_actor **actor, int32_t *face)
{
    br_actor *hand = g.handElem != nullptr ? g.handElem->actor : nullptr;
    const uint8_t type = hand != nullptr ? hand->type : 0;
    if (hand != nullptr)
        hand->type = BR_ACTOR_NONE;
    br_actor *a = nullptr;
    int32_t f = -1;
    TrElem *e = (g_hooks.pick != nullptr ? g_hooks.pick : default_pick)(x, y, &a, &f);
    // The type is put back before the results are written out, whichever pick ran.
    if (hand != nullptr)
        hand->type = type;
    if (actor != nullptr)
        *actor = a;
    if (face != nullptr)
        *face = f;
    return e;
}

bool is_cube(const TrElem *e)
{
    if (g_hooks.isCube != nullptr)
        return g_hooks.isCube(e) != 0;
    // Without an isCube hook, an element is a cube when its actor's model is the one Model_Get
    // returns for kocka.mod.
    return e->actor != nullptr && e->actor->model != nullptr && e->actor->model == Model_Get("kocka.mod", 0);
}

void restore_look(TrElem *e)
{
    if (e == nullptr)
        return;
    // The selected flag is always cleared, but the look is refreshed only for an actor with a
    // material that is a sample, above level 0 or in the current field.
    e->io->flags &= ~EF_SELECTED;
    if (e->actor != nullptr && e->actor->material != nullptr && (is_sample(e) || e->io->y > 0 || in_field(e)))
        refresh(e);
}

bool near_element(int32_t x, int32_t y)
{
    // Probes 7 pixels out in four directions but not the point itself: from (100, 50) it picks
    // (93, 50), (107, 50), (100, 43) and (100, 57).
    const int32_t pts[4][2] = {{x - 7, y}, {x + 7, y}, {x, y - 7}, {x, y + 7}};
    for (const auto &p : pts)
        if (pick(p[0], p[1], nullptr, nullptr) != nullptr)
            return true;
    return false;
}

}  // namespace tr::edit

using namespace tr::edit;

extern "C" {

void Edit_SetHooks(const TrEditHooks *hooks)
{
    // The hooks are copied; a null pointer resets them all to the defaults.
    g_hooks = hooks != nullptr ? *hooks : TrEditHooks{};
}

void Edit_Reset(void)
{
    // The direction mode ends first, since Dir_End reads g and detaches the marker group that
    // free_markers later frees.
    if (g.dirMode)
        Dir_End(g.dirElem);
    // A piece carried in the game came from the supply and goes back to it.
    if (g.hand != nullptr || g.handElem != nullptr)
        Edit_ReleaseHand(game() ? 0 : 1);
    free_markers();
    // g is cleared last, after every step that reads it.
    g = EditState{};
}

}  // extern "C"
