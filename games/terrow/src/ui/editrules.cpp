// The editor's side rule and the pieces' classes: where a carried piece may go on a block, placing
// it on top or at a side, fixed and supplied pieces, a start ball's turn.
#include "terrow/tredit.h"

#include "terrow/trmsg.h"

#include "ui/editint.h"

namespace tr::edit {

constexpr int32_t kFaceSide[12] = {4, 4, 3, 3, 1, 1, 2, 2, 0, 0, 5, 5};
constexpr int32_t kSupplyMax = 9;

}  // namespace tr::edit

using namespace tr::edit;

extern "C" {

int32_t Edit_FaceSide(int32_t face)
{
    // Faces outside 0 to 11, including the -1 of a missed pick, give side 4.
    return face >= 0 && face < 12 ? kFaceSide[face] : 4;
}

int32_t Edit_ChooseSide(const TrElem *target, int32_t carriedType, int32_t x, int32_t y)
{
    // Balls and non-cube targets always take side 4. A cube takes the side of the face picked
    // under the point, again falling back to 4.
    if (is_ball_type(carriedType) || target == nullptr || !is_cube(target))
        return 4;
    const int32_t face = Edit_PickFace(x, y);
    return face < 0 ? 4 : Edit_FaceSide(face);
}

int Edit_CheckSide(const TrElem *target, int32_t carriedType, int32_t side)
{
    // The refusal is cleared first, so after a call it holds a reason only when the answer is 0.
    Edit_SetRefusal(nullptr);
    if (target == nullptr)
        return 0;
    if (is_sample(target)) {
        Edit_SetRefusal("Ez minta");
        return 0;
    }
    if (!Palya_CellFree(target, side)) {
        Edit_SetRefusal(TrMessage(14));
        return 0;
    }
    // A ball may stand only on a TY_T_INDITO with two free cells above it, and nothing may be put
    // against a ball.
    if (is_ball_type(carriedType)) {
        if (target->io->type == TY_T_INDITO && Palya_TwoAboveFree(target))
            return 1;
        Edit_SetRefusal(TrMessage(15));
        return 0;
    }
    if (target->io->flags & EF_BALL) {
        Edit_SetRefusal(TrMessage(16));
        return 0;
    }
    return 1;
}

TrElem *Edit_PlaceOnTop(TrElem *target, int32_t direction, int32_t type)
{
    if (!Edit_CheckTop(target, type, direction)) {
        status(Edit_Refusal());
        return nullptr;
    }
    // Pieces of these four types are added with variant 1 and any other type with 0. The new piece
    // goes one cell above the target.
    const int32_t variant = type == TY_T_LEJTO || type == TY_T_SAROK || type == TY_T_SIMA || type == TY_T_INDITO ? 1 : 0;
    TrElem *e = Palya_Add(target->io->x, target->io->y + 1, target->io->z, direction, type, 0, variant);
    refresh(e);
    return e;
}

TrElem *Edit_PlaceAtSide(TrElem *target, int32_t direction, int32_t type, int32_t x, int32_t y)
{
    const int32_t side = Edit_ChooseSide(target, type, x, y);
    if (!Edit_CheckSide(target, type, side)) {
        status(Edit_Refusal());
        return nullptr;
    }
    int32_t dx, dy, dz;
    Palya_SideOffset(side, &dx, &dy, &dz);
    // At a side the variant passed is 0; Edit_EditorClick sets the carried variant afterwards.
    return Palya_Add(target->io->x + dx, target->io->y + dy, target->io->z + dz, direction, type, 1, 0);
}

void Edit_MakeFixed(TrElem *e)
{
    // An already fixed piece is left as it is, so its supply count is never taken twice.
    if (e == nullptr || fixed(e))
        return;
    e->io->flags |= EF_LEVEL_PART;
    // Balls keep their variant; other pieces take variant 0 and are redrawn.
    if (!(e->io->flags & EF_BALL)) {
        e->io->variant = 0;
        refresh(e);
    }
    Supply_Take(e->io->type, e->io->direction);
}

void Edit_MakeSupplied(TrElem *e)
{
    if (e == nullptr || !fixed(e))
        return;
    const int32_t t = e->io->type;
    // These three types never become supplied, nor does a piece without a supporting piece below
    // it.
    if (t == TY_T_MAGNES || t == TY_T_SZOGES || t == TY_T_CEL)
        return;
    TrElem *under = below(e);
    if (under == nullptr || !Edit_CheckSupport(under, t, e->io->direction))
        return;
    // The counter's index is guarded: a piece whose direction or type has no counter stays fixed.
    if (Supply_Index(t, e->io->direction) < 0 || Supply_Get(t, e->io->direction) >= kSupplyMax)
        return;
    // With kSupplyMax 9, a counter already at 9 leaves the piece fixed. At 8 the piece becomes
    // supplied and the counter reaches 9.
    e->io->flags &= ~EF_LEVEL_PART;
    if (!(e->io->flags & EF_BALL)) {
        e->io->variant = 1;
        refresh(e);
    }
    Supply_Add(t, e->io->direction);
}

void Edit_FixIfUnsupported(TrElem *under, TrElem *top)
{
    if (top == nullptr)
        return;
    // The top piece is fixed when nothing is under it, or when what is under it does not support
    // its type and direction.
    if (under == nullptr || !Edit_CheckSupport(under, top->io->type, top->io->direction))
        Edit_MakeFixed(top);
}

void Edit_ClearStartBall(TrElem *e)
{
    if (e == nullptr || e->io->type != TY_T_INDITO)
        return;
    TrElem *ball = Palya_Above(e);
    if (ball == nullptr || !(ball->io->flags & EF_BALL))
        return;
    if (g.hover == ball)
        g.hover = nullptr;
    if (g.dirElem == ball)
        Dir_End(ball);
    // The ball is made fixed before removal, so a supplied ball's count goes with it.
    Edit_MakeFixed(ball);
    Palya_Remove(ball);
}

void Edit_CycleBall(TrElem *ball)
{
    if (ball == nullptr)
        return;
    // Each call moves a ball one step: supplied to fixed, then fixed to fixed and
    // direction-locked. The next step unlocks it and makes it supplied again when
    // Edit_MakeSupplied allows; otherwise it stays fixed and unlocked.
    if (!fixed(ball)) {
        Edit_MakeFixed(ball);
    } else if (!(ball->io->flags & EF_DIR_LOCKED)) {
        ball->io->flags |= EF_DIR_LOCKED;
    } else {
        ball->io->flags &= ~EF_DIR_LOCKED;
        Edit_MakeSupplied(ball);
    }
    Field_MarkChanged(Palya_Current());
    refresh(ball);
}

void Edit_ToggleSupplied(TrElem *tile)
{
    if (tile == nullptr)
        return;
    // Non-balls swap between fixed and supplied on each call, within Edit_MakeSupplied's limits.
    if (!fixed(tile))
        Edit_MakeFixed(tile);
    else
        Edit_MakeSupplied(tile);
}

}  // extern "C"
