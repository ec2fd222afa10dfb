// The fast paths' pair buckets against fresh builds (the kept neighbours, balls leaving, lists not
// current, oddly shaped fields, every touching pair listed), the sure boxes against the full walk,
// a ball swapped between steps and the level roll's step against the full step.
#include "fastpaths.h"

namespace {

// What each ball keeps from its last bucket walk against a fresh walk, while balls jump next to
// others, across the field, a hair along, off the buckets and back, and the buckets are built anew;
// and a ball the buckets find touching no other (which the pair loops pass over) is apart from
// every other by the pair loops' own test. The balls found within a bound of each place (from the
// keys of the last sweep and the moves since) hold, ascending, every place within it.
TEST_F(FastPaths, KeptNeighboursAreThoseAFreshWalkFinds)
{
    std::vector<PhBall *> balls = busy_balls();
    PhPairGrid grid;
    grid.Build(&balls);
    ASSERT_TRUE(grid.Flat());
    const int32_t n = grid.Count();
    busyfield::Rng rng(7);
    auto offset = [&rng] { return static_cast<float>(rng.below(201) - 100) / 100.0f; };
    int64_t lone = 0;
    // Each ball's kept neighbours against its own search and that of lists built from nothing,
    // and one found lone apart from every ball by the pair loops' own test.
    auto check = [&](const std::string &where) {
        PhPairGrid anew;
        anew.Build(&balls);
        for (int32_t a = 0; a < n; a++) {
            std::vector<int32_t> kept;
            grid.ForNear(a, [&kept](int32_t j) { kept.push_back(j); });
            std::sort(kept.begin(), kept.end());
            const PhPairGrid::List fresh = grid.Near(a, -1), built = anew.Near(a, -1);
            ASSERT_EQ(kept, std::vector<int32_t>(fresh.begin(), fresh.end())) << where << ", ball " << a;
            ASSERT_EQ(kept, std::vector<int32_t>(built.begin(), built.end())) << where << ", ball " << a << " (built anew)";
            const float *at = grid.At(a), bound = 0.5f + 0.25f * static_cast<float>(a % 4);
            auto inside = [&](int32_t j) {
                const float *o = grid.At(j);
                return !(fabsf(o[0] - at[0]) > bound || fabsf(o[2] - at[2]) > bound);
            };
            std::vector<int32_t> within, every;
            const PhPairGrid::List found = grid.Within(at[0], at[2], bound);
            ASSERT_TRUE(std::is_sorted(found.begin(), found.end())) << where << ", ball " << a;
            std::copy_if(found.begin(), found.end(), std::back_inserter(within), inside);
            for (int32_t j = 0; j < n; j++)
                if (inside(j))
                    every.push_back(j);
            ASSERT_EQ(within, every) << where << ", ball " << a << " (within " << bound << ")";
            if (!grid.Lone(a))
                continue;
            lone++;
            const float *me = grid.At(a);
            for (int32_t b = 0; b < n; b++) {
                const float *o = grid.At(b);
                ASSERT_TRUE(b == a || PhBalls_ApartAt(FV3(me[0], me[1], me[2]), me[3], o[0], o[1], o[2], o[3]))
                    << where << ", ball " << a << " touches " << b;
            }
        }
    };
    for (int k = 0; k < 600; k++) {
        const int32_t i = rng.below(n);
        FV3 &p = grid.Ball(i)->position;
        const FV3 &o = grid.Ball(rng.below(n))->position;
        switch (k % 5) {
        case 0: p = FV3(o.x + offset(), p.y, o.z + offset()); break;
        case 1: p = FV3(static_cast<float>(rng.below(1200)) / 100.0f, p.y, static_cast<float>(rng.below(1200)) / 100.0f); break;
        case 2: p.x += 0.01f; break;
        case 3: p.z = k % 2 ? -40.0f : 60.0f; break;
        default: p = FV3(o.x, p.y, o.z); break;
        }
        if (k % 50 == 49)
            grid.Build(&balls);
        else
            grid.Moved(i);
        check("move " + std::to_string(k));
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(lone, 0);
    // Every ball piled on one spot (a crowd past what a list holds), then one ball at a place not
    // finite on x or z (every ball near every other): as moved one by one, and as built anew.
    struct Pile {
        const char *name;
        float x, z;  // for ball 0; the rest on its spot
    };
    for (const Pile &c : {Pile{"crowd", 6.5f, 6.5f}, Pile{"x not finite", NAN, 6.5f}, Pile{"z infinite", 6.5f, INFINITY}}) {
        for (int32_t i = 0; i < n; i++) {
            FV3 &p = grid.Ball(i)->position;
            p = i == 0 ? FV3(c.x, p.y, c.z) : FV3(6.5f + 0.01f * static_cast<float>(i % 3), p.y, 6.5f);
            grid.Moved(i);
        }
        check(std::string(c.name) + " as moved");
        grid.Build(&balls);
        check(std::string(c.name) + " as built");
        if (HasFatalFailure())
            return;
    }
}

// Balls leaving the list between builds (as after a removal), some of them off the buckets: the
// buckets keep the rest renumbered, with the places and neighbours a build of the shorter list
// from nothing finds.
TEST_F(FastPaths, BallsLeftAfterSomeLeaveAreBucketedAsAFreshBuild)
{
    std::vector<PhBall *> balls = busy_balls();
    PhPairGrid grid;
    grid.Build(&balls);
    ASSERT_TRUE(grid.Flat());
    busyfield::Rng rng(11);
    for (int round = 0; balls.size() > 2; round++) {
        // Moves first, each with every ball's kept neighbours made current, so that they are mended.
        for (int k = 0; k < 12; k++) {
            const int32_t i = rng.below(grid.Count());
            FV3 &p = grid.Ball(i)->position;
            const float z = k == 5 && round % 2 ? -30.0f : static_cast<float>(rng.below(1200)) / 100.0f;
            p = FV3(static_cast<float>(rng.below(1200)) / 100.0f, p.y, z);
            grid.Moved(i);
            for (int32_t a = 0; a < grid.Count(); a++)
                grid.ForNear(a, [](int32_t) {});
        }
        std::vector<PhBall *> left;
        for (size_t i = 0; i < balls.size(); i++)
            if ((i + size_t(round)) % 3 != 0)
                left.push_back(balls[i]);
        balls = left;
        grid.Build(&balls);
        PhPairGrid fresh;
        fresh.Build(&balls);
        ASSERT_EQ(grid.Count(), fresh.Count());
        for (int32_t a = 0; a < grid.Count(); a++) {
            ASSERT_EQ(grid.Ball(a), balls[size_t(a)]);
            for (int c = 0; c < 4; c++)
                ASSERT_EQ(grid.At(a)[c], fresh.At(a)[c]) << "round " << round << ", ball " << a;
            std::vector<int32_t> kept;
            grid.ForNear(a, [&kept](int32_t j) { kept.push_back(j); });
            std::sort(kept.begin(), kept.end());
            const PhPairGrid::List found = fresh.Near(a, -1);
            ASSERT_EQ(kept, std::vector<int32_t>(found.begin(), found.end())) << "round " << round << ", ball " << a;
        }
    }
}

// A ball gone off far beyond the buckets (to the outside list) leaves every kept list not current,
// and such a list is not read until found anew. Balls leaving in two builds after it (two steps'
// removals, a dormant ball's list not asked for between them): a ball near others (their lists
// named it), then one far from them. The lists then are those a fresh build finds.
TEST_F(FastPaths, ListsNotCurrentOutlastRemovals)
{
    std::vector<PhBall *> balls = busy_balls();
    PhPairGrid grid;
    grid.Build(&balls);
    ASSERT_TRUE(grid.Flat());
    for (int32_t a = 0; a < grid.Count(); a++)
        grid.ForNear(a, [](int32_t) {});
    grid.Ball(0)->position.z = -1e6f;
    grid.Moved(0);
    balls.erase(balls.begin() + 1);
    grid.Build(&balls);
    balls.pop_back();
    grid.Build(&balls);
    PhPairGrid fresh;
    fresh.Build(&balls);
    for (int32_t a = 0; a < grid.Count(); a++) {
        std::vector<int32_t> kept;
        grid.ForNear(a, [&kept](int32_t j) { kept.push_back(j); });
        std::sort(kept.begin(), kept.end());
        const PhPairGrid::List found = fresh.Near(a, -1);
        ASSERT_EQ(kept, std::vector<int32_t>(found.begin(), found.end())) << "ball " << a;
    }
}

}  // namespace

// The pair buckets on fields of unusual shape, step by step against the full walk: one wider than
// the buckets' row bit sets cover, with crowds of sleepers stirred at once, and a long narrow strip
// whose bucket rows run past 65535 (a row number packed into 16 bits would wrap there), and a short
// one across the last cell a byte holds.
TEST_F(FastPaths, OddlyShapedFieldsStepAsTheFullWalk)
{
    // A 2 x 42400 strip: floor and balls only around the rows near 65536 buckets in, each ball
    // rolling along the strip into the next.
    auto strip = [] {
        TrPalya *f = Palya_NewEmpty();
        for (int z = 42330; z < 42380; z++)
            for (int x = 0; x < 2; x++) {
                busyfield::put(f, x, 0, z, TY_T_SIMA, 0);
                if (z % 2 == 0)
                    busyfield::put(f, x, 1, z, x == 0 ? TY_G_FEM : TY_G_GUMI, (z / 2) % 4);
            }
        busyfield::put(f, 1, 0, 42399, TY_T_SIMA, 0);
        return f;
    };
    const std::vector<FieldCase> cases = {
        {"wide busy", [] { return busyfield::busy(48, 300); }},
        {"wide mixed", [] { return busyfield::mixed(11, 44, 160); }},
        {"long strip", strip},
        {"past a byte of cells", [] {
             // As the strip, across cell 127 (the calm box's cell is kept as bytes).
             TrPalya *f = Palya_NewEmpty();
             for (int z = 112; z < 144; z++)
                 for (int x = 0; x < 2; x++) {
                     busyfield::put(f, x, 0, z, TY_T_SIMA, 0);
                     if (z % 2 == 0)
                         busyfield::put(f, x, 1, z, x == 0 ? TY_G_FEM : TY_G_GUMI, (z / 2) % 4);
                 }
             return f;
         }},
    };
    auto states = [&](const FieldCase &fc, bool fast) {
        use(fc.make());
        Phys_Build(world, field);
        std::vector<std::vector<float>> out;
        for (int k = 0; k < 400; k++) {
            Phys_Step(world, field, k * PH_STEP_MS);
            std::vector<float> s;
            for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall)
                s.insert(s.end(), {b->position.x, b->position.y, b->position.z, b->velocity.x, b->velocity.y,
                                   b->velocity.z, float(b->motion)});
            out.push_back(s);
        }
        Phys_Free(world);
        return out;
    };
    for (const FieldCase &fc : cases) {
        expect_as_full_walk([&](bool fast) { return states(fc, fast); }, fc.name);
    }
}

