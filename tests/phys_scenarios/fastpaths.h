// What the fast paths' tests share: the generated fields they run, the comparison of a run with the
// fast paths on and off, and the fixture with its query checks against the plain walks.
#ifndef TESTS_PHYS_SCENARIOS_FASTPATHS_H
#define TESTS_PHYS_SCENARIOS_FASTPATHS_H

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "busyfield.h"
#include "phpairs.h"
#include "terrow/phys/phrun.h"
#include "terrow/phys/phstep.h"
#include "worldtest.h"

namespace fastpaths {

struct FieldCase {
    const char *name;
    std::function<TrPalya *()> make;
};

// A ball whose element is not marked as a ball: its box moves, so the queries must still find it.
inline TrPalya *with_unmarked_ball()
{
    TrPalya *f = busyfield::mixed(7, 8, 4);
    TrElem *b = busyfield::put(f, 3, 3, 3, TY_G_FEM, 3);
    b->io->flags = (b->io->flags & ~EF_CLASS_MASK) | EF_NOT_BALL;
    return f;
}

inline const std::vector<FieldCase> &field_cases()
{
    static const std::vector<FieldCase> cases = {
        {"busy", [] { return busyfield::busy(12, 30); }},
        {"mixed 1", [] { return busyfield::mixed(1, 10, 15); }},
        {"mixed 2", [] { return busyfield::mixed(2, 10, 15); }},
        {"mixed 3", [] { return busyfield::mixed(3, 7, 30); }},
        {"unmarked ball", with_unmarked_ball},
    };
    return cases;
}

// The first step at which two runs' states part (the shorter run's length where one runs on).
template <class T>
size_t first_parting(const std::vector<T> &a, const std::vector<T> &b)
{
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k])
        k++;
    return k;
}

// Runs `run` (its states, a record a step) with the fast paths on, then off: the two must agree at
// every step. The fast paths are on again after.
template <class Run>
void expect_as_full_walk(Run run, const std::string &what)
{
    Phys_SetFastPaths(true);
    const auto fast = run(true);
    Phys_SetFastPaths(false);
    const auto walk = run(false);
    Phys_SetFastPaths(true);
    const size_t k = first_parting(fast, walk);
    EXPECT_EQ(k, fast.size()) << what << ": parts from the full walk at step " << k;
    EXPECT_EQ(fast.size(), walk.size()) << what;
}

class FastPaths : public wtest::World {
protected:
    void TearDown() override
    {
        Phys_SetFastPaths(true);
        World::TearDown();
    }

    void use(TrPalya *f)
    {
        Palya_Free(field);
        field = f;
    }

    // The balls of a busy field, its world built, in list order.
    std::vector<PhBall *> busy_balls()
    {
        use(busyfield::busy(12, 30));
        Phys_Build(world, field);
        std::vector<PhBall *> balls;
        for (PhBall *b = world.balls; b != nullptr; b = b->nextBall)
            balls.push_back(b);
        return balls;
    }

    // Iron balls on a 3 x 3 floor, one a layer up at each (x, z) given, the world built: probes of a
    // ball's own answers.
    std::vector<PhBall *> probes(std::initializer_list<std::pair<int, int>> at)
    {
        floor(3, 3);
        std::vector<TrElem *> made;
        for (const auto &c : at)
            made.push_back(add(c.first, 1, c.second, TY_G_FEM));
        Phys_Build(world, field);
        std::vector<PhBall *> balls;
        for (TrElem *e : made)
            balls.push_back(obj<PhBall>(e));
        return balls;
    }

    // The zone code of a ball's cell's box, for the place and radius given.
    static PhZoneCode cell_zones(const PhBall &b, const FV3 &p, float r)
    {
        const FV3 lo(static_cast<float>(b.cellX), 0.55f * b.cellY, static_cast<float>(b.cellZ));
        return PhElem_Classify(lo, lo + FV3(1.0f, 0.55f, 1.0f), p, r, nullptr);
    }

