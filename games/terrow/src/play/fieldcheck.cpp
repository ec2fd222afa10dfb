// The rules every field the program ships keeps, checked when the fields are made.
#include <stdio.h>

#include <set>
#include <tuple>

#include "terrow/trplay.h"

namespace {

// Searches the field's elements one by one for the element in the cell. There is no bounds check:
// a cell outside the field simply finds nothing.
const TrElem *at(const TrPalya *f, int32_t x, int32_t y, int32_t z)
{
    for (int32_t i = 0; i < f->count; i++) {
        const EIo *io = f->elements[i]->io;
        if (io->x == x && io->y == y && io->z == z)
            return f->elements[i];
    }
    return nullptr;
}

}  // namespace

// Returns 1 when the field keeps every rule. Otherwise it returns 0 and writes into why the first
// broken rule, with its cell when there is one, cut to size by snprintf. Elements are checked in
// field order, and the goal and ball rules are checked last.
extern "C" int TrFieldCheck(const TrPalya *field, char *why, size_t size)
{
    auto fail = [&](const EIo *io, const char *what) {
        if (io != nullptr)
            snprintf(why, size, "%s at (%d, %d, %d)", what, int(io->x), int(io->y), int(io->z));
        else
            snprintf(why, size, "%s", what);
        return 0;
    };
    if (field == nullptr)
        return fail(nullptr, "no field");
    // Holds every cell seen so far; a failed insert means a second element in the same cell.
    std::set<std::tuple<int32_t, int32_t, int32_t>> cells;
    bool goal = false, ball = false;
    for (int32_t i = 0; i < field->count; i++) {
        const TrElem *e = field->elements[i];
        const EIo *io = e->io;
        if (!cells.insert({io->x, io->y, io->z}).second)
            return fail(io, "two elements in one cell");
        goal |= io->type == TY_T_CEL;
        if (io->flags & EF_BALL) {
            ball = true;
            // A ball must have a direction from 0 to 3.
            if (io->direction < 0 || io->direction > 3)
                return fail(io, "a ball without a direction");
        }
        // The editor never hands these out: a player could not take them from the supply.
        const bool alwaysFixed = io->type == TY_T_MAGNES || io->type == TY_T_SZOGES || io->type == TY_T_CEL;
        if (alwaysFixed && !(io->flags & EF_LEVEL_PART))
            return fail(io, "a supplied piece of a kind that is always fixed");
        // A piece above the floor may not stand on a ball. A supplied piece there must also pass
        // Edit_CheckSupport for whatever is below it, which may be no element at all.
        if (io->y > 0) {
            const TrElem *below = at(field, io->x, io->y - 1, io->z);
            if (below != nullptr && (below->io->flags & EF_BALL))
                return fail(io, "a piece on a ball");
            if (!(io->flags & EF_LEVEL_PART) && !Edit_CheckSupport(below, io->type, io->direction))
                return fail(io, "a supplied piece not allowed where it stands");
        } else if (!(io->flags & EF_LEVEL_PART)) {
            return fail(io, "a supplied piece on the floor layer");
        }
    }
    // A missing goal is reported before a missing ball.
    if (!goal)
        return fail(nullptr, "no goal");
    if (!ball)
        return fail(nullptr, "no ball");
    return 1;
}
