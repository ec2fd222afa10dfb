// The hand: the catalogue piece carried, its model standing where it would go or its cursor, and
// giving it back.
#include "terrow/tredit.h"

#include <brondel/bractor.h>

#include "terrow/trlook.h"
#include "terrow/trpick.h"
#include "terrow/trshell.h"

#include "ui/editint.h"

namespace tr::edit {

void hide_hand_model(bool hidden)
{
    // The flag is kept even with no model, since Edit_HandModelShown and Edit_HandFollow read it.
    g.handHidden = hidden ? 1 : 0;
    if (g.handElem != nullptr && g.handElem->actor != nullptr)
        g.handElem->actor->render_style = hidden ? BR_RSTYLE_NONE : BR_RSTYLE_DEFAULT;
}

// The hand model stands on the neighbour cell of the target's side.
void move_hand(const TrElem *target, int32_t side)
{
    // Nothing moves while a rehover runs or when the neighbour cell is taken; the model then stays
    // where it last stood.
    if (g.handElem == nullptr || g.reHover || !Palya_CellFree(target, side))
        return;
    int32_t dx, dy, dz;
    Palya_SideOffset(side, &dx, &dy, &dz);
    g.handElem->io->x = target->io->x + dx;
    g.handElem->io->y = target->io->y + dy;
    g.handElem->io->z = target->io->z + dz;
    if (g.handElem->actor != nullptr) {
        TrPalya *f = Palya_Current();
        // The model is moved under the current field's opaque parent when it hangs elsewhere, and
        // is removed from the old parent first.
        if (f != nullptr && f->opaqueParent != nullptr && g.handElem->actor->parent != f->opaqueParent) {
            if (g.handElem->actor->parent != nullptr)
                BrActorRemove(g.handElem->actor);
            BrActorAdd(f->opaqueParent, g.handElem->actor);
        }
    }
    Palya_Place(g.handElem, 1);
}

TrElem *catalogue_item(const TrElem *e)
{
    // A TY_T_MAGNES is always looked up with direction 0, and any other direction outside 0 to 3,
    // such as 5, is looked up as 0.
    const int32_t dir = e->io->type == TY_T_MAGNES ? 0 : e->io->direction;
    return TrCatalogueFind(e->io->type, dir < 0 || dir > 3 ? 0 : dir);
}

}  // namespace tr::edit

using namespace tr::edit;

