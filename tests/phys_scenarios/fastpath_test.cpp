// The fast paths (per-cell candidate lists for the object queries, ball buckets for the pair loops)
// against the plain walks: every query over every cell and around every cell face of generated
// fields, before and after pieces are deleted, whole runs of generated fields, and what callers and
// the step do to balls between steps.
#include "fastpaths.h"

namespace {

TEST_F(FastPaths, QueriesAnswerAsTheFullWalk)
{
    for (const FieldCase &fc : field_cases()) {
        use(fc.make());
        Phys_Build(world, field);
        std::vector<const PhElem *> excludes = {nullptr, world.objects};
        if (world.balls != nullptr)
            excludes.push_back(world.balls);
        EXPECT_GT(compare_all(fc.name, excludes), 100) << fc.name;
        // Without lists (a moving box among the pieces) nothing is known open; else open ground is.
        if (std::string(fc.name) != "unmarked ball") {
            EXPECT_GT(lastOpens, 0) << fc.name;
        }
        // Deleted pieces leave the lists: every fifth fixed piece goes, as the step deletes them.
        std::vector<PhElem *> doomed;
        int k = 0;
        for (PhElem *o = world.objects; o != nullptr; o = o->nextObject)
            if (o->IsFixed() && k++ % 5 == 0)
                doomed.push_back(o);
        ASSERT_FALSE(doomed.empty());
        for (PhElem *o : doomed)
            destroy(o);
        compare_all(std::string(fc.name) + " after deletions", {nullptr});
        Phys_Free(world);
    }
}

TEST_F(FastPaths, UnmarkedBallIsFoundWhereItStands)
{
    use(with_unmarked_ball());
    Phys_Build(world, field);
    const PhElem *ball = nullptr;
    for (PhBall *b = world.balls; b != nullptr; b = b->nextBall)
        if (!(b->element->io->flags & EF_BALL))
            ball = b;
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(Phys_ObjAtPoint(field, ball->position, nullptr), ball);
    EXPECT_EQ(Phys_ObjAtCell(ball->cellX, ball->cellY, ball->cellZ, nullptr), ball);
}

TEST_F(FastPaths, WholeRunsEndAsWithoutThem)
{
    struct Outcome {
        uint64_t hash;
        int steps, destroyedPieces, sunk, warnings;
    };
    auto run = [&](const FieldCase &fc, bool fast) {
        Phys_SetFastPaths(fast);
        use(fc.make());
        phtest::boxes().clear();
        Outcome out{0, 0, 0, 0, 0};
        Phys_Build(world, field);
        for (int k = 0; k < 1200; k++) {
            out.steps = k + 1;
            if (Phys_Step(world, field, k * PH_STEP_MS))
                break;
        }
        out.hash = Phys_BallHash(field);
        Phys_Free(world);
        for (int32_t i = 0; i < field->count; i++) {
            const uint32_t f = field->elements[i]->io->flags;
            out.destroyedPieces += !(f & EF_BALL) && (f & EF_DESTROYED);
            out.sunk += (f & EF_BALL) && (f & EF_SUNK);
        }
        out.warnings = static_cast<int>(phtest::boxes().size());
        Phys_SetFastPaths(true);
        return out;
    };
    std::vector<FieldCase> cases = field_cases();
    for (uint64_t seed = 4; seed <= 8; seed++)
        cases.push_back({"mixed run", [seed] { return busyfield::mixed(seed, 10, 20); }});
    // Crowds where balls lying still have moving ones beside them.
    cases.push_back({"busy field", [] { return busyfield::busy(12, 40); }});
    // A tower of balls over four cells: each has more partners near it than a handful.
    cases.push_back({"ball tower", [] {
                         TrPalya *f = Palya_NewEmpty();
                         for (int z = 0; z < 4; z++)
                             for (int x = 0; x < 4; x++)
                                 busyfield::put(f, x, 0, z, TY_T_SIMA, 0);
                         for (int y = 1; y <= 6; y++)
                             for (int k = 0; k < 4; k++)
                                 busyfield::put(f, 1 + k % 2, y, 1 + k / 2, y % 2 ? TY_G_GUMI : TY_G_FEM, (y + k) % 4);
                         return f;
                     }});
    int destroyed = 0, sunk = 0;
    for (const FieldCase &fc : cases) {
        const Outcome a = run(fc, true), b = run(fc, false);
        EXPECT_EQ(a.hash, b.hash) << fc.name;
        EXPECT_EQ(a.steps, b.steps) << fc.name;
        EXPECT_EQ(a.destroyedPieces, b.destroyedPieces) << fc.name;
        EXPECT_EQ(a.sunk, b.sunk) << fc.name;
        EXPECT_EQ(a.warnings, b.warnings) << fc.name;
        destroyed += a.destroyedPieces;
        sunk += a.sunk;
    }
    // The runs must reach the paths that change the lists mid-run.
    EXPECT_GT(destroyed, 0);
    EXPECT_GT(sunk, 0);
}

// Two answers a ball keeps serve the full walk too, so the comparison above cannot see them: an
// iron ball's box that no magnet reaches and its support slots. Forgetting both before every step
// must change nothing, step by step, in either mode; nor must forgetting the boxes the fast paths
// keep (where the piece pass finds nothing again, where goal entry finds no goal near).
TEST_F(FastPaths, KeptMagnetBoxAndSlotsAreWhatAFreshLookFinds)
{
    int calm = 0;
    auto states = [&](uint64_t seed, bool fast, bool forget) {
        Phys_SetFastPaths(fast);
        use(busyfield::mixed(seed, 10, 20));
        Phys_Build(world, field);
        std::vector<std::vector<float>> out;
        int iron = 0;
        for (int k = 0; k < 600; k++) {
            for (PhBall *b = world.balls; b != nullptr; b = b->nextBall) {
                iron += b->type == TY_G_FEM && b->magnetsFarKnown;
                calm += b->calmRadius == b->calmRadius;
                if (forget) {
                    b->magnetsFarKnown = b->slotsValid = false;
                    b->calmRadius = NAN;
                    b->goalFree[0] = b->goalFree[1] = 0;
                }
            }
            const int done = Phys_Step(world, field, k * PH_STEP_MS);
            std::vector<float> s;
            for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall)
                s.insert(s.end(), {b->position.x, b->position.y, b->position.z, b->velocity.x, b->velocity.y,
                                   b->velocity.z, float(b->motion), float(b->attracted)});
            out.push_back(s);
            if (done)
                break;
        }
        Phys_Free(world);
        Phys_SetFastPaths(true);
        return std::make_pair(out, iron);
    };
    int kept = 0;
    for (uint64_t seed = 21; seed <= 26; seed++)
        for (const bool fast : {true, false}) {
            const auto keep = states(seed, fast, false), anew = states(seed, fast, true);
            const size_t k = first_parting(keep.first, anew.first);
            EXPECT_EQ(k, keep.first.size()) << "seed " << seed << (fast ? " fast" : " walk") << " parts at step " << k;
            EXPECT_EQ(keep.first.size(), anew.first.size()) << "seed " << seed;
            kept += keep.second;
        }
    EXPECT_GT(kept, 0);  // the runs kept a magnet-free box at all
    EXPECT_GT(calm, 0);  // and a calm box
}

