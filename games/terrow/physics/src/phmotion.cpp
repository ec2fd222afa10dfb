// Motion: each ball's own step (support, slope list, magnets, motion state, integration), the level
// roll that stands for the commonest one, and the pass that takes every awake ball through them.
#include <float.h>
#include <math.h>
#include <emmintrin.h>

#include <brondel/bractor.h>

#include "phpass.h"

using namespace phys_detail;

namespace {

// The step's motion, the three axes at once with the vector arithmetic's float operations: the ball
// moves from p0 with v0 under a over dt. The place it ends at, lane 3 cleared (a step of no number
// leaves it so).
inline __m128 move_by(PhBall &ball, __m128 p0, __m128 v0, __m128 a, float dt)
{
    const __m128 t = splat(dt);
    const __m128 p1 = p0 + (v0 + a * splat(dt / 2)) * t;
    set_lanes(ball.velocity, v0 + a * t);
    set_lanes(ball.position, p1);
    return and_lanes(p1, as_floats(ints4(-1, -1, -1, 0)));
}

// Landing: the piece found under a ball that had none answers the touch first. True when that
// finished the ball.
__attribute__((noinline)) bool land_on(PhBall &ball, PhElem *found)
{
    FV3 c;
    int code = 0;
    if (found->Contact(ball, &c, &code, 0.001f)) {
        const float t = Env_ImpactTime(ball, found, c);
        if (t >= ball.stepStartTime && t <= ball.currentTime) {
            found->Respond(ball, c, code, t);
            if (ball.finishCode != 0 || ball.sinking)
                return true;
        }
    }
    return false;
}

// The part of the motion test for a ball with no piece under it: whether the support is unusable.
// With no piece under it, a ball lying on the field's floor rolls on the floor: falling onto it
// every step, it would never come to rest.
__attribute__((noinline)) bool unsupported_unusable(PhBall &ball, float r)
{
    const FV3 &v = ball.velocity;
    const bool onFloor = ball.finishCode == 0 && ball.position.y <= r + 1e-4f &&
                         fabsf(v.y) < PhyParams.frictionVertical && !ball.rollingDown && !ball.rollingUp;
    if (onFloor) {
        ball.position.y = r;
        ball.velocity.y = 0;
    }
    return !onFloor || fabsf(v.y) >= PhyParams.frictionVertical;
}

// A ball whose support does not carry it: a bomb rolls on over a slope, any other falls or settles.
__attribute__((noinline)) void unusable_support(PhBall &ball, TrPalya *field, PhElem *rollSlope, PhElem *sup)
{
    if (slope_roll_goes_on(ball, field, rollSlope))
        return;  // a rolling bomb's state and acceleration are set
    const FV3 &v = ball.velocity;
    ball.acceleration = PhyDerived.gravity;
    const int settle = ball.rollingDown ? 0 : 1;
    if (sup != nullptr && slope_near(sup, ball) && v.y < 0) {
        if (ball.motion != MT_SZEL)
            PhBall_SetMotion(ball, MT_SZEL, ball.position, v, ball.stepStartTime, settle);
    } else if (!(ball.motion == MT_ALL && ball.neighbourCount > 10)) {
        if (ball.motion != MT_SZE)
            PhBall_SetMotion(ball, MT_SZE, ball.position, v, ball.stepStartTime, settle);
    } else {
        ball.acceleration = FV3(0, 0, 0);
    }
    ball.acceleration = ball.motion == MT_ALL ? FV3(0, 0, 0) : PhyDerived.gravity;
}

// A ball at or below the static speed, or one its friction stops in the step: true when it stops,
// else its acceleration is set.
__attribute__((noinline)) bool slow_stops(PhBall &ball, const PhyMaterial &m, float s, float stop, bool onSlope)
{
    const FV3 &v = ball.velocity;
    if (s <= stop && !ball.attracted && !onSlope)
        return true;
    if (!(ball.firstContact || 25 * m.staticFriction <= s || onSlope || ball.attracted))
        return true;
    float len = s;
    if (ball.firstContact) {
        ball.firstContact = 0;
        PhBall_SetMotion(ball, ball.motion, ball.position, v, ball.currentTime, 0);
        // Leaving a roll over a slope's edge damps the velocity: the pull takes its new length.
        len = static_cast<float>(v.Length());
    }
    // A speed too small for its reciprocal to be a float is divided axis by axis.
    const float q = -m.staticFriction / len;
    ball.acceleration = !(len > 0) ? FV3(0, 0, 0) : isinf(q) ? (v / len) * -m.staticFriction : v * q;
    return false;
}

__attribute__((noinline)) void stop_ball(PhBall &ball)
{
    if (ball.motion != MT_ALL)
        PhBall_SetMotion(ball, MT_ALL, ball.position, FV3(0, 0, 0), ball.currentTime, 1);
    ball.velocity = ball.acceleration = FV3(0, 0, 0);
}

// The motion state set anew, the acceleration found for the step kept.
__attribute__((noinline)) void set_motion_kept(PhBall &ball, int state)
{
    const FV3 a = ball.acceleration;
    PhBall_SetMotion(ball, state, ball.position, ball.velocity, ball.stepStartTime, 1);
    ball.acceleration = a;
}

// Rolling on a slope: gravity along it added to the friction.
__attribute__((noinline)) void roll_down_slope(PhBall &ball, const PhElem *sup)
{
    const FV3 &g = PhyDerived.gravity;
    const FV3 along = g - sup->up * static_cast<float>(g.Dot(sup->up));
    const FV3 a = ball.acceleration + along;
    if (ball.motion != MT_EVEL)
        PhBall_SetMotion(ball, MT_EVEL, ball.position, ball.velocity, ball.stepStartTime, 1);
    ball.acceleration = a;
}

// A ball's own step: support, slope list, magnets, motion state by the support, integration. Its
// commonest case, a level roll on a flat piece, has a twin for speed: roll_level (below).
__attribute__((noinline)) int ball_step(PhBall &ball, TrPalya *field, const StepView &view)
{
    PhScope scope;
    // The built-in writer's actor, asked for now: it is far in memory and its miss is otherwise
    // met only at the step's end, with nothing left to overlap it.
    if (view.shown == 2 && ball.element != nullptr && ball.element->actor != nullptr)
        __builtin_prefetch(&ball.element->actor->t);
    ball.stepStartTime = ball.currentTime;
    ball.currentTime = view.now;
    const float dt = ball.currentTime - ball.stepStartTime;  // the step's length
    bool integrate = true;
    ball.rollingDown = ball.rollingUp = 0;
    const PhyMaterial &mat = ball.Material();  // a ball keeps its kind through its step
    // The speed squared (Length2's sums, its check once), taken again below while the velocity is
    // as it began (and was set).
    const FV3 &vel = ball.velocity;
    bool vSame = vel.Valid();
    if (__builtin_expect(!vSame, 0)) {
        PhMath_Unset(true);   // as Length2 warns
        PhMath_Unset(false);  // as a copy of the arriving velocity would (below)
    }
    const double speed2 = phys_detail::squares(vel.x, vel.y, vel.z);
    ball.allowance = PhBall_EnergyAt(ball.position.y, speed2, mat.mass);
    ball.propLost = false;
    const bool wasHeld = ball.motion == MT_MAGN_ALL;
    // The velocity it arrives with, for the magnets: its own until a landing changes it (kept then).
    float landedFrom[3];
    const float *arrivingAt = &vel.x;
    const float r = ball.radius;

    // Support.
    bool sure;
    PhElem *found = find_support(ball, field, view.fast, sure);
    PhElem *rollSlope = nullptr;
    if (found == nullptr) {
        vSame = false;
        if (ball.type == TY_G_BOMBA && ball.prevSupport != nullptr)
            rollSlope = bomb_slope_roll(ball, field);
        if (rollSlope == nullptr) {
            ball.prevSupport = ball.support;
            ball.support = nullptr;
        }
    } else {
        if (__builtin_expect(ball.prevSupport == nullptr && ball.support == nullptr, 0)) {
            vSame = false;
            landedFrom[0] = vel.x, landedFrom[1] = vel.y, landedFrom[2] = vel.z;
            arrivingAt = landedFrom;
            if (land_on(ball, found))
                return 1;
            found = find_support(ball, field, view.fast, sure);
        }
        if (found != ball.support) {
            ball.prevSupport = ball.support;
            ball.support = found;
        }
    }
    // The support's class (and below its top) as the ball keeps them for the piece it last found
    // itself surely on, without a look at the piece.
    PhElem *sup = ball.support;
    bool kept = sure ? sup == ball.sureOf : sup != nullptr && keeps_piece(ball, *sup);
    int supCls = kept ? ball.sureCls : sup != nullptr ? static_cast<int>(sup->cls) : -1;
    if (found != nullptr) {
        if (supCls == PHC_GOAL && sup->cellY == ball.cellY - 1 && PhGoal_Accepts(*static_cast<PhGoal *>(sup), ball)) {
            PhBall_EnterGoal(ball, static_cast<PhGoal *>(sup));
            PhElem_Finish(&ball, FIN_ACTIVE, EF_ENTERED);
            return 1;
        }
        if (ball.type == TY_G_UVEG && supCls == PHC_SPIKED && sup->cellY == ball.cellY - 1) {
            PhElem_Finish(&ball, FIN_BROKEN, EF_DESTROYED);
            return 1;
        }
    }

    // Slope list.
    // A bomb rolling down off its support keeps that support for now, but is on the slope's list.
    if (ball.slope != nullptr && ball.slope != sup && !ball.rollingDown) {
        PhList_Remove(ball.slope->ballsOn, &ball, &PhBall::nextOnSlope);
        ball.slope = nullptr;
    }
    if (supCls == PHC_SLOPE && ball.slope == nullptr) {
        ball.slope = static_cast<PhSlope *>(sup);
        PhList_Push(ball.slope->ballsOn, &ball, &PhBall::nextOnSlope);
    }

    // Magnets pull and hold iron balls. One far from every magnet, as a walk found it before, and
    // free of them: each would be passed over, and nothing holds or releases it.
    if (ball.type == TY_G_FEM) {
        const bool far = magnets_surely_far(ball);
        if (far && !ball.attracted && ball.motion != MT_MAGN_ALL) {
            ball.trapSteps = 0;
            ball.nearMagnet = false;
            ball.heldStill = false;
        } else {
            vSame = false;
            const FV3 arriving(arrivingAt);
            if (!magnet_step(ball, r, arriving, wasHeld, !far))
                integrate = false;
        }
    }

    // Motion state by the support.
    bool keepsEnergy = false;
    if (ball.motion != MT_MAGN_ALL) {
        if (__builtin_expect(ball.support != sup, 0)) {
            sup = ball.support;
            kept = sup != nullptr && keeps_piece(ball, *sup);
            supCls = kept ? ball.sureCls : sup != nullptr ? static_cast<int>(sup->cls) : -1;
        }
        const FV3 &v = ball.velocity;
        const bool onSlope = supCls == PHC_SLOPE;
        const bool rollable = onSlope && PhBall_OnSlope(ball, *sup, 1.0f);
        // A bomb rolling down has left its flat support, however slowly it goes.
        const bool unusable = __builtin_expect(sup == nullptr, 0)
                                  ? unsupported_unusable(ball, r)
                                  : (fabsf(v.y) >= PhyParams.frictionVertical && !rollable) ||
                                        (!onSlope && (kept ? ball.sureTop : sup->boxHigh.y) <= ball.position.y - 1.01f * r) ||
                                        (ball.rollingDown && !onSlope);
        if (__builtin_expect(unusable, 0)) {
            unusable_support(ball, field, rollSlope, sup);
        } else if (ball.motion == MT_ALL && ball.neighbourCount > 10) {
            // At rest on a slope leaning on another ball: that ball holds it. Restarted here, it would
            // creep a little every step into the ball it leans on until the two lay in one place.
            ball.velocity = ball.acceleration = FV3(0, 0, 0);
            integrate = false;
        } else {
            const PhyMaterial &m = mat;
            const float s = static_cast<float>(vSame ? sqrt(speed2) : v.Length());
            const float stop = dt * (s <= PhyParams.staticSpeed ? m.staticFriction : m.rollFriction);
            bool stopped = false;
            if (__builtin_expect(!(s <= PhyParams.staticSpeed) && !(s <= stop && !ball.attracted && !onSlope), 1)) {
                // The direction scaled by one quotient rather than divided by the length in each axis.
                const float q = -m.rollFriction / s;
                const bool finite = __builtin_expect(fabsf(q) <= FLT_MAX, 1);
                ball.acceleration = finite ? v * q : s > 0 ? (v / s) * -m.rollFriction : v * -m.rollFriction;
                // Level, with the velocity and place it began with, rolling on as it was: friction
                // against the motion, less than the speed in the step, shortens each axis and leaves
                // the height, so no energy is gained (the cap would find nothing to take).
                keepsEnergy = vSame && finite && v.y == 0 && q <= 0 && dt >= 0 && !onSlope &&
                              ball.motion == MT_EVE;
            } else {
                stopped = slow_stops(ball, m, s, stop, onSlope);
            }
            if (__builtin_expect(stopped, 0)) {
                stop_ball(ball);
                integrate = false;
            } else if (onSlope && slope_near(sup, ball)) {
                roll_down_slope(ball, sup);
            } else if (ball.motion != MT_EVE) {
                set_motion_kept(ball, MT_EVE);
            }
        }
    }

    // Integration, the three axes at once: each lane makes the same float operations as the vector
    // arithmetic, whose validity checks are made once here. The spin and the orientation are the
    // view's alone: a ball the host does not show is not turned.
    const bool shown = Phys_ShownBy(view.shown, ball.element);
    ball.position.Check();
    ball.velocity.Check();
    const __m128 p0 = ball_lanes(ball.position), v0 = ball_lanes(ball.velocity);
    set_lanes(ball.prevPosition, p0);
    set_lanes(ball.lastVelocity, v0);
    __m128 at = p0;  // the place the step ends at (lane 3: 0)
    if (integrate) {
        ball.acceleration.Check();
        at = move_by(ball, p0, v0, lanes_of(ball.acceleration), dt);  // just written: loaded as stored
        // A step of no length (the run's first) has no mean velocity and turns nothing.
        if (shown && (ball.motion == MT_EVE || ball.motion == MT_EVEL) && dt > 0) {
            // One division instead of six: a last-bit difference, on a divider that is slow to answer.
            PhyDown.Check();
            const __m128 d = at - p0, down = lanes_of(PhyDown);
            // d ^ down: (y, z, x) * (z, x, y) - (z, x, y) * (y, z, x).
            const __m128 cross = yzx(d) * zxy(down) - zxy(d) * yzx(down);
            set_lanes(ball.spin, cross * splat(1.0f / (dt * r)));
        }
        if (ball.motion == MT_ALL || ball.motion == MT_MAGN_ALL)
            ball.spin = FV3(0, 0, 0);
        else if (shown && dt > 0)
            ball.orientation.TurnBy(ball.spin * dt);
    }
    if (!keepsEnergy)
        PhBall_CapEnergyOf(ball, mat.mass);  // the speed only
    phys_detail::sync_in_cell(ball, at, shown);
    ball.prevSupport = ball.support;
    note_kept_energy(ball, keepsEnergy);
    return 0;
}

// The commonest step, taken out of ball_step so that nothing of its rare paths weighs on it: a ball
// rolling level on a flat piece it is surely on (its sure box, with the fast paths), fast enough
// that friction only slows it, not shown, and if iron surely far from every magnet and free of
// them. Every test is made before anything is written: false, the ball untouched, for any other.
// Then the same operations as ball_step in the same order, and `speed2` the square of the speed it
// ends with (Length2's sums). Asked only where a level ball may use its support (the caller tells it
// from the vertical friction: fabsf(vy) is 0 here) and the host does not show every ball.
// Twin of ball_step for this case (the sure box's test is shared: in_sure_box); kept apart for
// speed (see bench/physics/NOTES.md). FastPaths.RollingStepWritesWhatTheFullStepWrites holds the
// two equal, every field a step writes, at every step.
PH_ALWAYS_INLINE bool roll_level(PhBall &ball, const StepView &view, double &speed2)
{
    PhElem *const sup = ball.support;
    // A ball's sure box is never its own (surely_on is asked only for another element): the support
    // it keeps one for is not the ball.
    if (ball.motion != MT_EVE || sup == nullptr || sup != ball.sureOf || sup != ball.sureObj ||
        ball.slope != nullptr || ball.attracted != 0 || !ball.sureKnown ||
        ball.sureGeneration != phys_detail::world().piecesGeneration)
        return false;
    // Not on a slope, nor on a goal that may take it or spikes that may break it.
    if ((1u << ball.sureCls) & ((1u << PHC_SLOPE) | (1u << PHC_GOAL) | (1u << PHC_SPIKED)))
        return false;
    // Phys_ShownBy where the kind is not 1 (every ball shown).
    const TrElem *e = ball.element;
    if (!ball.position.Valid() || !ball.velocity.Valid() || (view.shown == 2 && e != nullptr && e->actor != nullptr))
        return false;
    const __m128 p0 = ball_lanes(ball.position);
    const float r = ball.radius;
    if (!in_sure_box(ball, p0, r))  // surely_on's test
        return false;
    const bool iron = ball.type == TY_G_FEM;
    if (iron && !magnets_surely_far(ball))
        return false;
    const float vy = ball.velocity.y, py = ball.position.y;
    // Usable: level, and the piece's top not below it.
    if (!(vy == 0) || ball.sureTop <= py - 1.01f * r)
        return false;
    const PhyMaterial &m = ball.Material();
    const float now = view.now, dt = now - ball.currentTime;
    // vy squared is +0, which leaves vx squared as it is: vx vx + vz vz, x and z widened and squared
    // two at a time.
    const __m128 v0 = ball_lanes(ball.velocity);
    const __m128d xz = _mm_cvtps_pd(_mm_shuffle_ps(v0, v0, _MM_SHUFFLE(3, 3, 2, 0))), sq = _mm_mul_pd(xz, xz);
    const __m128d sum = _mm_add_sd(sq, _mm_unpackhi_pd(sq, sq));
    const double v2 = _mm_cvtsd_f64(sum);
    // The root's instruction (a sum of squares is no negative number: sqrt could not warn).
    const float s = static_cast<float>(_mm_cvtsd_f64(_mm_sqrt_sd(sum, sum)));
    if (s <= PhyParams.staticSpeed || s <= dt * m.rollFriction)
        return false;
    const float q = -m.rollFriction / s;
    if (!(fabsf(q) <= FLT_MAX) || !(q <= 0) || !(dt >= 0))
        return false;

    ball.stepStartTime = ball.currentTime;
    ball.currentTime = now;
    ball.rollingDown = ball.rollingUp = 0;
    ball.allowance = PhBall_EnergyAt(py, v2, m.mass);
    ball.propLost = false;
    if (iron) {
        ball.trapSteps = 0;
        ball.nearMagnet = false;
        ball.heldStill = false;
    }
    const __m128 a = v0 * splat(q);
    set_lanes(ball.acceleration, a);
    set_lanes(ball.prevPosition, p0);
    set_lanes(ball.lastVelocity, v0);
    const __m128 v1 = v0 + a * splat(dt);  // move_by's velocity
    phys_detail::sync_in_cell(ball, move_by(ball, p0, v0, a, dt), false);
    ball.prevSupport = sup;  // nothing above sets the support
    note_kept_energy(ball, true);  // a level roll only slows: ball_step's keepsEnergy
    // Length2's sums, from the velocity just set (and so valid).
    const __m128d xy = _mm_cvtps_pd(v1), sq1 = _mm_mul_pd(xy, xy);
    const double z = lane_x(_mm_movehl_ps(v1, v1));
    speed2 = (_mm_cvtsd_f64(sq1) + _mm_cvtsd_f64(_mm_unpackhi_pd(sq1, sq1))) + z * z;
    return true;
}

}  // namespace