extern "C" {

int32_t Edit_CursorFor(int32_t type)
{
    switch (type) {
    case TY_G_FEM: return 2;
    case TY_G_GUMI: return 7;
    case TY_G_BOMBA: return 8;
    case TY_G_UVEG: return 9;
    case TY_T_LEJTO: return 5;
    case TY_T_SAROK: return 6;
    case TY_T_MAGNES: return 10;
    case TY_T_SZOGES: return 12;
    case TY_T_CEL: return 3;
    case TY_T_INDITO: return 11;
    // Types without a code of their own share the default cursor.
    default: return 4;
    }
}

void Edit_SetHandCursor(int32_t direction)
{
    // A negative direction reuses the last one given, as Edit_ShowHandCursor does with -1.
    if (direction < 0)
        direction = g.cursorDirection;
    g.cursorDirection = direction;
    if (g.hand == nullptr) {
        cursor(0, 0);
        return;
    }
    cursor(Edit_CursorFor(g.hand->io->type), direction);
}

void Edit_TakeInHand(TrElem *item, int32_t fromField)
{
    if (item == nullptr)
        return;
    // A piece already carried is released first with restock 1, so no supply count comes back for
    // it.
    if (g.hand != nullptr)
        Edit_ReleaseHand(1);
    sound(TR_SND_HAND);
    g.hand = item;
    g.lastDirection = item->io->direction;
    // A variant of 2 is made as 0 for the hand's model.
    const int32_t variant = item->io->variant == 2 ? 0 : item->io->variant;
    g.handElem = Elem_NewV(0, 0, 0, item->io->direction, item->io->type, Elem_ClassOf(item->io->type), variant);
    if (g.handElem != nullptr && play().lookMake != nullptr)
        play().lookMake(g.handElem);
    Edit_SetHandCursor(item->io->direction);
    // The hand starts as a cursor with its model hidden; Edit_Hover shows the model where the
    // piece may go.
    hide_hand_model(true);
    br_actor *a = g.handElem != nullptr ? g.handElem->actor : nullptr;
    if (a != nullptr && item->actor != nullptr && item->actor->parent != nullptr) {
        // From where the item stands: its transform, carried to the world root, half as deep, smaller.
        BrActorAdd(item->actor->parent, a);
        a->t = item->actor->t;
        br_actor *root = item->actor->parent;
        while (root->parent != nullptr)
            root = root->parent;
        BrActorRelink(root, a);
        a->t.t.mat.m[3][2] *= 0.5f;
        BrMatrix34PreScale(&a->t.t.mat, 0.4f, 0.4f, 0.4f);
    }
    // Only a piece from a sample (fromField 0) uses a supply count; one lifted from the field does
    // not.
    if (!fromField)
        Supply_Take(item->io->type, item->io->direction);
    // This arms the drag test in Edit_LeftRelease and clears freshBall, which callers set
    // afterwards when they want it.
    g.dragArmed = 1;
    g.freshBall = 0;
}

void Edit_ReleaseHand(int32_t restock)
{
    sound(TR_SND_HAND);
    if (g.handElem != nullptr) {
        // The model is hidden and detached from its parent before it is freed.
        if (g.handElem->actor != nullptr) {
            g.handElem->actor->render_style = BR_RSTYLE_NONE;
            if (g.handElem->actor->parent != nullptr)
                BrActorRemove(g.handElem->actor);
        }
        if (play().lookFree != nullptr)
            play().lookFree(g.handElem);
        else if (g.handElem->actor != nullptr)
            BrActorFree(g.handElem->actor);
        // The actor pointers are cleared once the actors are gone, so the element is freed with
        // none attached.
        g.handElem->actor = nullptr;
        g.handElem->markerActor = nullptr;
        Elem_Free(g.handElem);
        g.handElem = nullptr;
    }
    cursor(0, 0);
    // restock 0 gives the carried type and direction back to the supply; restock 1 gives nothing
    // back.
    if (g.hand != nullptr && !restock)
        Supply_Add(g.hand->io->type, g.hand->io->direction);
    g.hand = nullptr;
    g.handHidden = 0;
}

void Edit_DropHandOnToolChange(void)
{
    // Tools numbered 2 and above cannot carry a piece, so changing to one drops it without giving
    // a count back.
    if (current_tool() >= 2 && g.hand != nullptr)
        Edit_ReleaseHand(1);
}

// Test seams: the hand, its element and its model, read by the tests.
TrElem *Edit_Hand(void)
{
    return g.hand;
}

TrElem *Edit_HandElem(void)
{
    return g.handElem;
}

int32_t Edit_HandModelShown(void)
{
    // True only when a model exists and is not hidden behind the cursor.
    return g.handElem != nullptr && !g.handHidden ? 1 : 0;
}

void Edit_ShowHandModel(void)
{
    // The cursor is cleared so that model and cursor are not shown together.
    cursor(0, 0);
    hide_hand_model(false);
}

void Edit_ShowHandCursor(void)
{
    Edit_SetHandCursor(-1);
    hide_hand_model(true);
}

void Edit_HandFollow(int32_t x, int32_t y)
{
    // The model follows the pointer only in cursor mode, placed at the point 10 pixels above it.
    // The hook, when set, does the placing instead of the first camera.
    if (g.handElem == nullptr || g.handElem->actor == nullptr || !g.handHidden)
        return;
    if (g_hooks.follow != nullptr) {
        g_hooks.follow(g.handElem->actor, x, y - 10);
        return;
    }
    TrShell *s = TrGetShell();
    if (s->cameras[0] != nullptr && s->view != nullptr) {
        float p[3];
        View_PointUnderCursor(s->cameras[0], s->view, p, x, y - 10);
        g.handElem->actor->t.t.mat.m[3][0] = p[0];
        g.handElem->actor->t.t.mat.m[3][1] = p[1];
        g.handElem->actor->t.t.mat.m[3][2] = p[2];
    }
}

}  // extern "C"