// Balls lying still beside moving ones are left out of the step: what their step would have given
// them (the energy a ball may keep after a push, a magnet's pull on a ball it holds) must stay the
// same, or a later push ends otherwise. Step by step, every ball's state against the full walk.
TEST_F(FastPaths, BallsLeftOutOfTheStepEndAsTheFullWalk)
{
    // Between steps, when `changing`: fixed pieces deleted (as the step deletes them), pieces of
    // every kind added where no ball is, and balls lying still moved a little by the caller.
    auto change = [&](int k, busyfield::Rng &rng) {
        if (k == 60 || k == 200 || k == 333) {
            std::vector<PhElem *> doomed;
            int n = 0;
            for (PhElem *o = world.objects; o != nullptr; o = o->nextObject)
                if (o->IsFixed() && n++ % (4 + k % 3) == 1)
                    doomed.push_back(o);
            for (PhElem *o : doomed)
                destroy(o);
        }
        if (k % 50 == 25) {
            int n = 0;
            for (PhBall *b = world.balls; b != nullptr; b = b->nextBall)
                if (b->velocity.Length2() == 0 && b->finishCode == 0 && b->goal == nullptr && !b->sinking && n++ % 3 == 0)
                    PhBall_Sync(*b, b->position + FV3(0.05f, 0, 0.03f));
        }
        if (k == 120 || k == 260) {
            static const int k_types[] = {TY_T_SIMA, TY_T_LEJTO, TY_T_SAROK, TY_T_CEL, TY_T_MAGNES, TY_T_SZOGES, TY_T_SIMA};
            for (int t = 0; t < 6; t++) {
                const int x = rng.below(world.sizeX), z = rng.below(world.sizeZ), y = 1 + rng.below(2);
                bool taken = false;
                for (int32_t i = 0; i < field->count; i++) {
                    const EIo &io = *field->elements[i]->io;
                    taken |= io.x == x && io.z == z && io.y == y;
                }
                for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall)
                    taken |= b->cellX == x && b->cellZ == z && (b->cellY == y - 1 || b->cellY == y);
                if (taken)
                    continue;
                TrElem *e = busyfield::put(field, x, y, z, k_types[rng.below(7)], rng.below(4));
                const int32_t i = field->count - 1;
                switch (e->io->type) {
                case TY_T_LEJTO: new PhSlope(e, i); break;
                case TY_T_SAROK: new PhCorner(e, i); break;
                case TY_T_MAGNES: new PhMagnet(e, i); break;
                case TY_T_SZOGES: new PhSpiked(e, i); break;
                case TY_T_CEL: new PhGoal(e, i); break;
                default: new PhTile(e, i); break;
                }
            }
        }
    };
    auto states = [&](uint64_t seed, int size, int balls, bool changing, bool fast) {
        use(busyfield::mixed(seed, size, balls));
        Phys_Build(world, field);
        busyfield::Rng rng(99);
        std::vector<std::vector<float>> out;
        for (int k = 0; k < 1200; k++) {
            if (changing)
                change(k, rng);
            Phys_Step(world, field, k * PH_STEP_MS);
            std::vector<float> s;
            for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall)
                s.insert(s.end(), {b->position.x, b->position.y, b->position.z, b->velocity.x, b->velocity.y,
                                   b->velocity.z, b->allowance, float(b->motion)});
            s.push_back(world.sourceEnergy);
            out.push_back(s);
        }
        Phys_Free(world);
        return out;
    };
    // Fields where a still ball a magnet pulls, or one still nudged, is then hit; and one where,
    // after pieces changed, a still ball a magnet holds (without pulling it) is hit.
    for (const auto &[seed, size, balls, changing] :
         {std::tuple<uint64_t, int, int, bool>{506, 8, 27, false}, {424, 3, 13, false}, {2140, 5, 25, true}}) {
        expect_as_full_walk([&](bool fast) { return states(seed, size, balls, changing, fast); },
                            "mixed " + std::to_string(seed));
    }
}

