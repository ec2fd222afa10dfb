// The ball: its start, motion changes and lanes, bounces off a tile and the field's wall, the sink into
// a goal, ball-ball contact, impact counters and placement on its support.
#include <math.h>

#include "worldtest.h"

namespace {

using wtest::marks;
using wtest::moving;
using wtest::World;

// Four balls, each over its own ground tile, get a start direction from the fifth argument of
// add() and are built with EF_ENTERED and EF_SUNK already set. The build must clear those flags
// and derive each ball's velocity, lane and start energy from its direction. The expected start
// energy works out as (4.5 * 0.35 + 0.5 * 2.25) * 3 = (1.575 + 1.125) * 3 = 8.1, where 0.35 is the
// centre height checked below and 2.25 is 1.5 squared.
TEST_F(World, BallStartTable)
{
    for (int k = 0; k < 4; k++)
        add(k, 0, 0, TY_T_SIMA);
    TrElem *balls[4];
    for (int k = 0; k < 4; k++)
        balls[k] = add(k, 1, 0, TY_G_FEM, k, EF_ENTERED | EF_SUNK);
    Phys_Build(world, field);
    struct Row {
        FV3 v;
        int lane;
    };
    // Direction 0 gives -z, 1 gives -x, 2 gives +z and 3 gives +x, all at 1.5. Travel along x gets
    // lane 1 and travel along z gets lane 2.
    const Row rows[4] = {{FV3(0, 0, -1.5f), 2}, {FV3(-1.5f, 0, 0), 1}, {FV3(0, 0, 1.5f), 2}, {FV3(1.5f, 0, 0), 1}};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        const PhBall &b = *obj<PhBall>(balls[k]);
        EXPECT_EQ(b.velocity.x, rows[k].v.x);
        EXPECT_EQ(b.velocity.z, rows[k].v.z);
        EXPECT_EQ(b.lastVelocity.x, rows[k].v.x);
        EXPECT_EQ(b.moveStartVel.z, rows[k].v.z);
        EXPECT_EQ(b.lane, rows[k].lane);
        EXPECT_EQ(b.motion, MT_EVE);
        EXPECT_EQ(b.prevMotion, MT_EVE);
        // The ball is centred in its cell on x and z, and its centre sits 0.35 above the floor at
        // y = 0, so boxLow.y is 0.
        EXPECT_FLOAT_EQ(b.position.x, k + 0.5f);
        EXPECT_FLOAT_EQ(b.position.y, 0.35f);
        EXPECT_FLOAT_EQ(b.position.z, 0.5f);
        EXPECT_FLOAT_EQ(b.boxLow.y, 0.0f);
        EXPECT_FLOAT_EQ(b.startEnergy, (4.5f * 0.35f + 0.5f * 2.25f) * 3.0f);
        EXPECT_EQ(b.firstContact, 1u);
        EXPECT_FALSE(b.sinkStep.Valid());
        EXPECT_EQ(b.orientation(0, 0), 1.0f);  // no actor: identity
        EXPECT_EQ(b.orientation(1, 1), 1.0f);
        // The build clears the file's entry and sink bits, so a ball never starts as already
        // entered or sunk.
        EXPECT_EQ(balls[k]->io->flags & (EF_ENTERED | EF_SUNK), 0u);
        EXPECT_EQ(b.support, Phys_ObjAtCell(k, -1, 0, nullptr));
    }
}