    template <class Query>
    static auto both(Query q)
    {
        Phys_SetFastPaths(true);
        auto fast = q();
        Phys_SetFastPaths(false);
        auto walk = q();
        Phys_SetFastPaths(true);
        return std::make_pair(fast, walk);
    }

    // The goals listed near p are in goal-list order and hold every goal whose box widened by 0.1
    // across (x, z) holds p; where the goals' columns say none is near, none is listed.
    bool goals_near_hold_every_goal_in_reach(const FV3 &p)
    {
        PhElem *const *near = nullptr;
        int32_t n = 0;
        if (!Phys_GoalsNear(p, &near, &n))
            return false;
        const PhGoalColumns *columns = Phys_GoalColumns();
        if (columns == nullptr || (columns->NoneNear(p.x, p.z) && n != 0))
            return false;
        int32_t k = 0;
        for (PhGoal *g = world.goals; g != nullptr; g = g->nextGoal) {
            const FV3 &lo = g->boxLow, &hi = g->boxHigh;
            const bool inReach =
                !(p.x < lo.x - 0.1f || p.x > hi.x + 0.1f || p.z < lo.z - 0.1f || p.z > hi.z + 0.1f);
            const bool listed = k < n && near[k] == g;
            if (inReach && !listed)
                return false;
            k += listed;
        }
        return k == n;
    }

    int lastOpens = 0;  // cells the last compare_all found open

    // What the open-ground answer promises, by the full walk: around the cell nothing but pieces one
    // layer down that face straight up (or corners).
    static bool open_by_walk(int32_t x, int32_t gy, int32_t z)
    {
        Phys_SetFastPaths(false);
        const bool fastOff = !Phys_OpenAround(x, gy, z);
        bool open = true;
        for (int32_t dy = -1; dy <= 1; dy++)
            for (int32_t dz = -1; dz <= 1; dz++)
                for (int32_t dx = -1; dx <= 1; dx++) {
                    const PhElem *o = Phys_ObjAtCell(x + dx, gy + dy, z + dz, nullptr);
                    if (o != nullptr)
                        open &= dy == -1 && o->cellY == gy - 1 &&
                                (o->cls == PHC_CORNER || (o->up.x == 0 && o->up.y == 1 && o->up.z == 0));
                }
        Phys_SetFastPaths(true);
        return fastOff && open;
    }

    // What the cells-around answer gives, by the full walk: the cells that hold a piece, and of
    // those one layer down the ones whose piece lies there and is a corner or faces straight up.
    static void around_by_walk(int32_t x, int32_t gy, int32_t z, uint32_t *held, uint32_t *flat)
    {
        Phys_SetFastPaths(false);
        *held = *flat = 0;
        for (int32_t dz = -1, b = 0; dz <= 1; dz++)
            for (int32_t dy = -1; dy <= 1; dy++)
                for (int32_t dx = -1; dx <= 1; dx++, b++) {
                    const PhElem *o = Phys_ObjAtCell(x + dx, gy + dy, z + dz, nullptr);
                    if (o == nullptr)
                        continue;
                    *held |= 1u << b;
                    if (dy == -1 && o->cellY == gy - 1 &&
                        (o->cls == PHC_CORNER || (o->up.x == 0 && o->up.y == 1 && o->up.z == 0)))
                        *flat |= 1u << b;
                }
        Phys_SetFastPaths(true);
    }