// What callers and the step itself do to balls lying still, between steps: their magnet destroyed
// or moved a cell, a magnet added beside them, their support or a ball they lean on removed, a held
// ball pushing out, a ball moved a little, kicked or put up in the air, the world rebuilt. Step by
// step, the state the step reads later (motion it came from, lane, support, neighbours) against
// the full walk.
TEST_F(FastPaths, StillBallsChangedBetweenStepsEndAsTheFullWalk)
{
    auto balls = [this](bool (*want)(const PhBall &)) {
        std::vector<PhBall *> v;
        for (PhBall *b = world.balls; b != nullptr; b = b->nextBall)
            if (b->finishCode == 0 && b->goal == nullptr && !b->sinking && want(*b))
                v.push_back(b);
        return v;
    };
    auto held = [](const PhBall &b) { return b.motion == MT_MAGN_ALL && b.attracted && b.magnet != nullptr; };
    auto still = [](const PhBall &b) { return b.velocity.Length2() == 0; };
    auto ironStill = [](const PhBall &b) { return b.velocity.Length2() == 0 && b.type == TY_G_FEM; };
    auto freeCell = [&](int x, int y, int z) {
        if (x < 0 || z < 0 || y < 0 || x >= world.sizeX || z >= world.sizeZ || y > 4)
            return false;
        for (int32_t i = 0; i < field->count; i++) {
            const TrElem *e = field->elements[i];
            if (e->physObject != nullptr && !e->physObject->IsBall() && e->io->x == x && e->io->z == z && e->io->y == y)
                return false;
        }
        for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall)
            if (b->cellX == x && b->cellZ == z && (b->cellY == y - 1 || b->cellY == y))
                return false;
        return true;
    };
    auto addMagnet = [&](int x, int y, int z) {
        if (freeCell(x, y, z))
            new PhMagnet(busyfield::put(field, x, y, z, TY_T_MAGNES, 0), field->count - 1);
    };
    auto change = [&](int k, busyfield::Rng &rng) {
        auto pick = [&](const std::vector<PhBall *> &v) { return v.empty() ? nullptr : v[size_t(rng.below(int(v.size())))]; };
        if (k % 37 == 5)
            if (PhBall *b = pick(balls(held)))
                destroy(b->magnet);
        if (k % 53 == 11)
            if (PhBall *b = pick(balls(still)); b != nullptr && b->support != nullptr && b->support->cellY >= 0)
                destroy(b->support);
        if (k % 61 == 17)
            if (PhBall *b = pick(balls(ironStill)))
                addMagnet(b->cellX + rng.below(3) - 1, b->cellY + rng.below(2), b->cellZ + rng.below(3) - 1);
        if (k % 29 == 3)
            if (PhBall *b = pick(balls(k % 2 ? +held : +still))) {
                const float d[] = {0.0f, 0.002f, 0.05f, -0.03f};
                PhBall_Sync(*b, b->position + FV3(d[rng.below(4)], 0, d[rng.below(4)]));
            }
        if (k % 97 == 50)
            if (PhBall *b = pick(balls(held))) {
                const PhMagnet *m = b->magnet;
                const int x = m->cellX + rng.below(3) - 1, y = m->cellY + 1, z = m->cellZ + rng.below(3) - 1;
                destroy(b->magnet);
                addMagnet(x, y, z);
            }
        if (k % 71 == 40)
            if (PhBall *b = pick(balls(still))) {
                const FV3 v(float(rng.below(5) - 2), 0, float(rng.below(5) - 2));
                PhBall_SetMotion(*b, MT_EVE, b->position, v, b->currentTime, 1);
            }
        if (k % 83 == 20)
            if (PhBall *b = pick(balls(held)))
                Env_PushOut(*b);
        if (k % 67 == 30)
            if (PhBall *b = pick(balls(still)))
                destroy(b);
        if (k % 131 == 77)
            if (PhBall *b = pick(balls(still)))
                PhBall_Sync(*b, FV3(rng.below(world.sizeX) + 0.5f, 1.5f, rng.below(world.sizeZ) + 0.5f));
        if (k == 450) {
            Phys_Free(world);
            Phys_Build(world, field);
        }
    };
    auto index = [](const PhElem *o) { return o != nullptr ? float(o->index) : -1.0f; };
    auto states = [&](TrPalya *(*make)(uint64_t), uint64_t seed, bool fast) {
        use(make(seed));
        Phys_Build(world, field);
        busyfield::Rng rng(seed * 7 + 1);
        std::vector<std::vector<float>> out;
        for (int k = 0; k < 1000; k++) {
            change(k, rng);
            Phys_Step(world, field, k * PH_STEP_MS);
            std::vector<float> s;
            for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall)
                s.insert(s.end(), {float(b->index), b->position.x, b->position.y, b->position.z, b->velocity.x,
                                   b->velocity.y, b->velocity.z, b->allowance, float(b->motion), float(b->prevMotion),
                                   float(b->lane), float(b->attracted), index(b->support), float(b->firstContact),
                                   float(b->neighbourCount), b->lastVelocity.x, b->lastVelocity.z});
            s.push_back(world.sourceEnergy);
            out.push_back(s);
        }
        Phys_Free(world);
        return out;
    };
    struct Case {
        const char *what;
        TrPalya *(*make)(uint64_t);
        uint64_t seed;
    };
    auto mixed = [](uint64_t seed) { return busyfield::mixed(seed, 3 + int(seed % 10), 5 + int(seed * 7 % 26)); };
    auto busy = [](uint64_t seed) { return busyfield::busy(8 + int(seed % 8), 20 + int(seed % 30)); };
    // A ball held one step only (its pull's restart still to come), one lying on a slope whose prop
    // is removed or put in the air, kicked balls (one still at rest by its magnet), and plain runs.
    for (const Case &c : {Case{"mixed", mixed, 397}, Case{"mixed", mixed, 215}, Case{"busy", busy, 30},
                          Case{"mixed", mixed, 17}, Case{"mixed", mixed, 185}, Case{"mixed", mixed, 1},
                          Case{"busy", busy, 3}}) {
        expect_as_full_walk([&](bool fast) { return states(c.make, c.seed, fast); },
                            std::string(c.what) + " " + std::to_string(c.seed));
    }
}

