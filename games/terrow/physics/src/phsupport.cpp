// The piece under a ball: the probe points its step searches when its sure box does not tell, the
// support slots of its element (the columns below it and those it reaches over), and whether it
// may roll on a slope.
#include <math.h>

#include "phpass.h"

using namespace phys_detail;

namespace {

// The key whose slope direction is the unit normal into the surface of a slope of orientation o.
int touch_key(int o)
{
    static const int key[4] = {3, 0, 1, 2};
    return key[o & 3];
}

// The unit normal into a slope's surface for its orientation.
const FV3 &slope_normal(int o) { return PhyDerived.slopeDir[touch_key(o)]; }

// A ball within 0.2 of a cell border along the axis of key k and moving towards it: the step of 0.1
// towards that border.
bool toward_border(const PhBall &ball, int k, FV3 *step)
{
    const bool alongX = (k & 1) != 0;
    const float f = Frac(alongX ? ball.position.x : ball.position.z);
    const float v = alongX ? ball.velocity.x : ball.velocity.z;
    float d = 0;
    if (f < 0.2f && v < 0)
        d = -0.1f;
    else if (f > 0.8f && v > 0)
        d = 0.1f;
    else
        return false;
    *step = alongX ? FV3(d, 0, 0) : FV3(0, 0, d);
    return true;
}

}  // namespace

namespace phys_detail {

PhElem *obj_at(TrPalya *field, const FV3 &p, const PhBall &ball)
{
    TrElem *e = Phys_ElemAtPoint(field, p, &ball);
    return e != nullptr ? e->physObject : nullptr;
}

PhElem *slope_at(const FV3 &p, const PhBall &ball)
{
    TrElem *e = Phys_SlopeAtPoint(p);
    return e != nullptr && e->physObject != &ball ? e->physObject : nullptr;
}

// The piece under the ball that find_support does not see at once: searched in a fixed order of
// probe points.
__attribute__((noinline)) PhElem *find_support_walk(PhBall &ball, TrPalya *field)
{
    const float r = ball.radius;
    const FV3 &c = ball.position;
    const FV3 bottom = c + FV3(0, -r, 0);
    if (PhElem *o = obj_at(field, bottom, ball))
        return o;
    // The touch point of a ball lying on a ramp is on its surface: probe a hair inside.
    for (int k = 0; k < 4; k++) {
        const FV3 q = c + PhyDerived.slopeDir[k] * (r + 0.002f);
        if (PhElem *s = slope_at(q, ball))
            return s;
        // A ball on its way over the border of its slope's cell may lift off the surface a little:
        // look a step ahead, or a little lower.
        FV3 step;
        if (ball.slope != nullptr && touch_key(ball.slope->Orientation()) == k && toward_border(ball, k, &step)) {
            if (PhElem *s = slope_at(q + step, ball))
                return s;
            if (PhElem *s = slope_at(q - FV3(0, 0.055f, 0), ball))
                return s;
        }
    }
    if (PhElem *own = Phys_ObjAtCell(ball.cellX, ball.cellY, ball.cellZ, &ball))
        if (own->cls == PHC_SLOPE)
            return nullptr;
    if (c.y - 1.01f * r <= 0)
        if (PhElem *o = obj_at(field, c + FV3(0, -1.01f * r, 0), ball))
            return o;
    PhElem *o = obj_at(field, c + FV3(0, -0.55f, 0), ball);
    if (o != nullptr && o->cls == PHC_GOAL && PhGoal_Accepts(*static_cast<PhGoal *>(o), ball))
        return o;
    return nullptr;
}

// The four support slots of the ball's element: the column below it and the ones it reaches over.
__attribute__((noinline)) void record_supports(PhBall &ball)
{
    TrElem **slots = ball.element->shadowReceivers;
    if (ball.goal != nullptr || ball.sinking) {
        if (ball.position.y <= ball.goalHigh.y) {
            slots[0] = nullptr;
            ball.slotsValid = false;
            return;
        }
    }
    ball.zone = ball.ClassifyInCell(nullptr);
    const int dx = ball.zone.Detail(0), dz = ball.zone.Detail(2);
    const int x = ball.cellX, y = ball.cellY, z = ball.cellZ;
    // The same cell and zone details (x and z, as their bits of the zone code) over the same pieces
    // find the same columns.
    const uint32_t details = ball.zone.bits & PhZoneCode::k_xzDetails;
    const __m128i key = ints4(x, y, z, static_cast<int32_t>(details));
    const uint32_t gen = phys_detail::world().piecesGeneration;
    if (ball.slotsValid && ball.slotsGeneration == gen &&
        same_ints(key, load_ints(ball.slotsKey)))
        return;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(ball.slotsKey), key);
    ball.slotsGeneration = gen;
    ball.slotsValid = true;
    // A calm box stands for the slots it was kept with: a ball that left it where no new box was
    // kept (near the wall, moved by a caller or a push) may come back to it with these.
    ball.calmRadius = NAN;
    const int sx = dx < 5 ? -1 : 1, sz = dz < 5 ? -1 : 1;
    const int n = Phys_SupportsBelow(x, y, z, sx, sz, dx != 5, dz != 5, &ball, slots);
    if (n < 4)
        slots[n] = nullptr;
}

}  // namespace phys_detail

bool PhBall_OnSlope(const PhBall &ball, const PhElem &s, float f)
{
    PhScope scope;
    const auto &slope = static_cast<const PhRamp &>(s);
    if (slope.geom == nullptr || fabs(s.up.Dot(ball.velocity)) > PhyParams.frictionVertical)
        return false;
    const int o = s.Orientation();
    const float r = ball.radius;
    const FV3 &p = ball.position;
    FV3 q = p + slope_normal(o) * (r * f);
    FV3 w;
    const int k = Ramp_Region(*slope.geom, q, &w);
    if (k == 0 || (k >= 0 && w.Length() < 0.001 && (k == 1 || k == 13 || k == 14)))
        return true;
    const FV3 &lo = s.boxLow, &hi = s.boxHigh;
    if ((o == 0 && q.x > hi.x) || (o == 1 && q.z < lo.z) || (o == 2 && q.x < lo.x) || (o == 3 && q.z > hi.z))
        return false;
    const float d = o == 0 ? hi.x - p.x : o == 1 ? p.z - lo.z : o == 2 ? p.x - lo.x : hi.z - p.z;
    if (fabsf(d) <= r)
        q.y = hi.y - (r - sqrtf(r * r - d * d));
    FV3 dv;
    int code = 0;
    if (!Ramp_Contact(*slope.geom, p, ball.velocity, r, &dv, &code, 0.001f))
        return false;
    return Ramp_Region(*slope.geom, q, &w) == 0;
}