namespace {

// Every pair the distance test takes is in both balls' lists and neither is lone.
void expect_lists_hold_touching_pairs(PhPairGrid &grid, const char *what)
{
    if (!grid.Flat())
        return;
    for (int32_t i = 0; i < grid.Count(); i++) {
        std::vector<int32_t> near;
        grid.ForNear(i, [&near](int32_t j) { near.push_back(j); });
        for (int32_t j = 0; j < grid.Count(); j++) {
            const PhBall &a = *grid.Ball(i), &b = *grid.Ball(j);
            if (j == i || !a.position.Valid() || !b.position.Valid())
                continue;
            if (PhBalls_ApartAt(a.position, a.radius, b.position.x, b.position.y, b.position.z, b.radius))
                continue;
            EXPECT_NE(std::find(near.begin(), near.end(), j), near.end()) << what << ": " << i << " misses " << j;
            EXPECT_FALSE(grid.Lone(i)) << what << ": " << i << " lone beside " << j;
        }
        // The pair loop's marks: a ball at its place kept, with a partner numbered above it that
        // its distance tests do not find apart, is taken.
        const PhBall &a = *grid.Ball(i);
        if (!grid.CentredAt(i) || a.dormant)
            continue;
        const FV3 &c = a.centre;
        for (int32_t j = i + 1; j < grid.Count(); j++) {
            const float *o = grid.At(j);
            if (!PhBalls_FarOnXZ(c.x - o[0], c.y - o[1], c.z - o[2], a.radius + o[3]) &&
                !PhBalls_ApartAt(c, a.radius, o[0], o[1], o[2], o[3])) {
                EXPECT_NE(grid.Busy(i) & 1u, 0u) << what << ": " << i << " passed over below " << j;
            }
        }
    }
}

}  // namespace