// What callers do to rolling balls between steps, which the answers a rolling ball keeps (its calm
// box, goal-free cell, slots, zones and the pair buckets' lone balls) must see: its radius or kind
// changed, its place written or synced, its speed written, its support let go, its first support
// slot written by the host, a block or a goal put in its way, a ball removed, the world rebuilt. Step by step against the full walk, with the
// zones and the support slots.
TEST_F(FastPaths, RollingBallsChangedBetweenStepsStepAsTheFullWalk)
{
    auto pick = [this](busyfield::Rng &rng) -> PhBall * {
        std::vector<PhBall *> v;
        for (PhBall *b = world.balls; b != nullptr; b = b->nextBall)
            if (b->finishCode == 0 && b->goal == nullptr && !b->sinking && b->support != nullptr && b->velocity.Length2() > 0)
                v.push_back(b);
        return v.empty() ? nullptr : v[size_t(rng.below(int(v.size())))];
    };
    // A piece of type t in the cell ahead of the ball along x, `up` layers over its own, when free.
    auto putAhead = [&](const PhBall &b, int up, int t) {
        const int x = b.cellX + (b.velocity.x > 0 ? 1 : -1), y = b.cellY + up, z = b.cellZ;
        if (x < 0 || x >= world.sizeX || Phys_ObjAtCell(x, y - 1, z, nullptr) != nullptr ||
            Phys_ObjAtCell(x, y, z, nullptr) != nullptr)
            return;
        for (const PhBall *o = world.balls; o != nullptr; o = o->nextBall)
            if (o->cellX == x && o->cellZ == z)
                return;
        TrElem *e = busyfield::put(field, x, y + 1, z, t, 0);
        if (t == TY_T_CEL)
            new PhGoal(e, field->count - 1);
        else
            new PhTile(e, field->count - 1);
    };
    using Change = void (*)(PhBall &, busyfield::Rng &);
    struct Case {
        const char *what;
        int every;
        Change change;
    };
    static const int k_kinds[] = {TY_G_FEM, TY_G_GUMI, TY_G_BOMBA, TY_G_UVEG};
    const Case cases[] = {
        {"radius", 7, [](PhBall &b, busyfield::Rng &rng) { b.radius *= rng.below(2) ? 0.97f : 1.03f; }},
        {"kind", 5, [](PhBall &b, busyfield::Rng &rng) { b.type = k_kinds[rng.below(4)]; }},
        {"place written", 3, [](PhBall &b, busyfield::Rng &rng) { b.position.x += rng.below(2) ? 0.01f : -0.013f; }},
        {"place synced", 4, [](PhBall &b, busyfield::Rng &rng) {
             PhBall_Sync(b, b.position + FV3(0.2f * float(rng.below(5) - 2), 0, 0.2f * float(rng.below(5) - 2)));
         }},
        {"speed written", 6, [](PhBall &b, busyfield::Rng &rng) {
             const float vy[] = {-0.5f, 0.0f, 0.3f, 30.0f};
             b.velocity = FV3(b.velocity.x * (rng.below(4) ? 1 : 40), vy[rng.below(4)], b.velocity.z);
         }},
        {"support let go", 9, [](PhBall &b, busyfield::Rng &) { b.support = nullptr; }},
        {"first slot written", 8, [](PhBall &b, busyfield::Rng &rng) {
             // As a host drawing shadows may: a piece of the field, not the one below.
             std::vector<PhElem *> pieces;
             for (PhElem *o = phys_detail::world().objects; o != nullptr; o = o->nextObject)
                 if (o->IsFixed())
                     pieces.push_back(o);
             if (!pieces.empty())
                 b.element->shadowReceivers[0] = pieces[size_t(rng.below(int(pieces.size())))]->element;
         }},
        {"block ahead", 11, nullptr},
        {"goal ahead", 13, nullptr},
        {"ball removed", 23, [](PhBall &b, busyfield::Rng &) { destroy(&b); }},
        {"rebuilt", 150, nullptr},
    };
    auto states = [&](const Case &c, TrPalya *(*make)(uint64_t), uint64_t seed, bool fast) {
        use(make(seed));
        Phys_Build(world, field);
        busyfield::Rng rng(seed * 13 + 5);
        std::vector<std::vector<float>> out;
        for (int k = 0; k < 500; k++) {
            if (k % c.every == c.every / 2) {
                if (c.every == 150) {
                    Phys_Free(world);
                    Phys_Build(world, field);
                } else if (PhBall *b = pick(rng)) {
                    if (c.change != nullptr)
                        c.change(*b, rng);
                    else
                        putAhead(*b, c.every == 11 ? 1 : 0, c.every == 11 ? TY_T_SIMA : TY_T_CEL);
                }
            }
            Phys_Step(world, field, k * PH_STEP_MS);
            std::vector<float> s;
            for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall) {
                s.insert(s.end(), {float(b->index), b->position.x, b->position.y, b->position.z, b->velocity.x,
                                   b->velocity.y, b->velocity.z, b->allowance, float(b->motion), float(b->lane),
                                   b->support != nullptr ? float(b->support->index) : -1.0f, float(b->neighbourCount),
                                   float(b->zone.bits)});
                for (const TrElem *slot : b->element->shadowReceivers) {
                    s.push_back(slot != nullptr ? float(slot->physObject->index) : -1.0f);
                    if (slot == nullptr)
                        break;
                }
            }
            s.push_back(world.sourceEnergy);
            out.push_back(s);
        }
        Phys_Free(world);
        return out;
    };
    auto mixed = [](uint64_t seed) { return busyfield::mixed(seed, 6 + int(seed % 6), 8 + int(seed % 17)); };
    auto busy = [](uint64_t seed) { return busyfield::busy(8 + int(seed % 6), 15 + int(seed % 20)); };
    for (const Case &c : cases)
        for (const auto &[make, seed] : {std::pair<TrPalya *(*)(uint64_t), uint64_t>{mixed, 8}, {busy, 8}, {mixed, 20}}) {
            expect_as_full_walk([&](bool fast) { return states(c, make, seed, fast); },
                                std::string(c.what) + ", field " + std::to_string(seed));
        }
}

