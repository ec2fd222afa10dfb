// Goal entry: the awake balls a goal takes, most passed over from the goal columns' flags.
#include <math.h>
#include <string.h>
#include <emmintrin.h>

#include <vector>

#include "phpass.h"

using namespace phys_detail;

namespace {

// Lying still and quiet, and no other ball has touched it in this step.
bool idle(const PhBall &b)
{
    return b.quiet && b.velocity.x == 0 && b.velocity.y == 0 && b.velocity.z == 0 && b.position.x == b.stillAt.x &&
           b.position.y == b.stillAt.y && b.position.z == b.stillAt.z;
}

// The goal columns' flags as enter_goals reads them: NoneNear with the table at hand, for a table
// within 2^24 of 0 (as any field's). At or above 0 the floor of x * 4 (exact) is its whole part,
// and from 2^24 on (2^31 and more truncate to INT32_MIN here) the column lies beyond the table.
struct GoalFlags {
    const PhGoalColumns *columns = nullptr;
    const uint8_t *flags = nullptr;
    uint32_t lo0 = 0, lo1 = 0, n0 = 0, n1 = 0;
    size_t row = 0;  // n0, as the index's multiplier

    explicit GoalFlags(const PhGoalColumns *c) : columns(c)
    {
        const int32_t k = 1 << 24;
        if (c != nullptr && c->lo[0] >= -k && c->lo[1] >= -k && c->n[0] >= 0 && c->n[1] >= 0 && c->lo[0] <= k - c->n[0] &&
            c->lo[1] <= k - c->n[1])
            lo0 = uint32_t(c->lo[0]), lo1 = uint32_t(c->lo[1]), n0 = uint32_t(c->n[0]), n1 = uint32_t(c->n[1]), row = n0,
            flags = c->any.data();
    }
    // Both signs clear (x and z at or above 0 but for -0, or a NaN of clear sign) first: whole
    // parts within the table read its flag; beyond it, at or above 0 there is none near; the rest
    // (below 0, -0, not a number) as NoneNear says.
    bool NoneNear(float x, float z) const
    {
        uint32_t bx, bz;
        memcpy(&bx, &x, sizeof bx);
        memcpy(&bz, &z, sizeof bz);
        if (((bx | bz) >> 31) == 0 && flags != nullptr) {
            const uint32_t ux = uint32_t(_mm_cvttss_si32(_mm_set_ss(x * 4))) - lo0, uz = uint32_t(_mm_cvttss_si32(_mm_set_ss(z * 4))) - lo1;
            if (ux < n0 && uz < n1)
                return flags[size_t(uz) * row + ux] == 0;
            if (x >= 0 && z >= 0)
                return true;
        }
        return slow_none_near(*columns, x, z);
    }
    __attribute__((noinline)) static bool slow_none_near(const PhGoalColumns &c, float x, float z) { return c.NoneNear(x, z); }
};

// The first ball from `it` on that the columns do not keep from every goal: a walk of its own, so
// that the table's bounds stay in registers.
PhBall *const *past_goal_free(PhBall *const *it, PhBall *const *end, const GoalFlags &g)
{
    if (g.columns == nullptr)
        return it;
    const GoalFlags f = g;
    while (it != end && f.NoneNear((*it)->position.x, (*it)->position.z))
        ++it;
    return it;
}

}  // namespace

namespace phys_detail {

// Goal entry. A quiet ball still where the last count found it lies where the last test refused
// it, with the same pieces (one a caller moved since is tested again).
__attribute__((noinline)) void enter_goals(PhWorld &w)
{
    // Most balls are in a bucket of the lists with no goal: the lists are not asked for them, and
    // the rest of the ball is not read (the columns' flags are few and stay at hand). A ball keeps
    // the lists' bucket where they had none for it, and is not asked again while it stays there with
    // the same pieces.
    const PhGoalColumns *columns = Phys_GoalColumns();
    GoalFlags goalFlags(columns);
    auto take = [&] { goalFlags = GoalFlags(columns); };
    const std::vector<PhBall *> &awake = scratch(w).awake.balls;
    PhBall *const *const end = awake.data() + awake.size();
    for (PhBall *const *it = awake.data(); (it = past_goal_free(it, end, goalFlags)) != end; ++it) {
        PhBall *const b = *it;
        const float x = b->position.x, z = b->position.z;
        if (idle(*b))
            continue;
        if (columns != nullptr) {
            const float *f = b->goalFree;
            if (b->goalFreeGeneration == w.piecesGeneration && x >= f[0] && x < f[1] && z >= f[2] && z < f[3])
                continue;
        }
        auto enter = [b, &columns, &take](PhGoal *g) {
            if (b->finishCode == 0 && !b->sinking && PhGoal_Accepts(*g, *b)) {
                PhBall_EnterGoal(*b, g);
                PhElem_Finish(b, FIN_ACTIVE, EF_ENTERED);
                columns = Phys_GoalColumns();  // as the lists would be asked next
                take();
            }
        };
        PhElem *const *near = nullptr;
        int32_t n = 0;
        if (Phys_GoalsNear(b->position, &near, &n)) {
            if (n == 0 && columns != nullptr && fabsf(x) < 1e6f && fabsf(z) < 1e6f) {
                // The lists' bucket, a quarter cell: x * 4 and its floor are exact, and so the bounds.
                const float kx = phys_detail::floor_of(x * 4), kz = phys_detail::floor_of(z * 4);
                b->goalFree[0] = kx / 4, b->goalFree[1] = (kx + 1) / 4, b->goalFree[2] = kz / 4, b->goalFree[3] = (kz + 1) / 4;
                b->goalFreeGeneration = w.piecesGeneration;
            }
            for (int32_t k = 0; k < n; k++)  // the goals farther away would not take it
                enter(static_cast<PhGoal *>(near[k]));
        } else {
            for (PhGoal *g = w.goals; g != nullptr; g = g->nextGoal)
                enter(g);
        }
    }
}

}  // namespace phys_detail