int PhBall_Step(PhBall &ball, TrPalya *field, int32_t timeMs)
{
    return ball_step(ball, field, step_view(timeMs));
}

namespace phys_detail {

// Motion: each ball's own step, or what stands for it. True when no ball moves.
__attribute__((noinline)) bool move_balls(PhWorld &w, TrPalya *field, int32_t timeMs, float now)
{
    bool atRest = true;
    const RootAbove aboveEpsilon(PhyParams.epsilon);  // read once: no ball's step changes it
    const StepView view = step_view(timeMs);         // nor these
    // The level roll: with the fast paths, where a level ball may use its support (fabsf(vy) of 0
    // below the vertical friction), unless the host shows every ball.
    const bool rolls = view.fast && !(0.0f >= PhyParams.frictionVertical) && view.shown != 1;
    for (PhBall *b : scratch(w).awake.balls) {
        if (b->quiet) {
            b->stepStartTime = b->currentTime;
            b->currentTime = now;
            // As its step would: what it may keep after a push is what it has now.
            b->allowance = PhBall_Energy(*b);
        } else if (b->sinking) {
            atRest = false;
            b->stepStartTime = b->currentTime;
            b->currentTime = now;
            if (PhBall_Sink(*b))
                PhElem_Finish(b, FIN_SUNK, EF_SUNK);
        } else if (b->finishCode == 0 && b->blockedSteps > PH_BLOCKED_STEPS && b->velocity.Length2() == 0 &&
                   touching(*b) == b->heldTouching) {
            // Held where it is (see count_still) until something sets it going, a piece changes or
            // the balls touching it change (one it leaned on may have left).
            b->stepStartTime = b->currentTime;
            b->currentTime = now;
        } else if (b->finishCode == 0) {
            if (b->blockedSteps > PH_BLOCKED_STEPS)
                b->blockedSteps = 0;
            double speed2;
            if (!(rolls && roll_level(*b, view, speed2))) {
                ball_step(*b, field, view);
                speed2 = b->velocity.Length2();
            }
            if (aboveEpsilon(speed2)) {
                atRest = false;
                b->nudged = true;  // it tried to move
            } else {
                FV3 nudge;
                // A ball a magnet holds stays where it is held.
                if (!b->attracted && b->blockedSteps <= PH_BLOCKED_STEPS && Env_RestNudge(*b, &nudge)) {
                    atRest = false;
                    b->nudged = true;
                    b->velocity = nudge;
                    PhBall_SetMotion(*b, MT_EVE, b->position, nudge, b->currentTime, 1);
                }
            }
        }
    }
    return atRest;
}

}  // namespace phys_detail
