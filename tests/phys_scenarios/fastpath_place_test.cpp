// The fast paths against the plain walks where a ball stands: its cell and zones, pairs apart on one
// axis, ranges found empty, the calm box of a ball rolling in the open, two worlds stepped in turn,
// the pinned ends of whole runs and the energy a calm ball keeps.
#include "fastpaths.h"

namespace {

TEST_F(FastPaths, OutOfReachAgreesWithZoneCode)
{
    const FV3 lo(2.0f, 0.55f, 3.0f), hi(3.0f, 1.1f, 4.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    busyfield::Rng rng(11);
    for (float reach : {PhyParams.classifyReach, 0.0f, 0.7f, -0.2f})
        for (float r : {0.35f, 0.0f, 1.5f}) {
            PhyParams.classifyReach = reach;
            for (int k = 0; k < 4000; k++) {
                FV3 p(0.5f + rng.below(4000) / 1000.0f, -0.5f + rng.below(2600) / 1000.0f,
                      1.5f + rng.below(4000) / 1000.0f);
                if (k % 500 == 0)
                    (k / 500 % 3 == 0 ? p.x : k / 500 % 3 == 1 ? p.y : p.z) = nan;
                const PhZoneCode zc = PhElem_Classify(lo, hi, p, r, nullptr);
                bool out = false;
                for (int a = 0; a < 3; a++)
                    out |= zc.Zone(a) == 0 || zc.Zone(a) == 10;
                ASSERT_EQ(PhElem_OutOfReach(lo, hi, p, r), out)
                    << "reach " << reach << " r " << r << " at " << p.x << "," << p.y << "," << p.z;
            }
        }
}

TEST_F(FastPaths, BallZonesInItsCellAgreeWithZoneCode)
{
    // The step asks for a ball's zones in its cell several times, and a moved ball may not have its
    // new cell yet: every answer is the zone code of the cell's box, for the same place asked again
    // and for the same place with another radius, in and out of the cell and at no number.
    PhBall &b = *probes({{1, 1}})[0];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    busyfield::Rng rng(5);
    for (int k = 0; k < 6000; k++) {
        b.position = FV3(0.5f + rng.below(2000) / 1000.0f, 0.2f + rng.below(1200) / 1000.0f, 0.5f + rng.below(2000) / 1000.0f);
        if (k % 8 == 0)  // on a cell's face
            b.position.x = static_cast<float>(1 + rng.below(2));
        if (k % 500 == 0)
            (k / 500 % 3 == 0 ? b.position.x : k / 500 % 3 == 1 ? b.position.y : b.position.z) = nan;
        if (k % 3 != 0)
            b.UpdateCell();
        for (float r : {0.35f, 0.5f, 0.35f}) {
            b.radius = r;
            const PhZoneCode want = cell_zones(b, b.position, r);
            for (int again = 0; again < 2; again++)
                ASSERT_EQ(b.ClassifyInCell(nullptr).bits, want.bits)
                    << "at " << b.position.x << "," << b.position.y << "," << b.position.z << " r " << r;
        }
    }
}

TEST_F(FastPaths, BallCellAndZonesAtItsStepsEndAgreeWithZoneCode)
{
    // The end of a ball's step finds its cell and zones from the place in hand: along a walk of small
    // steps, onto and a float's step either side of each cell face and each place where it begins to
    // reach over one, with a radius changed now and then, they are what a fresh cell and the zone
    // code of its box give.
    const std::vector<PhBall *> two = probes({{1, 1}, {2, 2}});
    PhBall &b = *two[0], &fresh = *two[1];
    busyfield::Rng rng(17);
    float r = 0.35f;
    FV3 p(1.5f, 0.35f, 1.5f);
    for (int k = 0; k < 20000; k++) {
        if (k % 1000 == 999)
            r = (r == 0.35f ? 0.5f : r == 0.5f ? 0.2f : 0.35f);
        const int how = static_cast<int>(rng.below(8));
        float *axis = how % 3 == 0 ? &p.x : how % 3 == 1 ? &p.y : &p.z;
        const float unit = how % 3 == 1 ? 0.55f : 1.0f;
        if (how < 6) {
            *axis += (static_cast<float>(rng.below(2001)) - 1000.0f) / 20000.0f;  // within 0.05
        } else {
            // Onto a face or a reach's border of the cell it is in, or a float's step aside.
            const float lo = floorf(*axis / unit) * unit;
            const float marks[4] = {lo, lo + r, lo + unit - r, lo + unit};
            *axis = marks[rng.below(4)];
            const int nudge = static_cast<int>(rng.below(3));
            if (nudge != 1)
                *axis = nextafterf(*axis, nudge == 0 ? -1e9f : 1e9f);
        }
        p.x = fminf(fmaxf(p.x, 0.2f), 2.8f);
        p.y = fminf(fmaxf(p.y, 0.1f), 1.6f);
        p.z = fminf(fmaxf(p.z, 0.2f), 2.8f);
        b.radius = fresh.radius = r;
        b.position = fresh.position = p;
        PhBall_SyncInCell(b, false);
        fresh.UpdateCell();
        const PhZoneCode want = cell_zones(fresh, p, r);
        ASSERT_EQ(b.cellX, fresh.cellX) << "step " << k;
        ASSERT_EQ(b.cellY, fresh.cellY) << "step " << k;
        ASSERT_EQ(b.cellZ, fresh.cellZ) << "step " << k;
        ASSERT_EQ(b.zone.bits, want.bits) << "step " << k << " at " << p.x << "," << p.y << "," << p.z << " r " << r;
        ASSERT_EQ(b.ClassifyInCell(nullptr).bits, want.bits) << "step " << k;
    }
}

TEST_F(FastPaths, BallsMeetAsTheirFloatDistanceSays)
{
    // Two balls are near when the distance, rounded to a float, is at most 0.9 of their radii's sum
    // (and, in different lanes, of 0.9 half a diagonal): the square compared away from that border
    // answers the same on both sides of it, for tiny and huge radii, coincident and far balls.
    const std::vector<PhBall *> two = probes({{0, 0}, {2, 2}});
    PhBall &a = *two[0], &b = *two[1];
    busyfield::Rng rng(11);
    const float denorm = std::numeric_limits<float>::denorm_min();
    int checked = 0;
    for (float r : {denorm, 3 * denorm, 1e-40f, 1e-30f, 1e-20f, 0.01f, 0.35f, 1e3f, 1e15f, 1e30f, 1e38f, 3e38f})
        for (int lanes = 0; lanes < 2; lanes++)
            for (int k = 0; k < 400; k++) {
                a.radius = r;
                b.radius = k % 2 ? r : 0.5f * r;
                a.lane = lanes ? 1 : 0;
                b.lane = lanes ? 2 : 0;
                const double c = lanes && k % 3 == 0 ? 0.9 * PhyDerived.halfRoot2 : 0.9f * (a.radius + b.radius);
                // A direction, and a distance some float steps either side of the border (or none).
                const FV3 dir = FV3(rng.below(2001) - 1000.0f, rng.below(2001) - 1000.0f, rng.below(2001) - 1000.0f);
                const double len = dir.Length();
                const double at = (k % 50 == 0 ? 0.0 : c * (1 + (static_cast<int>(rng.below(13)) - 6) * 6e-8)) / (len > 0 ? len : 1);
                a.position = a.prevPosition = FV3(r > 1e-3f && r < 1 ? 0.25f : 0, 0, 0);
                b.position = a.position + dir * static_cast<float>(at);
                b.prevPosition = b.position;
                const float d = a.DistanceTo(b);
                const bool near = !(d > 0.9f * (a.radius + b.radius)) && !(d > 0.9 * PhyDerived.halfRoot2 && lanes);
                FV3 got(-7, -7, -7);
                int code = 0;
                a.Contact(b, &got, &code, 0);
                ASSERT_EQ(got.x != -7, near) << "r " << r << " d " << d << " lanes " << lanes;
                checked++;
            }
    EXPECT_GT(checked, 0);
    // At the float's smallest steps: sqrt(5) steps apart rounds to 2, the border of two 1-step radii.
    a.radius = b.radius = denorm;
    a.lane = b.lane = 0;
    a.position = a.prevPosition = FV3(0, 0, 0);
    b.position = b.prevPosition = FV3(2 * denorm, denorm, 0);
    ASSERT_EQ(a.DistanceTo(b), 2 * denorm);
    FV3 got(-7, -7, -7);
    int code = 0;
    a.Contact(b, &got, &code, 0);
    EXPECT_NE(got.x, -7);
}

// The pair loops pass over a pair farther apart on x or z alone than the radii's sum: such a pair
// is apart for the contact test and leans on nothing, whatever the radii and differences (the
// borders of the sum, tiny, huge, infinite and not-a-number values).
TEST_F(FastPaths, PairsFarOnOneAxisAreApart)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float denorm = std::numeric_limits<float>::denorm_min();
    int far = 0;
    for (float ra : {0.0f, denorm, 1e-30f, 0.35f, 1e3f, 1e30f, 3e38f, inf, nan, -1.0f})
        for (float rb : {0.0f, denorm, 0.35f, 3e38f, nan})
            for (float dx : {0.0f, 1.0f, -1.0f, 0.999999f, 1.000001f, 3.0f, 1e30f, inf, -inf, nan})
                for (float dy : {0.0f, 0.5f, inf, nan})
                    for (int axis = 0; axis < 2; axis++) {
                        const float sum = ra + rb;
                        // dx in units of the sum (where that is a number), on x or on z.
                        const float d = std::isfinite(sum) && sum != 0 ? dx * sum : dx;
                        const float ex = axis ? 0.25f * sum : d, ez = axis ? d : 0.25f * sum;
                        if (!PhBalls_FarOnXZ(ex, dy, ez, sum))
                            continue;
                        far++;
                        EXPECT_TRUE(PhBalls_ApartAt(FV3(0, 0, 0), ra, -ex, -dy, -ez, rb)) << ra << " " << rb << " " << ex << " " << dy << " " << ez;
                        const double d2 = double(ex) * ex + double(dy) * dy + double(ez) * ez;
                        EXPECT_FALSE(sqrt(d2) < 0.9 * double(sum)) << ra << " " << rb << " " << ex << " " << dy << " " << ez;
                    }
    EXPECT_GT(far, 0);
}

TEST_F(FastPaths, BallCellIsTheBoundedCellOfItsCentre)
{
    // The step's own conversion of a centre to its cell: CellOf held within a billion cells either way,
    // at cell borders, among the denormals, past the 32-bit range, at infinities and no number.
    floor(2, 2);
    TrElem *e = add(1, 1, 1, TY_G_FEM);
    Phys_Build(world, field);
    PhBall &b = *obj<PhBall>(e);
    const int32_t bound = 1 << 30;
    auto want = [&](float size, float v) {
        const int32_t c = CellOf(size, v);
        return c < -bound ? -bound : (c > bound ? bound : c);
    };
    std::vector<float> vals = {0.0f, -0.0f, 1e-45f, -1e-45f, -1.0f, -2.0f, 1.0f, 0.55f, -0.55f, -1.1f, 0.54999995f,
                               -0.54999995f, 1073741824.0f, -1073741824.0f, 1073741760.0f, -1073741760.0f, 1073741888.0f,
                               -1073741888.0f, 2147483648.0f, -2147483648.0f, 5e9f, -5e9f, 590558003.2f, -590558003.2f,
                               INFINITY, -INFINITY, NAN, -NAN, 3e38f, -3e38f, 16777216.5f, -16777217.0f};
    busyfield::Rng rng(3);
    for (int k = 0; k < 20000; k++) {  // and bit patterns of every sign and size
        uint32_t u = static_cast<uint32_t>(rng.below(1 << 30)) * 4u + static_cast<uint32_t>(rng.below(4));
        float f;
        memcpy(&f, &u, 4);
        vals.push_back(f);
    }
    for (float v : vals) {
        b.position = FV3(v, v, v);
        b.UpdateCell();
        ASSERT_EQ(b.cellX, want(1.0f, v)) << v;
        ASSERT_EQ(b.cellY, want(0.55f, v)) << v;
        ASSERT_EQ(b.cellZ, want(1.0f, v)) << v;
        if (v == v) {
            ASSERT_EQ(b.box[0], v - b.halfSize.x);
            ASSERT_EQ(b.box[3], v + b.halfSize.y);
        }
    }
}

TEST_F(FastPaths, RangeFoundEmptyIsLookedAtAgainWhenPiecesChange)
{
    // A ball rolling on open floor towards x finds nothing around it; a block set beside it is met
    // at once, in the same cell and zones.
    floor(5, 5);
    TrElem *e = add(2, 1, 2, TY_G_FEM);
    Phys_Build(world, field);
    PhBall &b = *obj<PhBall>(e);
    b.support = Phys_ObjAtCell(2, -1, 2, nullptr);
    ASSERT_NE(b.support, nullptr);
    b.position = FV3(2.9f, 0.35f, 2.5f);
    b.velocity = FV3(1, 0, 0);
    b.UpdateCell();
    PhContact table[PH_ENV_TABLE];
    int n = PH_ENV_TABLE;
    EXPECT_EQ(Env_Collect(b, table, &n), -1);
    EXPECT_EQ(n, 0);
    n = PH_ENV_TABLE;
    EXPECT_EQ(Env_Collect(b, table, &n), -1);  // asked again, the same
    EXPECT_EQ(n, 0);
    TrElem *block = add(3, 1, 2, TY_T_SIMA);
    new PhTile(block, field->count - 1);
    n = PH_ENV_TABLE;
    const int first = Env_Collect(b, table, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(table[0].object, block->physObject);
}

// A ball rolling on open floor keeps the box of centres where the piece pass surely finds again
// what it found. Rolled over cells and their faces' reach, diagonally, slowly and fast, into a
// block, up a slope, along the field's wall and off it, and over a hole's edge, with a block set in
// its way between two steps or the ball put back by the caller near the wall (it rolls back into
// the box it kept): step by step as the full walk, its support slots with it, and the box kept.
TEST_F(FastPaths, BallsRollingInTheOpenStepAsTheFullWalk)
{
    struct Case {
        const char *what;
        float x, z, vx, vz;
        // 0 none, 1 a block, 2 a slope, 3 a hole, 4 a block set on the way at step 30, 5 the ball put
        // back by the caller within its radius of the wall at step 10
        int obstacle;
    };
    const Case cases[] = {
        {"to the wall", 1.5f, 3.5f, 1.3f, 0, 0},          {"to the near wall", 2.5f, 3.5f, 0, -0.7f, 0},
        {"along the wall", 0.25f, 1.5f, 0, 0.9f, 0},        {"diagonally into a block", 1.5f, 2.5f, 0.9f, 0.45f, 1},
        {"slowly into a block", 3.3f, 4.5f, 0.3f, 0, 1},     {"up a slope", 1.5f, 3.5f, 1.4f, 0.05f, 2},
        {"fast into the wall", 1.5f, 5.5f, 7.0f, 0, 0},      {"over a hole's edge", 1.5f, 6.5f, 0.8f, 0, 3},
        {"to a block set on its way", 1.5f, 4.5f, 1.0f, 0, 4}, {"off the wall and back", 1.5f, 0.9f, -1.3f, 0, 0},
        {"put by the wall, back to its box", 0.4f, 0.9f, 0.5f, 0, 5}};
    int calm = 0;
    auto states = [&](const Case &c, bool fast) {
        use(Palya_NewEmpty());
        for (int32_t z = 0; z < 8; z++)
            for (int32_t x = 0; x < 8; x++)
                if (!(c.obstacle == 3 && x == 4 && z == 6))
                    add(x, 0, z, TY_T_SIMA);
        if (c.obstacle == 1)
            add(5, 1, c.z < 3 ? 3 : 4, TY_T_SIMA);
        if (c.obstacle == 2)
            add(4, 1, 3, TY_T_LEJTO, 0);
        TrElem *e = add(int32_t(c.x), 1, int32_t(c.z), TY_G_GUMI);
        Phys_Build(world, field);
        PhBall &b = *obj<PhBall>(e);
        PhBall_Sync(b, FV3(c.x, b.position.y, c.z));
        PhBall_SetMotion(b, MT_EVE, b.position, FV3(c.vx, 0, c.vz), b.currentTime, 1);
        std::vector<std::vector<float>> out;
        for (int k = 0; k < 300; k++) {
            if (c.obstacle == 4 && k == 30)
                new PhTile(add(4, 1, 4, TY_T_SIMA), field->count - 1);
            if (c.obstacle == 5 && k == 10)
                PhBall_Sync(b, FV3(0.2f, b.position.y, b.position.z));
            const int done = Phys_Step(world, field, k * PH_STEP_MS);
            if (fast)
                calm += b.calmRadius == b.calmRadius;
            out.push_back({b.position.x, b.position.y, b.position.z, b.velocity.x, b.velocity.y, b.velocity.z,
                           b.allowance, float(b.motion), float(b.zone.bits)});
            // The support slots too: the game places the ball's shadows on them.
            for (const TrElem *slot : e->shadowReceivers) {
                out.back().push_back(slot != nullptr ? float(slot->physObject->index) : -1.0f);
                if (slot == nullptr)
                    break;
            }
            if (done)
                break;
        }
        Phys_Free(world);
        return out;
    };
    for (const Case &c : cases) {
        expect_as_full_walk([&](bool fast) { return states(c, fast); }, c.what);
    }
    EXPECT_GT(calm, 100);  // the runs kept a calm box at all
}

// Two worlds stepped in turn, each given to its own step, end as each ends alone: what
// the step keeps from one step to the next belongs to its world. Fields of both kinds, so that
// balls sleep, magnets hold and pieces go while the other world steps.
TEST_F(FastPaths, TwoWorldsSteppedInTurnEndAsEachAlone)
{
    auto make = [](int which) { return which == 0 ? busyfield::busy(12, 30) : busyfield::mixed(7, 10, 20); };
    const int kSteps = 800;
    uint64_t alone[2];
    for (int i = 0; i < 2; i++) {
        use(make(i));
        Phys_Build(world, field);
        for (int k = 0; k < kSteps; k++)
            Phys_Step(world, field, k * PH_STEP_MS);
        alone[i] = Phys_BallHash(field);
        Phys_Free(world);
    }
    TrPalya *fields[2] = {make(0), make(1)};
    PhWorld worlds[2];
    for (int i = 0; i < 2; i++)
        Phys_Build(worlds[i], fields[i]);
    for (int k = 0; k < kSteps; k++)
        for (int i = 1; i >= 0; i--)
            Phys_Step(worlds[i], fields[i], k * PH_STEP_MS);
    for (int i = 1; i >= 0; i--) {
        EXPECT_EQ(Phys_BallHash(fields[i]), alone[i]);
        Phys_Free(worlds[i]);
    }
    for (TrPalya *f : fields)
        Palya_Free(f);
}

// The bench's field after its minute, and 200 mixed fields run to rest (or 3000 steps): the ends
// these reach are pinned, so that work on the step's speed shows at once when it changes an
// outcome, a contact's order or the settling's. A deliberate change of behaviour updates them.
TEST_F(FastPaths, PinnedEndsOfTheBenchAndMixedFields)
{
    use(busyfield::busy(20, 100));
    Phys_Build(world, field);
    for (int k = 0; k < 2400; k++)
        Phys_Step(world, field, k * PH_STEP_MS);
    EXPECT_EQ(Phys_BallHash(field), 0x892147ba97e87c83ull);
    Phys_Free(world);
    uint64_t all = 1469598103934665603ull;
    for (uint64_t seed = 1; seed <= 200; seed++) {
        use(busyfield::mixed(seed, 10, 20));
        Phys_Build(world, field);
        int k = 0;
        while (k < 3000 && !Phys_Step(world, field, k * PH_STEP_MS))
            k++;
        all = (all ^ (Phys_BallHash(field) ^ uint64_t(k))) * 1099511628211ull;
        Phys_Free(world);
    }
    EXPECT_EQ(all, 0xcd8cfd4ecedf5a3aull);
}

// A radius a caller sets below zero or to zero on balls that roll or fall: every place, speed,
// box and allowance at every step, pinned (the step's shortcuts must take such a ball as the plain
// way does; a stride below zero has a square above zero).
TEST_F(FastPaths, OddRadiiStepAsPinned)
{
    struct Case {
        const char *what;
        float radius;
        uint64_t pinned;
    };
    const Case cases[] = {
        {"below zero", -0.05f, 0x1a394318e792f774ull}, {"far below zero", -0.3f, 0x70607d7992442fbeull},
        {"minus zero", -0.0f, 0xeb496b7fc29621d3ull},  {"zero", 0.0f, 0x4458a21a7a09deb5ull},
    };
    for (const Case &c : cases)
        for (const bool fast : {true, false}) {
            Phys_SetFastPaths(fast);
            use(busyfield::mixed(6, 8, 16));
            phtest::boxes().clear();
            Phys_Build(world, field);
            uint64_t h = 1469598103934665603ull;
            auto mix = [&h](const void *p, size_t n) {
                for (size_t i = 0; i < n; i++)
                    h = (h ^ static_cast<const uint8_t *>(p)[i]) * 1099511628211ull;
            };
            for (int k = 0; k < 200; k++) {
                if (k % 30 == 20) {
                    int n = 0;
                    for (PhBall *b = world.balls; b != nullptr; b = b->nextBall)
                        if (b->velocity.Valid() && b->velocity.Length2() > 0 && n++ % 2 == k % 4 / 2)
                            b->radius = c.radius;
                }
                Phys_Step(world, field, k * PH_STEP_MS);
                for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall) {
                    for (const FV3 *v : {&b->position, &b->velocity, &b->centre, &b->boxLow, &b->boxHigh})
                        mix(&v->x, 3 * sizeof(float));
                    const int32_t ints[] = {b->index, b->motion, b->cellX, b->cellY, b->cellZ};
                    mix(ints, sizeof ints);
                    mix(&b->allowance, sizeof b->allowance);
                }
                const size_t warnings = phtest::boxes().size();
                mix(&warnings, sizeof warnings);
            }
            Phys_Free(world);
            Phys_SetFastPaths(true);
            EXPECT_EQ(h, c.pinned) << c.what << (fast ? "" : ", full walk");
        }
}

// What a ball's own step notes where it kept its energy (the piece pass then leaves a ball with
// those values uncapped) is what the cap would leave alone, computed afresh at every step: the
// energy at the calm box's height, level, with the noted velocity, within the noted allowance. Over
// the bench's field and mixed ones, where balls roll calmly and meet each other.
TEST_F(FastPaths, KeptEnergyIsWhatTheCapLeaves)
{
    int noted = 0;
    for (int f = 0; f < 4; f++) {
        use(f == 0 ? busyfield::busy(20, 100) : busyfield::mixed(uint64_t(f) * 31, 10, 25));
        Phys_Build(world, field);
        for (int k = 0; k < 600; k++) {
            Phys_Step(world, field, k * PH_STEP_MS);
            for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall) {
                const float *e = b->keptEnergy;
                if (!(e[0] == e[0]))
                    continue;  // none noted
                noted++;
                const float m = b->Material().mass;
                const float energy = PhBall_EnergyAt(b->calmLow[1], FV3(e[2], 0, e[3]).Length2(), m);
                EXPECT_FALSE(m > 0 && energy > e[0] + (1e-5f + 1e-6f * fabsf(e[0])))
                    << "field " << f << ", step " << k << ", ball " << b->index;
            }
        }
        Phys_Free(world);
    }
    EXPECT_GT(noted, 1000);
}

}  // namespace