TEST_F(World, MotionChangesAndLanes)
{
    add(0, 0, 0, TY_T_SIMA);
    TrElem *ball = add(0, 1, 0, TY_G_FEM);
    Phys_Build(world, field);
    PhBall &b = *obj<PhBall>(ball);
    struct Case {
        const char *what;
        int from, to;
        FV3 p, v;
        int lane;
    };
    // A lane is chosen only when the ball leaves a non-moving state: 1 or 2 when centred, 5 or 6
    // near the edge, and 0 for a diagonal. The centring limit lies between 0.1 and 0.11.
    // Off-centre by 0.11 (z = 0.39) is an edge, while 0.1 (x = 0.6) still counts as centred and
    // 0.11 (x = 0.61) does not. The "already moving" case keeps the sentinel lane 9.
    const Case cases[] = {
        {"along x, centred row", MT_ALL, MT_EVE, FV3(0.3f, 0.35f, 0.5f), FV3(1, 0, 0), 1},
        {"along x, row edge", MT_ALL, MT_EVE, FV3(0.3f, 0.35f, 0.39f), FV3(1, 0, 0), 5},
        {"along z, centred column", MT_MAGN_ALL, MT_EVE, FV3(0.6f, 0.35f, 0.2f), FV3(0, 0, 1), 2},
        {"along z, column edge", MT_ALL, MT_EVE, FV3(0.61f, 0.35f, 0.2f), FV3(0, 0, 1), 6},
        {"diagonal", MT_ALL, MT_EVE, FV3(0.5f, 0.35f, 0.5f), FV3(1, 0, 1), 0},
        {"already moving", MT_EVE, MT_SZE, FV3(0.5f, 0.35f, 0.5f), FV3(0, 0, 1), 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        b.motion = c.from;
        // These are sentinels. Lane 9 shows when the lane is left alone, and lastVelocity 7 shows
        // that impactVelocity receives the previous lastVelocity before the new velocity
        // overwrites it.
        b.lane = 9;
        b.lastVelocity = FV3(7, 7, 7);
        PhBall_SetMotion(b, c.to, c.p, c.v, 0.5f, 0);
        EXPECT_EQ(b.lane, c.lane);
        EXPECT_EQ(b.prevMotion, c.from);
        EXPECT_EQ(b.motion, c.to);
        EXPECT_EQ(b.changeTime, 0.5f);
        EXPECT_EQ(b.moveStartPos.x, c.p.x);
        EXPECT_EQ(b.prevPosition.z, c.p.z);
        EXPECT_EQ(b.lastVelocity.x, c.v.x);
        EXPECT_EQ(b.impactVelocity.x, 7.0f);
    }
    // Into or out of the tipping states the velocity is damped; rest zeroes motion.
    b.motion = MT_EVE;
    // A unit velocity comes out as 0.998 whether the ball enters MT_LEGORDUL or leaves it for
    // MT_EVE.
    PhBall_SetMotion(b, MT_LEGORDUL, b.position, FV3(1, 0, 0), 0, 0);
    EXPECT_FLOAT_EQ(b.velocity.x, 0.998f);
    PhBall_SetMotion(b, MT_EVE, b.position, FV3(1, 0, 0), 0, 0);
    EXPECT_FLOAT_EQ(b.velocity.x, 0.998f);
    b.spin = FV3(1, 1, 1);
    b.acceleration = FV3(0, -4.5f, 0);
    // MT_ALL discards the given velocity as well as any spin and acceleration.
    PhBall_SetMotion(b, MT_ALL, b.position, FV3(1, 0, 0), 0, 0);
    EXPECT_EQ(b.velocity.Length(), 0.0);
    EXPECT_EQ(b.spin.Length(), 0.0);
    EXPECT_EQ(b.acceleration.Length(), 0.0);
    // Settling clips a velocity into the flat support.
    PhBall_SetMotion(b, MT_EVE, FV3(0.5f, 0.5f, 0.5f), FV3(1, -1, 0), 0, 1);
    EXPECT_FLOAT_EQ(b.position.y, 0.35f);
    EXPECT_EQ(b.velocity.y, 0.0f);
    EXPECT_EQ(b.moveStartVel.y, 0.0f);
}

TEST_F(World, BallDroppedOntoATile)
{
    struct Case {
        float speed, vy;
        int counter;
    };
    // Restitution 0.6 of iron times 0.5 for a level face; below 0.25 only 1 % of that.
    const Case cases[] = {{2.0f, 2.0f * 0.3f, 2}, {0.2f, 0.2f * 0.3f * 0.01f, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        TrElem *tile = add(0, 1, 0, TY_T_SIMA);
        TrElem *ball = add(0, 3, 0, TY_G_FEM);
        Phys_Build(world, field);
        // The counters are reset after the build, so only this impact is counted.
        world.counters = {};
        PhBall &b = *obj<PhBall>(ball);
        PhElem &t = *tile->physObject;
        // Falling from 0.9 + 0.05 speed: touches the top (0.55 + r) at 0.05 / speed.
        const float hit = 0.05f / c.speed;
        // The step lasts twice the time to impact. For speed 2, contact comes at 0.025 into a 0.05
        // step.
        moving(b, FV3(0.5f, 0.95f, 0.5f), FV3(0, -c.speed, 0), 2 * hit, MT_SZE);
        FV3 cv;
        int code = 0;
        ASSERT_EQ(t.Contact(b, &cv, &code, 0.001f), 1);
        // A result of 0 means the ball bounced and was not finished. The ball is placed back at
        // the touching height of 0.55 + 0.35 = 0.9.
        EXPECT_EQ(t.Respond(b, cv, code, hit), 0);
        EXPECT_EQ(b.impactTime, hit);
        EXPECT_NEAR(b.velocity.y, c.vy, 1e-6);
        EXPECT_NEAR(b.position.y, 0.9f, 1e-6);
        EXPECT_EQ(b.support, &t);
        EXPECT_EQ(b.motion, MT_SZE);
        EXPECT_EQ(world.counters.fem, c.counter);
        EXPECT_EQ(b.cellY, 1);
        // Each case needs a new field, because add() places pieces into the current one and the
        // same cells are reused.
        Phys_Free(world);
        Palya_Free(field);
        field = Palya_NewEmpty();
    }
}

TEST_F(World, BallIntoTheFieldWall)
{
    floor(3, 1);
    TrElem *ball = add(2, 1, 0, TY_G_FEM, 3);
    TrElem *bomb = add(1, 1, 0, TY_G_BOMBA, 3);
    Phys_Build(world, field);
    PhBall &b = *obj<PhBall>(ball);

    // Centre from 2.5 at 1.5 per second: 0.35 from the wall x = 3 at 0.1.
    moving(b, FV3(2.5f, 0.35f, 0.5f), FV3(1.5f, 0, 0), 0.2f, MT_EVE);
    // The velocity -0.9 comes from 1.5 * 0.6. After the bounce, the centre stays at least one
    // radius inside x = 3 but no further back than 2.4. One trace mark is left, and the iron
    // counter reaches 2.
    EXPECT_EQ(PhBall_TraceAndHit(b, 8, FV3(0.2f, 0, 0), 0.2f), 1);
    ASSERT_EQ(marks().traces.size(), 1u);
    EXPECT_FLOAT_EQ(marks().traces[0].x, 0.3f);
    EXPECT_FLOAT_EQ(marks().traces[0].y, 0.035f);
    EXPECT_NEAR(b.impactTime, 0.1f, 1e-6);
    EXPECT_NEAR(b.velocity.x, -0.9f, 1e-6);  // iron 0.6 times the wall's 1.0
    EXPECT_LE(b.position.x, 3.0f - b.radius);
    EXPECT_GE(b.position.x, 2.4f);
    EXPECT_FLOAT_EQ(b.position.y, 0.35f);
    EXPECT_EQ(world.counters.fem, 2);

    // A root the solver rejects is no time of impact: the end of the step is.
    for (int state : {MT_EVE, MT_SZE, MT_ALL, MT_LEGORDUL}) {
        SCOPED_TRACE(state);
        // At 0.01 per second the ball moves only 0.002 in the step and never reaches 2.65. Every
        // motion state must then report the step end, 0.2, as impactTime, and leave the ball near
        // 2.5.
        moving(b, FV3(2.5f, 0.35f, 0.5f), FV3(0.01f, 0, 0), 0.2f, state);
        PhBall_BoundaryBounce(b, FV3(0.2f, 0, 0), 0.2f);
        EXPECT_EQ(b.impactTime, 0.2f);
        EXPECT_GT(b.position.x, 2.4f);
        EXPECT_LT(b.position.x, 2.6f);
    }

    // A bomb hitting the wall hard explodes and leaves no trace mark.
    PhBall &m = *obj<PhBall>(bomb);
    moving(m, FV3(2.5f, 0.35f, 0.5f), FV3(1.5f, 0, 0), 0.2f, MT_EVE);
    marks().traces.clear();
    // The bomb is given the same speed and path as the iron ball, yet it is destroyed instead of
    // bouncing.
    PhBall_TraceAndHit(m, 8, FV3(0.2f, 0, 0), 0.2f);
    EXPECT_EQ(m.finishCode, FIN_DESTROYED);
    EXPECT_NE(bomb->io->flags & EF_DESTROYED, 0u);
    EXPECT_TRUE(marks().traces.empty());
}

TEST_F(World, SinkSequence)
{
    TrElem *goal = add(1, 0, 1, TY_T_CEL);
    TrElem *ball = add(1, 1, 1, TY_G_FEM);
    TrElem *off = add(0, 1, 0, TY_G_GUMI);
    Phys_Build(world, field);
    PhBall &b = *obj<PhBall>(ball);
    auto *g = obj<PhGoal>(goal);
    // The other ball is registered as the goal's first shadow receiver. The sink must clear this
    // entry once the sinking centre is below the goal's top.
    goal->shadowReceivers[0] = off;
    PhBall_EnterGoal(b, g);

    const float r = b.radius;
    float y = b.position.y;
    // Each step drops 2r divided by the number of steps left before the call. With r = 0.35, the
    // first call drops 0.7 / 20 = 0.035 and the second drops 0.7 / 19, about 0.0368. The downward
    // velocity equals the drop of that step.
    ASSERT_EQ(PhBall_Sink(b), 0);
    EXPECT_NEAR(b.position.y, y - 2 * r / 20, 1e-6);  // centred: straight down
    EXPECT_EQ(b.position.x, 1.5f);
    EXPECT_EQ(b.sinkStepsLeft, 19);
    y = b.position.y;
    ASSERT_EQ(PhBall_Sink(b), 0);
    EXPECT_NEAR(b.position.y, y - 2 * r / 19, 1e-6);
    EXPECT_NEAR(b.velocity.y, -2 * r / 19, 1e-6);
    EXPECT_EQ(goal->shadowReceivers[0], off);
    int calls = 2;
    // The cap of 20 calls keeps a sink that never reaches y = 0 from looping forever.
    while (b.position.y > 0 && calls < 20) {
        ASSERT_EQ(PhBall_Sink(b), 0);
        calls++;
    }
    EXPECT_EQ(goal->shadowReceivers[0], nullptr);  // cleared once the centre is below the goal's top

    // The goal goes away mid-sink: the ball finishes on the goal kept from its entry.
    destroy(g);
    EXPECT_EQ(b.goal, nullptr);
    int done = 0;
    while (!done && calls < 20) {
        done = PhBall_Sink(b);
        calls++;
    }
    EXPECT_EQ(done, 1);
    EXPECT_LT(b.position.y + r, 0.0f);

    // An off-centre ball below the rim slides towards the centre first; the count never goes below 0.
    PhBall &o = *obj<PhBall>(off);
    // The ball is 0.3 off the goal centre on x and is set up as sinking by hand through the stored
    // bounds. It first moves sideways towards x = 1.5 without dropping, and only then goes down.
    o.position = FV3(1.2f, 0.35f, 1.5f);
    o.sinking = true;
    o.goalLow = FV3(1, -0.55f, 1);
    o.goalHigh = FV3(2, 0, 2);
    o.goalCentre = FV3(1.5f, -0.275f, 1.5f);
    PhBall_Sink(o);
    const float oy = o.position.y, ox = o.position.x;
    PhBall_Sink(o);
    EXPECT_EQ(o.position.y, oy);
    EXPECT_GT(o.position.x, ox);
    // Forty calls go well past the 20 steps, so this loop checks that sinkStepsLeft stops at 0
    // while the ball keeps going down.
    for (int i = 0; i < 40; i++) {
        const float before = o.position.y;
        PhBall_Sink(o);
        EXPECT_GE(o.sinkStepsLeft, 0);
        EXPECT_LE(o.position.y, before);
    }
    EXPECT_LT(o.position.y, -1.0f);
}

TEST_F(World, BallsTouchOnlyWhenClosingIn)
{
    TrElem *ea = add(0, 1, 0, TY_G_FEM);
    TrElem *eb = add(1, 1, 0, TY_G_GUMI);
    Phys_Build(world, field);
    PhBall &a = *obj<PhBall>(ea), &b = *obj<PhBall>(eb);
    // Two balls touch within 90 % of their summed radii, and only while closing in. A ball exactly
    // at that reach counts as touching when approaching and not when leaving. Going 0.1 % beyond
    // the reach never counts, and a deep overlap of 0.2 while approaching does count.
    const float reach = 0.9f * (a.radius + b.radius);
    struct Case {
        float gap, move;
        int contact;
    };
    const Case cases[] = {{reach, -0.1f, 1}, {reach, 0.1f, 0}, {reach * 1.001f, -0.1f, 0}, {0.2f, -0.1f, 1}};
    for (const Case &c : cases) {
        a.position = a.prevPosition = FV3(0, 0.35f, 0.5f);
        b.position = FV3(c.gap, 0.35f, 0.5f);
        // A move of -0.1 places the previous position 0.1 further from a, so b was approaching.
        b.prevPosition = b.position - FV3(c.move, 0, 0);
        FV3 cv;
        int code = 0;
        EXPECT_EQ(a.Contact(b, &cv, &code, 0), c.contact) << c.gap << " " << c.move;
        if (c.contact) {
            // The contact vector runs from a's centre to b's centre, so its x equals the gap.
            EXPECT_FLOAT_EQ(cv.x, c.gap);
        }
    }
}

TEST_F(World, ImpactCountersByKind)
{
    TrElem *ground = add(0, 0, 0, TY_T_SIMA);
    TrElem *tile = add(1, 1, 0, TY_T_SIMA);
    TrElem *e[4];
    // Element kind k is both the column and the type. Going by the case names, 0 is iron, 1
    // plastic, 2 bomb and 3 glass.
    for (int k = 0; k < 4; k++)
        e[k] = add(k, 2, 1, k);
    Phys_Build(world, field);
    PhBall *ball[4];
    for (int k = 0; k < 4; k++)
        ball[k] = obj<PhBall>(e[k]);
    struct Case {
        const char *what;
        int kind, other;
        PhElem *piece;
        FV3 dv;
        int uveg, bomba, gumi, fem;
    };
    // Counters hold levels 0, 1 or 2 chosen by impact speed. In these ball pairs, the counter
    // raised belongs to the struck ball's kind. A plastic pair at 0.15 is too slow to count. Iron
    // on the ground scores 1 at 0.7 and 2 at 1.3, and a slow glass ball on a tile scores nothing
    // at 0.5.
    const Case cases[] = {
        {"plastic hits iron", 1, 0, nullptr, FV3(1, 0, 0), 0, 0, 0, 2},
        {"plastic hits plastic softly", 1, 1, nullptr, FV3(0.3f, 0, 0), 0, 0, 1, 0},
        {"pair below 0.2", 1, 1, nullptr, FV3(0.15f, 0, 0), 0, 0, 0, 0},
        {"iron hits glass", 0, 3, nullptr, FV3(0.5f, 0, 0), 1, 0, 0, 0},
        {"bomb on a tile", 2, -1, tile->physObject, FV3(0, 0.8f, 0), 0, 2, 0, 0},
        {"glass on a tile, slow", 3, -1, tile->physObject, FV3(0, 0.5f, 0), 0, 0, 0, 0},
        {"iron on the ground", 0, -1, ground->physObject, FV3(0, -0.7f, 0), 0, 0, 0, 1},
        {"iron on the ground, hard", 0, -1, ground->physObject, FV3(0, -1.3f, 0), 0, 0, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        world.counters = {};
        // A negative other means the impact is with a fixed piece instead of a ball.
        PhBall_RecordImpact(*ball[c.kind], c.other >= 0 ? ball[c.other] : nullptr, c.piece, c.dv);
        EXPECT_EQ(world.counters.uveg, c.uveg);
        EXPECT_EQ(world.counters.bomba, c.bomba);
        EXPECT_EQ(world.counters.gumi, c.gumi);
        EXPECT_EQ(world.counters.fem, c.fem);
    }
    // A counter keeps the strongest impact of the step.
    world.counters = {};
    // The first impact at 1 sets the iron counter to 2, and the weaker one at 0.6 must not lower
    // it.
    PhBall_ImpactSound(*ball[0], tile->physObject, FV3(1, 0, 0));
    PhBall_ImpactSound(*ball[0], tile->physObject, FV3(0.6f, 0, 0));
    EXPECT_EQ(world.counters.fem, 2);
}

TEST_F(World, PlacementOnSupports)
{
    TrElem *tile = add(2, 1, 0, TY_T_SIMA);
    TrElem *slope = add(0, 1, 0, TY_T_LEJTO, 0);  // rises towards +x
    TrElem *ball = add(1, 3, 0, TY_G_FEM);
    Phys_Build(world, field);
    PhBall &b = *obj<PhBall>(ball);
    PhElem *s = slope->physObject, *t = tile->physObject;
    const float r = b.radius;

    // On the ramp: the centre ends r from the surface y = 0.55 x.
    FV3 p(0.5f, 2.0f, 0.5f);
    // The fourth argument asks for the velocity to be adjusted and the fifth forces placement. The
    // distance from the point to the line y = 0.55x is (y - 0.55x) / sqrt(1 + 0.3025), which must
    // equal r.
    ASSERT_EQ(Env_PlaceOnSupport(b, s, p, 0, 0), 1);
    EXPECT_NEAR((p.y - 0.55f * p.x) / sqrt(1 + 0.55 * 0.55), r, 1e-5);
    // Past the crest: resting on the edge.
    p = FV3(1.1f, 2.0f, 0.5f);
    ASSERT_EQ(Env_PlaceOnSupport(b, s, p, 0, 1), 1);
    // The crest edge is at x = 1, y = 0.55. With a horizontal offset of 0.1, the centre rests at
    // sqrt(r^2 - 0.01) above it.
    EXPECT_NEAR(p.y, sqrt(r * r - 0.01) + 0.55, 1e-5);
    // Hanging over the foot without force: not applicable, nothing moves.
    p = FV3(-0.2f, 2.0f, 0.5f);
    EXPECT_EQ(Env_PlaceOnSupport(b, s, p, 0, 0), 0);
    EXPECT_EQ(p.y, 2.0f);
    // Flat: the floor of the ball's layer plus r, and the vertical velocity cleared on request.
    p = FV3(2.5f, 0.7f, 0.5f);
    b.velocity = FV3(1, -1, 0);
    // Centred on the tile at layer 1, whose top is 0.55, the centre ends at 0.55 + r.
    EXPECT_EQ(Env_PlaceOnSupport(b, t, p, 1, 0), 1);
    EXPECT_FLOAT_EQ(p.y, 0.55f + r);
    EXPECT_EQ(b.velocity.y, 0.0f);
    EXPECT_EQ(Env_PlaceOnSupport(b, nullptr, p, 0, 0), 0);
    // Into the slope's plane with the speed kept.
    b.velocity = FV3(-1, -1, 0);
    Env_PlaceOnSupport(b, s, p, 1, 1);
    EXPECT_NEAR(b.velocity.Dot(s->up), 0, 1e-6);
    // The velocity is turned into the slope plane and rescaled, so its length sqrt(2) survives.
    EXPECT_NEAR(b.velocity.Length(), sqrt(2.0), 1e-5);

    // Clipping to the support.
    FV3 w(1, -1, 0);
    b.support = t;
    // On flat support, the downward part of the velocity is cut. On the slope, the part into the
    // surface normal is cut. A velocity pointing away from either surface is left unchanged.
    PhBall_ClipToSupport(b, w);
    EXPECT_EQ(w.y, 0.0f);
    b.support = s;
    w = FV3(0, -1, 0);
    PhBall_ClipToSupport(b, w);
    EXPECT_NEAR(w.Dot(s->up), 0, 1e-6);
    w = FV3(0, 1, 0);
    PhBall_ClipToSupport(b, w);
    EXPECT_EQ(w.y, 1.0f);
    b.support = nullptr;
}

}  // namespace