// A ball its magnet holds keeps none of the pull (the hold stops it at once): no step in which
// every iron ball starts held gives the magnets' gift. Over the bench's field and mixed ones,
// where balls lie held while others roll by, and lie held after the rest have come to rest.
TEST_F(FastPaths, HeldBallsTakeNoGiftFromTheirMagnet)
{
    int allHeld = 0;
    for (uint64_t seed = 0; seed <= 12; seed++) {
        use(seed == 0 ? busyfield::busy(20, 100) : busyfield::mixed(seed, 10, 20));
        Phys_Build(world, field);
        int wrong = 0;
        for (int k = 0; k < 1600; k++) {
            bool held = true, iron = false;
            for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall)
                if (b->type == TY_G_FEM && b->finishCode == 0) {
                    iron = true;
                    held &= b->motion == MT_MAGN_ALL;
                }
            const double before = world.sourceEnergy;
            Phys_Step(world, field, k * PH_STEP_MS);
            if (iron && held) {
                allHeld++;
                wrong += world.sourceEnergy != before;
            }
        }
        EXPECT_EQ(wrong, 0) << "field " << seed;
        Phys_Free(world);
    }
    EXPECT_GT(allHeld, 1000) << "steps with every iron ball held";
}

// A bomb that shatters a piece mid-step leaves no ball's support slots naming it, quiet balls
// near it included (the slots are what the ball's shadow falls on). Fields where that happens.
TEST_F(FastPaths, SupportSlotsNeverNameAPieceGoneInTheStep)
{
    struct Case {
        uint64_t seed;
        int size, balls;
    };
    for (const Case &c : {Case{230, 8, 30}, Case{249, 15, 19}, Case{380, 14, 30}}) {
        use(busyfield::mixed(c.seed, c.size, c.balls));
        Phys_Build(world, field);
        int stale = 0, shattered = 0;
        for (int k = 0; k < 3000 && !Phys_Step(world, field, k * PH_STEP_MS); k++) {
            for (PhBall *b = world.balls; b != nullptr; b = b->nextBall) {
                if (b->finishCode != 0 || b->goal != nullptr || b->sinking)
                    continue;
                for (int i = 0; i < 4 && b->element->shadowReceivers[i] != nullptr; i++)
                    stale += b->element->shadowReceivers[i]->physObject == nullptr;
            }
        }
        for (int32_t i = 0; i < field->count; i++) {
            const uint32_t f = field->elements[i]->io->flags;
            shattered += !(f & EF_BALL) && (f & EF_DESTROYED);
        }
        EXPECT_GT(shattered, 0) << "seed " << c.seed;
        EXPECT_EQ(stale, 0) << "seed " << c.seed;
        Phys_Free(world);
    }
}

}  // namespace
