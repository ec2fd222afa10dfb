// A bomb that loses its support over a slope rolls onto it, down or up over its crest, instead of
// flying and exploding where it lands.
#include <math.h>

#include "phpass.h"

using namespace phys_detail;

namespace {

// v turned into the plane whose normal is up, its speed kept.
void turn_onto(FV3 &v, const FV3 &up)
{
    const double speed = v.Length();
    v -= up * static_cast<float>(v.Dot(up));
    if (v.Length() > 0)
        v.SetLength(static_cast<float>(speed));
}

// Gravity less its part along a slope's up vector.
FV3 gravity_along(const FV3 &up)
{
    const FV3 &g = PhyDerived.gravity;
    return g - up * static_cast<float>(g.Dot(up));
}

void list_on_slope(PhBall &ball, PhSlope *slope)
{
    if (ball.slope == slope)
        return;
    if (ball.slope != nullptr)
        PhList_Remove(ball.slope->ballsOn, &ball, &PhBall::nextOnSlope);
    ball.slope = slope;
    PhList_Push(slope->ballsOn, &ball, &PhBall::nextOnSlope);
}

// A bomb going down over a slope's crest stays seated on it and moves round it: turned onto the ramp
// plane at once it would cut into the crest (and the piece it leaves) and strike it.
void roll_over_crest(PhBall &ball, PhElem *slope)
{
    Env_PlaceOnSupport(ball, slope, ball.position, 0, 1);
    const FV3 &p = ball.position, &lo = slope->boxLow, &hi = slope->boxHigh;
    const int o = slope->Orientation();
    const FV3 crest = o == 0 ? FV3(hi.x, hi.y, p.z)
                    : o == 1 ? FV3(p.x, hi.y, lo.z)
                    : o == 2 ? FV3(lo.x, hi.y, p.z)
                             : FV3(p.x, hi.y, hi.z);
    FV3 e = p - crest;
    if (!(e.Length() > 0) || e.Length() > ball.radius * 1.001) {
        ball.acceleration = gravity_along(slope->up);  // already clear of the crest
        return;
    }
    e.Normalise();
    turn_onto(ball.velocity, e);
    ball.acceleration = gravity_along(e);
}

}  // namespace

namespace phys_detail {

// A bomb that has lost its support over a slope rolls onto it instead of flying (and exploding on
// landing): down it, or up over its crest. The slope, or none when the bomb simply loses its support.
PhElem *bomb_slope_roll(PhBall &ball, TrPalya *field)
{
    PhElem *s = obj_at(field, ball.position - FV3(0, 0.55f, 0), ball);
    if (s == nullptr || s->cls != PHC_SLOPE)
        return nullptr;
    const int o = s->Orientation();
    const bool alongX = o == 0 || o == 2;
    const FV3 &v = ball.velocity;
    const float va = alongX ? v.x : v.z, vo = alongX ? v.z : v.x;
    if (!(fabsf(va) > fabsf(vo)))
        return nullptr;
    const bool down = (o == 0 || o == 3) ? va < 0 : va > 0;
    const bool prevSlope = ball.prevSupport != nullptr && ball.prevSupport->cls == PHC_SLOPE;
    if (down) {
        ball.rollingDown = 1;
        if (!prevSlope || ball.motion == MT_LEGORDUL)
            turn_onto(ball.velocity, s->up);
        if (ball.motion != MT_LEGORDUL) {
            FV3 p = ball.position;
            Env_PlaceOnSupport(ball, s, p, 0, 1);
            PhBall_SetMotion(ball, MT_LEGORDUL, p, ball.velocity, ball.stepStartTime, 0);
            list_on_slope(ball, static_cast<PhSlope *>(s));
        }
    } else {
        ball.rollingUp = 1;
        if (prevSlope || ball.motion == MT_FOLGORDUL)
            turn_onto(ball.velocity, s->up);
        if (ball.motion != MT_FOLGORDUL)
            PhBall_SetMotion(ball, MT_FOLGORDUL, ball.position, ball.velocity, ball.stepStartTime, 0);
    }
    return s;
}

// A bomb rolling off its support's edge (state 6 or 7) whose support no longer carries it: down, it
// goes to state 2 once the slope is under it; up over the crest it lands on the piece beyond in
// state 1. Meanwhile it rolls on with gravity along the slope. False when it flies instead.
bool slope_roll_goes_on(PhBall &ball, TrPalya *field, PhElem *rollSlope)
{
    const float r = ball.radius;
    if (ball.motion == MT_LEGORDUL && rollSlope != nullptr) {
        PhElem *on = slope_at(ball.position - rollSlope->up * (1.1f * r), ball);
        if (on == nullptr) {
            roll_over_crest(ball, rollSlope);
            return true;
        }
        ball.prevSupport = ball.support;
        ball.support = on;
        list_on_slope(ball, static_cast<PhSlope *>(on));
        PhBall_SetMotion(ball, MT_EVEL, ball.position, ball.velocity, ball.stepStartTime, 0);
        ball.acceleration = gravity_along(on->up);
        return true;
    }
    if (ball.motion != MT_FOLGORDUL)
        return false;
    PhElem *under = obj_at(field, ball.position - FV3(0, 0.55f, 0), ball);
    if (under == nullptr)
        return false;
    if (under->cls == PHC_SLOPE) {
        ball.acceleration = gravity_along(under->up);
        return true;
    }
    ball.prevSupport = ball.support;
    ball.support = under;
    Env_PlaceOnSupport(ball, under, ball.position, 1, 0);
    PhBall_SetMotion(ball, MT_EVE, ball.position, ball.velocity, ball.stepStartTime, 1);
    const double s = ball.velocity.Length();
    ball.acceleration = s > 0 ? ball.velocity.Normalised() * -ball.Material().rollFriction : FV3(0, 0, 0);
    return true;
}

}  // namespace phys_detail