// The pair lists after a build, after a few balls moved (listed anew one by one) and after many
// (swept again), for scattered balls, all on one spot (crowds), at huge places, with one radius so
// large that no reach is finite, with one x not a number, and after one goes off to an infinite
// place or onto another's spot: never short of a pair the distance test takes, and the pair loop's
// marks never pass over the lower ball of such a pair (the centres follow the places here).
TEST_F(FastPaths, PairListsHoldEveryTouchingPair)
{
    std::vector<PhBall *> balls = busy_balls();
    struct Case {
        const char *name;
        std::function<void(PhBall &, int k, busyfield::Rng &)> put;
    };
    const Case cases[] = {
        {"scattered", [](PhBall &b, int, busyfield::Rng &r) { b.position = FV3(r.below(1200) / 100.0f, b.position.y, r.below(1200) / 100.0f); }},
        {"one spot", [](PhBall &b, int, busyfield::Rng &) { b.position = FV3(3.25f, b.position.y, 4.5f); }},
        {"huge places", [](PhBall &b, int k, busyfield::Rng &) { b.position = FV3(1e30f + k * 1e23f, b.position.y, -1e30f); }},
        {"huge radius", [](PhBall &b, int k, busyfield::Rng &) { if (k == 0) b.radius = 3e38f; }},
        {"one x not a number", [](PhBall &b, int k, busyfield::Rng &) { if (k == 3) b.position.x = NAN; }},
    };
    busyfield::Rng rng(5);
    for (const Case &c : cases) {
        std::vector<FV3> at, centres;
        std::vector<float> radii;
        for (PhBall *b : balls) {
            at.push_back(b->position);
            centres.push_back(b->centre);
            radii.push_back(b->radius);
        }
        // The centres follow the places, as in a step (where the pair loop's marks count).
        for (size_t k = 0; k < balls.size(); k++) {
            c.put(*balls[k], int(k), rng);
            balls[k]->centre = balls[k]->position;
        }
        PhPairGrid grid;
        grid.Build(&balls);
        expect_lists_hold_touching_pairs(grid, c.name);
        // A few moved (relinked one by one), then many (swept again).
        for (int moves : {3, 6, 7, 20}) {
            for (int m = 0; m < moves; m++) {
                const int32_t i = rng.below(grid.Count());
                PhBall &b = *grid.Ball(i);
                b.position = FV3(b.position.x + (rng.below(200) - 100) / 100.0f, b.position.y,
                                 b.position.z + (rng.below(200) - 100) / 100.0f);
                b.centre = b.position;
                grid.Moved(i);
            }
            expect_lists_hold_touching_pairs(grid, c.name);
            for (int m = 0; m < moves; m++) {
                const int32_t i = rng.below(grid.Count());
                PhBall &b = *grid.Ball(i);
                b.position = FV3(b.position.x + (rng.below(200) - 100) / 100.0f, b.position.y,
                                 b.position.z + (rng.below(200) - 100) / 100.0f);
                b.centre = b.position;
            }
            grid.Refresh();
            expect_lists_hold_touching_pairs(grid, c.name);
        }
        // One gone off to an infinite place, and one onto another's spot.
        grid.Build(&balls);
        grid.Ball(1)->position.z = INFINITY;
        grid.Ball(1)->centre = grid.Ball(1)->position;
        grid.Moved(1);
        expect_lists_hold_touching_pairs(grid, c.name);
        grid.Build(&balls);
        grid.Ball(2)->position = grid.Ball(5)->position;
        grid.Ball(2)->centre = grid.Ball(2)->position;
        grid.Moved(2);
        expect_lists_hold_touching_pairs(grid, c.name);
        for (size_t k = 0; k < balls.size(); k++) {
            balls[k]->position = at[k];
            balls[k]->centre = centres[k];
            balls[k]->radius = radii[k];
        }
    }
}

