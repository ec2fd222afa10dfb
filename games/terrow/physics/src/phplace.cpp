// The placement helpers of a ball: onto its support, along its lane, back into the field, and off
// a point or a plane it cut into.
#include <math.h>

#include "terrow/phys/phmsg.h"
#include "terrow/phys/phobj.h"

// Returns 1 once pos is placed and 0 with no support, outside a slope's zones without force, or
// with an orientation outside 0..3. On a non-slope the centre goes a radius above 0.55 times the
// layer CellOf gives for pos.y.
int Env_PlaceOnSupport(PhBall &ball, PhElem *support, FV3 &pos, int clearVertical, int force)
{
    PhScope scope;
    const float r = ball.radius;
    if (support == nullptr)
        return 0;
    if (support->cls != PHC_SLOPE) {
        pos.y = 0.55f * static_cast<float>(CellOf(0.55f, pos.y)) + r;
        if (clearVertical)
            ball.velocity.y = 0;
        return 1;
    }
    PhZoneCode zc = PhElem_Classify(support->boxLow, support->boxHigh, pos, r, nullptr);
    const int o = support->Orientation();
    const int xz = zc.Zone(0), xd = zc.Detail(0), zz = zc.Zone(2), zd = zc.Detail(2);
    bool applies = false;
    switch (o) {
    case 0: applies = xz >= 5 && xd >= 5 && zz >= 4 && zz <= 6; break;
    case 2: applies = xz <= 5 && xd <= 5 && zz >= 4 && zz <= 6; break;
    case 1: applies = xz >= 4 && xz <= 6 && zd <= 5 && zz <= 5; break;
    case 3: applies = xz >= 4 && xz <= 6 && zd >= 5 && zz >= 5; break;
    default: break;
    }
    if (!applies && !force)
        return 0;
    static const int k_key[4] = {3, 0, 1, 2};
    // Force can set applies for any orientation, so this keeps the k_key index in range.
    if (o < 0 || o > 3)
        return 0;
    const FV3 k = PhyDerived.slopeDir[k_key[o]] * r;
    FV3 q = pos + k;
    const FV3 &lo = support->boxLow, &hi = support->boxHigh;
    float along = 0, d = 0;
    bool over = false;
    switch (o) {
    // along is q's distance up the slope from its low edge, over whether q is still within the
    // box, and d the centre's distance from the box's far edge.
    case 0: along = q.x - lo.x; over = q.x <= hi.x; d = hi.x - pos.x; break;
    case 1: along = hi.z - q.z; over = q.z >= lo.z; d = pos.z - lo.z; break;
    case 2: along = hi.x - q.x; over = q.x >= lo.x; d = pos.x - lo.x; break;
    default: along = q.z - lo.z; over = q.z <= hi.z; d = hi.z - pos.z; break;
    }
    if (over) {
        // The slope rises 0.55 per unit along: along 0.5 puts q at lo.y + 0.275, and pos keeps its
        // offset k from q.
        q.y = lo.y + 0.55f * along;
        pos = q - k;
    } else if (r >= fabsf(d)) {
        pos.y = sqrtf(r * r - d * d) + hi.y;
    }
    // The velocity's part along the support's up is removed and the rest is scaled back to the old
    // speed; a velocity left with zero length stays zero.
    if (clearVertical) {
        const double speed = ball.velocity.Length();
        FV3 v = ball.velocity - support->up * static_cast<float>(ball.velocity.Dot(support->up));
        if (v.Length() > 0)
            v.SetLength(speed);
        ball.velocity = v;
    }
    return 1;
}

namespace {

// Whether motion with velocity v in `state` runs along an axis.
int axis_aligned(int state, int lane, const FV3 &v)
{
    if (state == MT_ALL || state == MT_MAGN_ALL)
        return 0;
    const float eps = PhyParams.epsilon;
    // Lane 0 always counts as aligned. Otherwise one component must be within epsilon or at most a
    // twentieth of the other: v (1, 0, 0.04) gives |x/z| 25, aligned.
    if (lane == 0 || fabsf(v.z) <= eps || fabsf(v.x / v.z) >= 20 || fabsf(v.x) <= eps)
        return 1;
    return fabsf(v.z / v.x) >= 20 ? 1 : 0;
}

}  // namespace

int Env_AxisAligned(const PhBall &ball) { return axis_aligned(ball.motion, ball.lane, ball.velocity); }

int Env_AxisAlignedFor(int state, int lane, const FV3 &v) { return axis_aligned(state, lane, v); }

int Env_LaneOf(PhBall &ball)
{
    FV3 &v = ball.velocity;
    if (ball.motion == MT_ALL || ball.motion == MT_MAGN_ALL || (v.x == 0 && v.z == 0))
        return 0;
    // Mostly along z: the velocity's x is zeroed in place, and the lane depends on whether the x
    // fraction lies within 0.4..0.6.
    if (v.z != 0 && fabsf(v.x / v.z) <= 20) {
        if (v.x != 0 && fabsf(v.z / v.x) <= 20)
            return 0;
        v.x = 0;
        const float f = Frac(ball.position.x);
        return f >= 0.4f && f <= 0.6f ? 2 : 6;
    }
    // Otherwise mostly along x, handled the same way with z.
    v.z = 0;
    const float f = Frac(ball.position.z);
    return f >= 0.4f && f <= 0.6f ? 1 : 5;
}

int Env_ClampToField(PhBall &ball)
{
    const float r = ball.radius;
    FV3 &p = ball.position;
    const float hx = phys_detail::world().sizeXf - r, hz = phys_detail::world().sizeZf - r;
    if (r <= p.x && p.x <= hx && r <= p.z && p.z <= hz)
        return 0;
    p.x = p.x < r ? r : (p.x > hx ? hx : p.x);
    p.z = p.z < r ? r : (p.z > hz ? hz : p.z);
    // The cell is recomputed after the clamp.
    ball.UpdateCell();
    return 1;
}

int Env_BackOffPoint(PhBall &ball, const FV3 &point)
{
    PhScope scope;
    const float r = ball.radius;
    if (ball.velocity.Length() <= 0)
        return 0;
    const FV3 u = ball.velocity.Normalised();  // the direction only: the speed stays
    // f is the foot of the perpendicular from point onto the line of motion.
    const FV3 f = ball.position + u * static_cast<float>((point - ball.position).Dot(u));
    const double h2 = (point - f).Length2();
    if (double(r) * r < h2)
        return 0;
    // The ball goes back along u until point is exactly r away: r 1 and h2 0.36 leave it 0.8
    // behind f.
    ball.position = f - u * static_cast<float>(sqrt(double(r) * r - h2));
    return 1;
}

int Env_BackOffPlane(PhBall &ball, const PhPlane &plane, const FV3 &w)
{
    PhScope scope;
    const double len = w.Length();
    if (len <= 0 || ball.velocity.Length() <= 0)
        return 1;
    const FV3 hit = Plane_Hit(plane, PhLine{ball.position, ball.velocity.Normalised()});
    // The distance from the hit point is scaled by radius over w's length.
    ball.position = hit + (ball.position - hit) * static_cast<float>(ball.radius / len);
    return 1;
}