    // Every cell and support query in and around the field, and the point queries at the middle and
    // just inside and outside the tolerance of every cell face; counts the points that found a piece.
    int compare_all(const std::string &where, const std::vector<const PhElem *> &excludes)
    {
        const PhWorld &w = world;
        int found = 0, mismatches = 0, opens = 0;
        auto check = [&](bool same, const std::string &what) {
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << where << ": " << what;
        };
        for (const PhElem *ex : excludes)
            for (int32_t gy = -3; gy <= w.sizeY + 1; gy++)
                for (int32_t z = -2; z <= w.sizeZ + 1; z++)
                    for (int32_t x = -2; x <= w.sizeX + 1; x++) {
                        const std::string cell =
                            "cell " + std::to_string(x) + "," + std::to_string(gy) + "," + std::to_string(z);
                        auto o = both([&] { return Phys_ObjAtCell(x, gy, z, ex); });
                        check(o.first == o.second, cell);
                        auto s = both([&] { return Phys_SupportBelow(x, gy, z, ex); });
                        check(s.first == s.second, "support below " + cell);
                        if (ex == nullptr && Phys_OpenAround(x, gy, z)) {
                            check(open_by_walk(x, gy, z), "open around " + cell);
                            opens++;
                        }
                        uint32_t held = 0, flat = 0, walkHeld = 0, walkFlat = 0;
                        if (ex == nullptr && Phys_CellsAround(x, gy, z, &held, &flat)) {
                            around_by_walk(x, gy, z, &walkHeld, &walkFlat);
                            check(held == walkHeld && flat == walkFlat, "cells around " + cell);
                        }
                    }
        const float offsets[] = {-0.0011f, -0.0009f, 0.0009f, 0.0011f, 0.5f};
        const float yOffsets[] = {-0.0011f, -0.0009f, 0.0009f, 0.0011f, 0.275f};
        const PhElem *ex = excludes.back();
        for (int32_t gy = -2; gy <= w.sizeY; gy++)
            for (int32_t z = -1; z <= w.sizeZ; z++)
                for (int32_t x = -1; x <= w.sizeX; x++)
                    for (float oy : yOffsets)
                        for (float oz : offsets)
                            for (float ox : offsets) {
                                const FV3 p(x + ox, 0.55f * gy + oy, z + oz);
                                auto o = both([&] { return Phys_ObjAtPoint(field, p, ex); });
                                check(o.first == o.second, "point " + std::to_string(p.x) + "," +
                                                               std::to_string(p.y) + "," + std::to_string(p.z));
                                found += o.first != nullptr;
                                auto s = both([&] { return Phys_SlopeAtPoint(p); });
                                check(s.first == s.second, "slope at point");
                                if (Phys_NoSlopeNear(p))
                                    check(s.second == nullptr && (o.second == nullptr || o.second->cls != PHC_SLOPE),
                                          "no slope near point");
                                check(goals_near_hold_every_goal_in_reach(p), "goals near point");
                            }
        // The goal columns are the lists' quarter-cell buckets: their edges too.
        const float quarters[] = {-0.0001f, 0.0f, 0.2499f, 0.25f, 0.2501f, 0.7499f, 0.75f, 0.7501f};
        for (int32_t z = -1; z <= w.sizeZ; z++)
            for (int32_t x = -1; x <= w.sizeX; x++)
                for (float oz : quarters)
                    for (float ox : quarters)
                        check(goals_near_hold_every_goal_in_reach(FV3(x + ox, 0.3f, z + oz)), "goals near quarter");
        const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
        for (const FV3 &p : {FV3(nan, 0.1f, 0.5f), FV3(0.5f, nan, 0.5f), FV3(inf, -0.2f, 0.5f),
                             FV3(0.5f, -inf, 0.5f), FV3(3e9f, 0.1f, -3e9f), FV3(-1e6f, 1e6f, 2.5f)}) {
            auto o = both([&] { return Phys_ObjAtPoint(field, p, nullptr); });
            check(o.first == o.second, "far or undefined point");
            auto s = both([&] { return Phys_SlopeAtPoint(p); });
            check(s.first == s.second, "slope at far or undefined point");
        }
        EXPECT_EQ(mismatches, 0) << where;
        lastOpens = opens;
        return found;
    }
};

}  // namespace fastpaths

using namespace fastpaths;

#endif