// Where a piece's sure box says the point query surely finds it, the full walk finds it: at the
// corners, edge middles and middle of every sure box, before and after pieces are deleted and after
// a piece's box is moved (the lists those answers are found from are made anew each time).
TEST_F(FastPaths, SureBoxesHoldOnlyTheirPiece)
{
    for (const FieldCase &fc : field_cases()) {
        use(fc.make());
        Phys_Build(world, field);
        int boxes = 0;
        auto check = [&](const std::string &where) {
            for (PhElem *o = world.objects; o != nullptr; o = o->nextObject) {
                float b[6];
                Phys_SetFastPaths(true);
                if (!Phys_SureBox(*o, b))
                    continue;
                boxes++;
                Phys_SetFastPaths(false);
                for (int i = 0; i < 27; i++) {
                    const float t[3] = {float(i % 3) / 2, float(i / 3 % 3) / 2, float(i / 9) / 2};
                    const FV3 p(b[0] + (b[1] - b[0]) * t[0], b[2] + (b[3] - b[2]) * t[1], b[4] + (b[5] - b[4]) * t[2]);
                    EXPECT_EQ(Phys_ObjAtPoint(field, p, nullptr), o) << fc.name << " " << where << " at " << p.x << ","
                                                                     << p.y << "," << p.z;
                }
                Phys_SetFastPaths(true);
            }
        };
        check("as built");
        std::vector<PhElem *> doomed;
        int k = 0;
        for (PhElem *o = world.objects; o != nullptr; o = o->nextObject)
            if (o->IsFixed() && k++ % 4 == 1)
                doomed.push_back(o);
        for (PhElem *o : doomed)
            destroy(o);
        check("after deletions");
        // A piece moved half a cell over its neighbour.
        for (PhElem *o = world.objects; o != nullptr; o = o->nextObject)
            if (o->IsFixed() && o->cls != PHC_SLOPE) {
                o->SetBox(o->boxLow + FV3(0.5f, 0, 0.5f), o->boxHigh + FV3(0.5f, 0, 0.5f), false);
                break;
            }
        check("after a move");
        if (std::string(fc.name) != "unmarked ball") {
            EXPECT_GT(boxes, 10) << fc.name;
        }
        Phys_Free(world);
    }
}

