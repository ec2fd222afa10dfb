// The game's rule of what may stand on what, and the refusal it gives.
#include "terrow/trmsg.h"
#include "terrow/trplay.h"

namespace {

// Refusal text of the last check. Each Edit_Check* call clears it first, so it stays null after a
// check that returned 1 or after a null element.
const char *g_refusal = nullptr;

// Stores the text and returns false, so a check can refuse and return in one expression.
bool refuse(const char *text)
{
    g_refusal = text;
    return false;
}

// The rule without the free-cell test; `top` is 1 for the game's own check.
bool may_stand_on(const TrElem *target, int32_t type, int32_t direction)
{
    const int32_t t = target->io->type;
    // A carried type below TY_BALL_LIMIT may stand only on a TY_T_INDITO, and every other target
    // gives message 15. The tests below apply only to other carried types.
    if (type < TY_BALL_LIMIT)
        return t == TY_T_INDITO || refuse(TrMessage(15));
    // The EF_BALL flag is tested before the target's type, so nothing but the types handled above
    // goes onto an element carrying that flag.
    if (target->io->flags & EF_BALL)
        return refuse(TrMessage(16));
    if (t == TY_T_INDITO)
        return refuse(TrMessage(17));
    if (t == TY_T_LEJTO || t == TY_T_SZOGES || t == TY_T_CEL)
        return refuse(TrMessage(16));
    // A TY_T_SAROK target takes only another TY_T_SAROK with exactly its direction.
    if (t == TY_T_SAROK && (type != TY_T_SAROK || target->io->direction != direction))
        return refuse(TrMessage(11));
    return true;
}

}  // namespace

extern "C" {

int Edit_CheckTop(const TrElem *target, int32_t carriedType, int32_t carriedDirection)
{
    g_refusal = nullptr;
    if (target == nullptr)
        return 0;
    if (target->io->flags & EF_SAMPLE)
        return refuse("Ez minta");
    // Only this check asks that the cell above be free. Edit_CheckSupport runs the same rule
    // without it.
    if (!Palya_AboveFree(target))
        return refuse(TrMessage(14));
    return may_stand_on(target, carriedType, carriedDirection) ? 1 : 0;
}

int Edit_CheckSupport(const TrElem *below, int32_t carriedType, int32_t carriedDirection)
{
    g_refusal = nullptr;
    if (below == nullptr)
        return 0;
    if (below->io->flags & EF_SAMPLE)
        return refuse("Ez minta");
    return may_stand_on(below, carriedType, carriedDirection) ? 1 : 0;
}

// Lets other code set the text that Edit_Refusal reports, without running a check.
void Edit_SetRefusal(const char *text)
{
    g_refusal = text;
}

const char *Edit_Refusal(void)
{
    return g_refusal;
}

}  // extern "C"