namespace {

// A ball made between steps right after one is deleted leaves the number of balls as it was: the
// step still walks the list anew and steps the new ball (a stale array would skip it, or read the
// deleted one), in the fast paths and the full walk alike.
TEST_F(FastPaths, BallSwappedBetweenStepsIsStepped)
{
    for (bool fast : {true, false}) {
        Phys_SetFastPaths(fast);
        use(busyfield::busy(8, 6));
        ASSERT_NE(Phys_Build(world, field), 0);
        for (int k = 0; k < 20; k++)
            Phys_Step(world, field, k * PH_STEP_MS);
        destroy(world.balls);
        TrElem *e = busyfield::put(field, 3, 4, 3, TY_G_GUMI, 0);
        auto *b = new PhBall(e, field->count - 1);
        const float y0 = b->position.y;
        for (int k = 20; k < 60; k++)
            Phys_Step(world, field, k * PH_STEP_MS);
        EXPECT_LT(b->position.y, y0) << (fast ? "fast paths" : "full walk");
        Phys_Free(world);
    }
}


// A ball rolling level on a flat piece it is surely on has a straight step of its own: against the
// full walk's step, every field a ball's step writes, at every step, for balls of each kind rolling
// from about to stop to fast, past a magnet, into a goal, onto spikes, up a slope, thrown up, given
// a vertical speed and pushed again while rolling.
TEST_F(FastPaths, RollingStepWritesWhatTheFullStepWrites)
{
    struct Case {
        const char *what;
        int kind;
        float x, z, vx, vy, vz;
        int piece;  // in its way: 0 none, 1 a magnet, 2 a goal, 3 spikes, 4 a slope up, 5 a block
    };
    const Case cases[] = {
        {"rubber about to stop", TY_G_GUMI, 1.5f, 3.5f, 0.045f, 0, 0, 0},
        {"rubber rolling slowly on", TY_G_GUMI, 1.5f, 3.5f, 0.08f, 0, 0.01f, 0},
        {"iron past a magnet", TY_G_FEM, 1.5f, 2.7f, 1.1f, 0, 0.02f, 1},
        {"iron slowly onto a magnet", TY_G_FEM, 2.2f, 3.5f, 0.6f, 0, 0, 1},
        {"rubber into a goal", TY_G_GUMI, 1.5f, 3.5f, 0.8f, 0, 0, 2},
        {"glass onto spikes", TY_G_UVEG, 1.5f, 3.5f, 0.9f, 0, 0, 3},
        {"bomb up a slope", TY_G_BOMBA, 1.5f, 3.5f, 1.2f, 0, 0.05f, 4},
        {"iron thrown up", TY_G_FEM, 1.5f, 3.5f, 0.7f, 0.8f, 0.3f, 0},
        {"rubber fast into a block", TY_G_GUMI, 1.5f, 3.5f, 6.0f, 0, 0, 5},
        {"iron over the cells' corners", TY_G_FEM, 0.5f, 0.5f, 0.9f, 0, 0.9f, 0},
    };
    int rolling = 0;  // steps begun as the straight step takes them
    auto states = [&](const Case &c, bool fast) {
        use(Palya_NewEmpty());
        const int pieces[] = {TY_T_SIMA, TY_T_MAGNES, TY_T_CEL, TY_T_SZOGES};
        for (int32_t z = 0; z < 8; z++)
            for (int32_t x = 0; x < 8; x++)
                add(x, 0, z, x == 4 && z == 3 && c.piece >= 1 && c.piece <= 3 ? pieces[c.piece] : TY_T_SIMA);
        if (c.piece == 4)
            add(4, 1, 3, TY_T_LEJTO, 0);
        if (c.piece == 5)
            add(5, 1, 3, TY_T_SIMA);
        TrElem *e = add(int32_t(c.x), 1, int32_t(c.z), c.kind);
        Phys_Build(world, field);
        PhBall &b = *obj<PhBall>(e);
        PhBall_Sync(b, FV3(c.x, b.position.y, c.z));
        PhBall_SetMotion(b, MT_EVE, b.position, FV3(c.vx, c.vy, c.vz), b.currentTime, 1);
        std::vector<std::vector<float>> out;
        auto alive = [&b, this] {
            for (const PhBall *o = world.balls; o != nullptr; o = o->nextBall)
                if (o == &b)
                    return true;
            return false;
        };
        for (int k = 0; k < 300; k++) {
            if (k == 150 && b.motion == MT_EVE)  // pushed by a caller
                PhBall_SetMotion(b, MT_EVE, b.position, FV3(-b.velocity.z, 0, b.velocity.x + 0.2f), b.currentTime, 1);
            if (k == 170 && b.support != nullptr)  // a vertical speed written
                b.velocity = FV3(b.velocity.x, 0.05f, b.velocity.z);
            if (fast)
                rolling += b.motion == MT_EVE && b.support != nullptr && b.support == b.sureOf;
            Phys_Step(world, field, k * PH_STEP_MS);
            if (!alive()) {  // it broke, or sank into the goal
                out.push_back({-1.0f});
                break;
            }
            std::vector<float> s;
            for (const FV3 *v : {&b.position, &b.velocity, &b.acceleration, &b.prevPosition, &b.lastVelocity, &b.centre,
                                 &b.boxLow, &b.boxHigh})
                s.insert(s.end(), {v->x, v->y, v->z, float(v->state)});
            s.insert(s.end(), b.box, b.box + 6);
            s.insert(s.end(), {b.allowance, b.currentTime, b.stepStartTime, float(b.motion), float(b.cellX),
                               float(b.cellY), float(b.cellZ), float(b.prevCellX), float(b.prevCellY),
                               float(b.prevCellZ), float(b.zone.bits), float(b.zoneFound.bits), float(b.trapSteps),
                               float(b.nearMagnet), float(b.heldStill), float(b.rollingDown), float(b.rollingUp),
                               float(b.propLost), float(b.attracted), float(b.finishCode), float(b.sinking),
                               b.support != nullptr ? float(b.support->index) : -1.0f,
                               b.prevSupport != nullptr ? float(b.prevSupport->index) : -1.0f});
            out.push_back(s);
        }
        Phys_Free(world);
        return out;
    };
    for (const Case &c : cases) {
        expect_as_full_walk([&](bool fast) { return states(c, fast); }, c.what);
    }
    EXPECT_GT(rolling, 1000);
}

}  // namespace
