// The ball: how it starts, changes its motion, bounces off pieces and the field's wall, sinks into a
// goal, and what its impacts tell the game.
#include <math.h>
#include <string.h>
#include <emmintrin.h>

#include "phcell.h"
#include "phutil.h"

#include "terrow/phys/phobj.h"

namespace {

using phys_detail::in;
using phys_detail::ints4;
using phys_detail::lanes4;
using phys_detail::lanes_of;
using phys_detail::sync_in_cell;
using phys_detail::update_cell;
using phys_detail::write_actor;
using phys_detail::zones_inside;

// Kinds outside 0..PHY_KINDS-1 fall back to material 0, so a kind of -1 or PHY_KINDS reads
// material[0] rather than past the table.
const PhyMaterial &material_of(int32_t kind)
{
    return PhyParams.material[kind >= 0 && kind < PHY_KINDS ? kind : 0];
}

// The restitution chain's last steps: slow bounces lose almost everything; the bounce mode decides
// what happens along the surface (a zero restitution leaves the tangential part as it is).
void apply_restitution(float e, const FV3 &vN, const FV3 &vT, FV3 *outN, FV3 *outT)
{
    *outN = vN * -e;
    *outT = vT;
    // Bounce mode 1 scales the tangential part by e and mode 2 divides it by e; any other mode
    // keeps it. For example, with e 0.5 and vT (2, 0, 0), mode 1 gives (1, 0, 0) and mode 2 gives
    // (4, 0, 0).
    if (PhyParams.bounceMode == 1)
        *outT = vT * e;
    else if (PhyParams.bounceMode == 2 && e != 0)
        *outT = vT / e;
}

// The ball's own overload: the actor is written as shown only when the host shows the ball's
// element.
inline void write_actor(PhBall &ball) { write_actor(ball, Phys_Shown(ball.element)); }

// The rest of the step after a contact, with the acceleration's horizontal part mirrored about the
// contact's horizontal normal.
void run_on(PhBall &ball, const FV3 &n, float t, bool extraDamping)
{
    // h is the horizontal part of the contact normal. A purely vertical normal has length 0 here
    // and leaves the acceleration unmirrored.
    FV3 h(n.x, 0, n.z);
    FV3 a = ball.acceleration;
    if (h.Length() > 0) {
        h.Normalise();
        const float ah = static_cast<float>(FV3(a.x, 0, a.z).Dot(h));
        // This reflects the horizontal acceleration as a - 2(a·h)h. For example, a = (1, 0, 0)
        // against h = (1, 0, 0) becomes (-1, 0, 0); y is kept.
        a = FV3(a.x - 2 * ah * h.x, a.y, a.z - 2 * ah * h.z);
    }
    // By default the ball runs from the contact time to the step's end. A ball in a lane, without
    // extra damping, instead advances by the whole step's length from stepStartTime.
    float dt = ball.currentTime - t;
    if (!extraDamping && ball.lane != 0)
        dt = ball.currentTime - ball.stepStartTime;
    // This adds the constant-acceleration displacement v·dt + a·dt²/2, from the segment's
    // lastVelocity, to wherever the ball now is.
    ball.position += (ball.lastVelocity + a * (dt / 2)) * dt;
}

// Position and velocity of the ball's current segment at time t.
void advance_to(PhBall &ball, float t)
{
    // The segment starts at prevPosition with lastVelocity at stepStartTime, so both position and
    // velocity at t follow exactly from the constant acceleration.
    const float dt = t - ball.stepStartTime;
    ball.position = ball.prevPosition + (ball.lastVelocity + ball.acceleration * (dt / 2)) * dt;
    ball.velocity = ball.lastVelocity + ball.acceleration * dt;
}

// Whether float(sqrt(d2)) > c: the square tells away from the border, the root decides near it.
// Only where a float near c rounds by a relative step (not among the denormals) and c * c is finite.
bool distance_above(double d2, double c)
{
    // Outside this range the root is always taken. The ±0.01% band on c² is far wider than float
    // rounding, so only a distance within it needs sqrt. For example, with c 1, d2 1.0002 is above
    // at once, and d2 1.00005 goes to the root.
    if (c > 1e-30 && c < 1e150) {
        const double c2 = c * c;
        if (d2 > c2 * 1.0001)
            return true;
        if (d2 < c2 * 0.9999)
            return false;
    }
    return static_cast<float>(sqrt(d2)) > c;
}

// Only raises a counter, so a step keeps the strongest level any impact reached.
void raise(int32_t &counter, int level)
{
    if (counter < level)
        counter = level;
}

}  // namespace

PhBall::PhBall(TrElem *e, int32_t i) : PhElem(e, i, PHC_BALL)
{
    PhScope scope;
    // A derived radius that is not positive, such as one not yet computed, falls back to 0.35.
    radius = PhyDerived.ballRadius > 0 ? PhyDerived.ballRadius : 0.35f;
    // Bumping ballListChanges tells the step that its cached array of the list no longer holds.
    PhList_Push(phys_detail::world().balls, this, &PhBall::nextBall);
    phys_detail::world().ballListChanges++;
    const float s = PhyParams.launchSpeed;
    // Direction keys 0..3 launch the ball at launchSpeed along -z, -x, +z and +x. Odd keys, which
    // move along x, take lane 1 and even keys lane 2.
    static const float k_dir[4][3] = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    const int32_t key = e->io->direction;
    if (key >= 0 && key <= 3) {
        velocity = FV3(k_dir[key][0] * s, k_dir[key][1] * s, k_dir[key][2] * s);
        lane = (key & 1) ? 1 : 2;
    } else {
        velocity = FV3(0, 0, 0);  // no direction set: the ball starts still
        lane = 0;
    }
    motion = prevMotion = MT_EVE;
    lastVelocity = moveStartVel = velocity;
    acceleration = FV3(0, 0, 0);
    spin = FV3(0, 0, 0);
    impactVelocity = FV3(0, 0, 0);
    float rows[9];
    const PhHost &host = Phys_Host();
    if (host.readMatrix != nullptr && host.readMatrix(e, rows))
        orientation = M33(rows);
    else
        orientation = M33(FV3(0, 0, 0));  // identity
    // The ball starts at its cell's centre across x and z, resting on the layer floor: layers are
    // 0.55 high, so cellY 2 with radius 0.35 gives y = 1.1 + 0.35 = 1.45.
    position = FV3(cellX + 0.5f, cellY * 0.55f + radius, cellZ + 0.5f);
    centre = position;
    prevPosition = moveStartPos = position;
    halfSize = FV3(radius, radius, radius);
    // The box is the cube of side 2r around the centre.
    SetBox(position - halfSize, position + halfSize, false);
    prevCellX = cellX;
    prevCellY = cellY;
    prevCellZ = cellZ;
    // startEnergy keeps the energy at the build, for comparison with later steps.
    energy = startEnergy = PhBall_Energy(*this);
    e->io->flags &= ~EF_ENTERED;
    zone = ClassifyInCell(nullptr);
    // The host works at a tenth of the physics scale, so the view position starts at position ×
    // 0.1.
    viewPosition = position * 0.1f;
    // Every neighbour slot starts empty, with index -1.
    for (PhNeighbour &n : around)
        n = PhNeighbour{nullptr, -1, 0};
}

PhBall::~PhBall()
{
    PhWorld &w = phys_detail::world();
    // The change count is bumped even while the world is torn down; unlinking is skipped then,
    // since every list goes with the world.
    phys_detail::world().ballListChanges++;
    if (w.tearingDown)
        return;
    // The ball is unlinked from the magnet holding it, the world list and its slope's list, and
    // tracedBall is cleared, so none of them keeps pointing at the freed ball.
    if (magnet != nullptr)
        PhList_Remove(magnet->held, this, &PhBall::nextHeld);
    PhList_Remove(w.balls, this, &PhBall::nextBall);
    if (w.tracedBall == this)
        w.tracedBall = nullptr;
    if (slope != nullptr)
        PhList_Remove(slope->ballsOn, this, &PhBall::nextOnSlope);
}

float PhBall::DistanceTo(const PhBall &ball) const
{
    PhScope scope;
    return static_cast<float>((position - ball.position).Length());
}

int PhBall::Contact(PhBall &ball, FV3 *c, int *code, float tolerance)
{
    (void)code;
    (void)tolerance;
    PhScope scope;
    // The distance as DistanceTo gives it, compared as its square away from each border.
    const double d2 = (position - ball.position).Length2();
    // Balls are apart once the distance exceeds 0.9 of the radii's sum. For example, two balls of
    // radius 0.35 meet only within 0.63.
    if (distance_above(d2, 0.9f * (radius + ball.radius)))
        return 0;
    // Balls locked to different lanes must also come within 0.9 × halfRoot2 before they meet.
    if (lane != 0 && ball.lane != 0 && lane != ball.lane && distance_above(d2, 0.9 * PhyDerived.halfRoot2))
        return 0;
    *c = ball.position - position;
    // rel is the other ball's displacement over the step minus this one's. A negative dot with c
    // means the gap is closing, which gives 1; balls already parting give 0 even when touching.
    const FV3 rel = (ball.position - ball.prevPosition) - (position - prevPosition);
    return c->Dot(rel) < 0 ? 1 : 0;
}

TrElem *PhBall::FilterCandidate(TrElem *candidate, const FV3 &point)
{
    PhScope scope;
    // A point within one radius of the centre lies inside the ball itself, so that candidate is
    // dropped.
    return (position - point).Length() <= radius ? nullptr : candidate;
}

PhZoneCode PhBall::ClassifyInCellAnew(FV3 *closest) const
{
    // Without a closest point wanted, the cached zone is reused when the vectorised test says the
    // ball still lies inside its zones.
    if (closest == nullptr &&
        zones_inside(*this, ints4(cellX, cellY, cellZ, 0), lanes4(position.x, position.y, position.z, radius)))
        return zoneFound;
    // The cell's box spans one unit across x and z and one 0.55 layer in height, starting at layer
    // cellY.
    const FV3 lo(static_cast<float>(cellX), 0.55f * cellY, static_cast<float>(cellZ));
    return PhElem_Classify(lo, lo + FV3(1.0f, 0.55f, 1.0f), position, radius, closest);
}

void PhBall::UpdateCell() { update_cell(*this, lanes_of(position)); }

void PhBall_SyncInCell(PhBall &ball, bool shown)
{
    const FV3 &c = ball.position;
    sync_in_cell(ball, lanes_of(c), shown);
}

namespace {

// This rescales v to the length sqrt(want2) and keeps its direction. A zero or NaN v is left
// alone, and a want2 that is not positive stops it. For example, v (3, 0, 4) with want2 100 scales
// by 2 to (6, 0, 8).
void set_speed2(FV3 &v, double want2)
{
    const double have2 = v.Length2();
    if (!(have2 > 0))
        return;
    if (!(want2 > 0)) {
        v = FV3(0, 0, 0);
        return;
    }
    v *= static_cast<float>(sqrt(want2 / have2));
}

}  // namespace

void PhBall_PayLift(PhBall &ball, float dy, FV3 &v)
{
    if (!(dy > 0))
        return;
    // Climbing dy costs 2·g·dy of squared speed, as v² = v0² - 2g·dy. For example, with gravity
    // 10, dy 0.55 costs 11, so speed 4 drops to sqrt(5) ≈ 2.24.
    const double cost = 2.0 * PhyParams.gravity * dy;
    // When v is the ball's own velocity it is paid only once, by the call below.
    if (&v != &ball.velocity)
        set_speed2(ball.velocity, ball.velocity.Length2() - cost);
    set_speed2(v, v.Length2() - cost);
}

bool PhBall_AffordsLift(const FV3 &v, float dy)
{
    // No climb (dy ≤ 0 or NaN) is always affordable.
    return !(dy > 0) || v.Length2() >= 2.0 * PhyParams.gravity * dy;
}

void PhBall_LowerToAllowance(PhBall &ball)
{
    // Whatever speed is left after the height is paid for.
    const float m = ball.Material().mass;
    // allowance / m - g·y is the energy per mass left for motion, that is v²/2, so the speed's
    // square is set to twice it. A negative remainder stops the ball.
    const double kinetic = static_cast<double>(ball.allowance) / m - static_cast<double>(PhyParams.gravity) * ball.position.y;
    set_speed2(ball.velocity, 2.0 * kinetic);
}

void PhBall_SetMotion(PhBall &ball, int state, const FV3 &p, const FV3 &v, float t, int settle)
{
    PhScope scope;
    FV3 vel = v;
    FV3 pos = p;
    const int cur = ball.motion;
    // Damping applies whenever the ball enters or leaves MT_LEGORDUL or MT_FOLGORDUL.
    if (cur == MT_LEGORDUL || cur == MT_FOLGORDUL || state == MT_LEGORDUL || state == MT_FOLGORDUL)
        vel *= PhyParams.damping;
    const FV3 arriving = vel;  // what a lift onto the support is paid from, before a hold stops the ball
    // Leaving MT_ALL or MT_MAGN_ALL re-judges the lane. Equal speeds across x and z keep the
    // present lane.
    if (cur == MT_ALL || cur == MT_MAGN_ALL) {
        // The lane of the motion that starts: judged on the new state and velocity, since the ball
        // at rest has none to judge.
        const float ax = fabsf(vel.x), az = fabsf(vel.z);
        int lane = ball.lane;
        bool check = true;
        // A ball almost still on a slope takes its lane from the slope's orientation: 0 or 2 gives
        // 5, any other gives 6.
        if (ax < 0.01f && az < 0.01f && ball.support != nullptr && ball.support->cls == PHC_SLOPE) {
            const int o = ball.support->Orientation();
            lane = (o == 0 || o == 2) ? 5 : 6;
        } else if (Env_AxisAlignedFor(state, lane, vel) == 0) {
            lane = 0;
            check = false;
        } else if (ax > az) {
            lane = 5;
        } else if (ax < az) {
            lane = 6;
        }
        // Lanes 5 and 6 narrow to 1 and 2 when the ball sits within 0.1 of the cell's middle
        // across the other axis. For example, lane 5 at z 3.45 has fz 0.45 and becomes lane 1.
        if (check) {
            const float fz = Frac(pos.z), fx = Frac(pos.x);
            if (lane == 5 && fz >= 0.4f && fz <= 0.6f)
                lane = 1;
            else if (lane == 6 && fx >= 0.4f && fx <= 0.6f)
                lane = 2;
        }
        ball.lane = lane;
    }
    // The previous state and the change time are recorded before the rest states zero the
    // velocity; arriving still holds the speed they had.
    ball.prevMotion = cur;
    ball.motion = state;
    ball.changeTime = t;
    if (state == MT_ALL || state == MT_MAGN_ALL) {
        vel = FV3(0, 0, 0);
        ball.spin = FV3(0, 0, 0);
        ball.acceleration = FV3(0, 0, 0);
    }
    ball.velocity = vel;
    // With settle, the ball is set on its support only where the arriving speed pays the rise.
    // Both the local vel and ball.velocity are then paid and clipped, since they are separate
    // copies.
    if (ball.support != nullptr && settle) {
        FV3 placed = pos;
        Env_PlaceOnSupport(ball, ball.support, placed, 0, 0);
        const float dy = placed.y - pos.y;
        if (PhBall_AffordsLift(arriving, dy)) {
            pos = placed;
            PhBall_PayLift(ball, dy, vel);
        }
        PhBall_ClipToSupport(ball, vel);
        PhBall_ClipToSupport(ball, ball.velocity);
    }
    // The new segment starts here: advance_to reads prevPosition and lastVelocity, and
    // impactVelocity keeps the previous segment's velocity.
    ball.moveStartVel = vel;
    ball.moveStartPos = pos;
    ball.position = pos;
    ball.prevPosition = ball.position;
    ball.impactVelocity = ball.lastVelocity;
    ball.lastVelocity = ball.velocity;
}

int PhBall_HardImpact(PhBall &ball, const FV3 &c)
{
    if (ball.type != TY_G_BOMBA)
        return 0;
    PhScope scope;
    // Only bomb balls can take a hard impact, and a zero contact vector gives no direction to
    // measure.
    if (c.Length() <= 0)
        return 0;
    const float vn = static_cast<float>(fabs(c.Normalised().Dot(ball.velocity)));
    // In MT_SZE, if a slope lies one radius behind the horizontal motion, the ball is put onto
    // that slope just past the contact and its motion restarted, with no hard impact.
    if (ball.motion == MT_SZE) {
        FV3 hv(ball.velocity.x, 0, ball.velocity.z);
        if (hv.Length() > 0) {
            const FV3 behind = ball.position - hv.Normalised() * ball.radius;
            PhElem *o = Phys_ObjAtPoint(phys_detail::world().field, behind, &ball);
            if (o != nullptr && o->cls == PHC_SLOPE) {
                FV3 p = ball.position + c * 1.01f;
                Env_PlaceOnSupport(ball, o, p, 0, 1);
                PhBall_SetMotion(ball, ball.motion, p, ball.velocity, ball.currentTime, 0);
                return 0;
            }
        }
    }
    if (vn <= PhyParams.bombImpactSpeed)
        return 0;
    // A bomb rolling on a slope in MT_EVEL or MT_SZEL is not hurt by a contact pointing down by at
    // least 0.1.
    if ((ball.motion == MT_EVEL || ball.motion == MT_SZEL) && ball.support != nullptr &&
        ball.support->cls == PHC_SLOPE && c.y <= -0.1f)
        return 0;
    return 1;
}

void PhBall_Bounce(PhBall &ball, PhElem *piece, const FV3 &c, float t, int code, int extraDamping, float f)
{
    PhScope scope;
    ball.impactTime = t;
    advance_to(ball, t);
    if (phys_detail::world().viewSync)
        write_actor(ball);
    const double speed = ball.velocity.Length();
    const FV3 u = speed > 0 ? ball.velocity.Normalised() : FV3(0, 0, 0);
    // A centre inside the piece gives no contact vector: the ball met it along its motion.
    const FV3 n = c.Length() > 0 ? c.Normalised() : (speed > 0 ? u : FV3(0, -1, 0));
    // vN is the velocity's part along the normal, and vT is the rest.
    const FV3 vN = -n * static_cast<float>((-n).Dot(ball.velocity));
    const FV3 vT = ball.velocity - vN;
    const bool isSlope = piece != nullptr && piece->cls == PHC_SLOPE;
    const bool isCorner = piece != nullptr && piece->cls == PHC_CORNER;
    const float sinGraze = static_cast<float>(PhyDerived.sinGrazing);
    // The listed contact codes, on corners and on slopes for any ball but a bomb, never take the
    // grazing path.
    const bool edgeCode = (isCorner && in(code, {1, 7, 9, 10, 11, 15, 16, 17, 18, 19, 20})) ||
                          (isSlope && ball.type != TY_G_BOMBA && in(code, {2, 7, 8, 10, 11, 12, 14}));
    bool rolled = false, settleOnPiece = false;
    // A grazing contact has the angle's cosine at most sinGrazing, and the contact lies below the
    // centre (n.y < 0).
    if (fabs(u.Dot(n)) <= sinGraze && !edgeCode && n.y < 0) {
        // A grazing contact: the ball rolls on along the surface.
        rolled = true;
        // n × (u × n) is u's part across the normal, so the ball keeps its speed along the
        // surface.
        FV3 dir = n ^ (u ^ n);
        if (dir.Length() > 0)
            ball.velocity = dir.Normalised() * static_cast<float>(speed);
        const int want = isSlope ? MT_EVEL : MT_EVE;
        // The support is set to the slope only for the state change, and only when the ball is
        // over the slope's box and not moving along its up. The old support is restored
        // afterwards, and settle 0 means no placing happens here.
        if (ball.motion != want) {
            PhElem *old = ball.support;
            const FV3 &p = ball.position;
            const bool over = isSlope && piece->boxLow.x <= p.x && p.x <= piece->boxHigh.x &&
                              piece->boxLow.z <= p.z && p.z <= piece->boxHigh.z;
            if (over && ball.velocity.Dot(piece->up) <= 0)
                ball.support = piece;
            PhBall_SetMotion(ball, want, ball.position, ball.velocity, t, 0);
            ball.support = old;
        }
        const bool plain = piece != nullptr && in(piece->cls, {PHC_TILE, PHC_GOAL, PHC_SPIKED, PHC_MAGNET});
        const bool below = piece != nullptr && ball.cellY == piece->cellY + 1 && ball.cellX == piece->cellX &&
                           ball.cellZ == piece->cellZ;
        // The ball is settled onto any piece except the plain kinds, which count only when they
        // lie directly in the cell below the ball.
        settleOnPiece = piece != nullptr && !(plain && !below);
    } else {
        const PhyMaterial &m = ball.Material();
        FV3 newN, newT;
        if (PhBall_MeetsCornerEdge(ball, piece, code)) {
            PhBall_CornerEdgeBounce(ball, piece, c, f);
        } else {
            // The restitution is the material's, times the floor's for a vertical normal or the
            // wall's for a horizontal one, times f, and reduced once more below slowBounceSpeed.
            // For example, material 0.8 against floor 0.5 with f 1 gives 0.4.
            float e = m.restitution;
            if (n.x == 0 && n.z == 0)
                e *= material_of(TY_TALAJ).restitution;
            else if (n.y == 0)
                e *= material_of(TY_FAL).restitution;
            e *= f;
            if (speed < PhyParams.slowBounceSpeed)
                e *= PhyParams.slowBounceFactor;
            apply_restitution(e, vN, vT, &newN, &newT);
            ball.velocity = newN + newT;
            PhBall_ImpactSound(ball, piece, newN - vN);
        }
        // A straight-down normal makes the piece the ball's support.
        if (n.y <= -1.0f && piece != nullptr)
            ball.support = piece;
        bool settle = true;
        // A mostly vertical normal met by mostly horizontal motion does not settle the ball, nor
        // do the listed slope and corner codes.
        if (fabsf(n.y) > 0.5f && fabsf(u.y) < 0.5f)
            settle = false;
        if (isSlope && !in(code, {1, 13, 14}))
            settle = false;
        if (isCorner && in(code, {1, 15, 16, 17, 18, 19, 20}))
            settle = false;
        PhBall_SetMotion(ball, ball.motion, ball.position, ball.velocity, t, settle ? 1 : 0);
    }
    // Spin comes from the tangential velocity before the response.
    ball.spin = (vT ^ n) / ball.radius;
    // Only a non-grazing bounce off a purely vertical normal stays at the contact; every other
    // case runs on for the rest of the step.
    if (rolled || fabsf(n.y) != 1.0f)
        run_on(ball, n, t, extraDamping != 0);
    // full asks the placement to clear vertically except in the mostly-horizontal case. Both the
    // segment start and the current point are placed, so the segment stays consistent.
    if (settleOnPiece) {
        const int full = (fabsf(n.y) > 0.5f && fabsf(u.y) < 0.5f) ? 0 : 1;
        const FV3 responded = ball.velocity;
        FV3 start = ball.moveStartPos, at = ball.position;
        Env_PlaceOnSupport(ball, piece, start, full, 1);
        Env_PlaceOnSupport(ball, piece, at, full, 1);
        const float dy = at.y - ball.position.y;
        if (PhBall_AffordsLift(ball.velocity, dy)) {
            ball.moveStartPos = start;
            ball.position = at;
            PhBall_PayLift(ball, dy, ball.velocity);
        } else {
            // The velocity is restored to its value before the placement calls.
            ball.velocity = responded;  // left as the contact answered
        }
    }
    ball.UpdateCell();
}

bool PhBall_MeetsCornerEdge(const PhBall &ball, const PhElem *piece, int code)
{
    // A corner edge counts only for the listed codes, with the ball moving against the corner's
    // up.
    return piece != nullptr && piece->cls == PHC_CORNER && in(code, {1, 7, 10}) &&
           ball.velocity.Dot(piece->up) < 0;
}

void PhBall_CornerEdgeBounce(PhBall &ball, const PhElem *corner, const FV3 &c, float f)
{
    PhScope scope;
    // Against a corner's wall edge the bounce stays in the horizontal plane, and the bounce mode
    // does not apply.
    FV3 m(-c.x, 0, -c.z);
    // m is the horizontal direction away from the contact, so the vertical velocity is never
    // touched.
    if (m.Length() > 0)
        m.Normalise();
    const FV3 vh(ball.velocity.x, 0, ball.velocity.z);
    const FV3 hN = m * static_cast<float>(m.Dot(vh));
    const FV3 hT = vh - hN;
    const PhyMaterial &mat = ball.Material();
    // An attracted ball loses restitution squared; any other ball keeps the full horizontal speed
    // before f and the slow-bounce factor.
    float e = (ball.attracted ? mat.restitution * mat.restitution : 1.0f) * f;
    if (ball.velocity.Length() < PhyParams.slowBounceSpeed)
        e *= PhyParams.slowBounceFactor;
    // The normal part is reversed and scaled by e, and the tangential part is scaled too. For
    // example, e 0.5 turns a normal part of 2 into -1.
    ball.velocity = FV3(0, ball.velocity.y, 0) - hN * e + hT * e;
    PhBall_ImpactSound(ball, corner, hN * -e - hN);
}

void PhBall_EnterGoal(PhBall &ball, PhGoal *goal)
{
    // The goal's box and centre are copied, so the sink reads them from the ball on every later
    // step.
    ball.goal = goal;
    ball.sinking = true;
    ball.goalLow = goal->boxLow;
    ball.goalHigh = goal->boxHigh;
    ball.goalCentre = goal->centre;
}

int PhBall_Sink(PhBall &ball)
{
    PhScope scope;
    if (!ball.sinking)
        return 0;
    const float r = ball.radius;
    FV3 &p = ball.position;
    const FV3 &gc = ball.goalCentre;
    // On the first sinking step the path is split into 20 steps: the offset to the centre across x
    // and z, and 2r down.
    if (!ball.sinkStep.Valid()) {
        ball.sinkStepsLeft = 20;
        ball.sinkStep = FV3(gc.x - p.x, -2 * r, gc.z - p.z) / 20;
    }
    const float turn = ball.currentTime - ball.stepStartTime;
    // The turn changes only what the view shows, so a ball the host does not show skips it.
    if (turn > 0 && Phys_Shown(ball.element))  // the view's alone, as in the step
        ball.orientation.TurnBy(ball.spin * turn);
    const PhZoneCode zc = PhElem_Classify(ball.goalLow, ball.goalHigh, p, r, nullptr);
    FV3 step;
    // While the ball's bottom is under the goal's top and the classifier does not place it over
    // the hole, the ball only slides towards the centre, keeping the last step's length.
    if (p.y - r < ball.goalHigh.y && !(zc.Detail(0) == 5 && zc.Detail(2) == 5) && zc.Zone(1) < 9) {
        // Not yet over the hole: slide towards its centre at the sink's pace.
        step = FV3(gc.x - p.x, 0, gc.z - p.z);
        if (step.Length() > 0)
            step.SetLength(ball.sinkStep.Length());
    } else {
        // Otherwise the rest of the path is shared among the steps left. For example, an offset of
        // (0.2, -0.7, 0) with 20 steps left gives a step of (0.01, -0.035, 0).
        step = FV3(gc.x - p.x, -2 * r, gc.z - p.z);
        step /= ball.sinkStepsLeft > 0 ? ball.sinkStepsLeft : 1;
    }
    ball.sinkStep = step;
    ball.velocity = step;
    p += step;
    write_actor(ball);
    ball.UpdateCell();
    // Once the centre is down to the goal's top, the goal element's first shadow receiver is
    // cleared.
    if (p.y <= ball.goalHigh.y && ball.goal != nullptr && ball.goal->element != nullptr)
        ball.goal->element->shadowReceivers[0] = nullptr;
    if (ball.sinkStepsLeft > 0)
        ball.sinkStepsLeft--;
    // Returns 1 once the whole ball is below the goal's top.
    return p.y + r < ball.goalHigh.y ? 1 : 0;
}

void PhBall_Sync(PhBall &ball, const FV3 &p)
{
    ball.position = p;
    write_actor(ball);
    ball.UpdateCell();
}

void PhBall_ImpactSound(PhBall &ball, const PhElem *piece, const FV3 &dv)
{
    PhBall_RecordImpact(ball, nullptr, piece, dv);
}

void PhBall_RecordImpact(PhBall &ball, const PhBall *other, const PhElem *piece, const FV3 &dv)
{
    const double len = dv.Length();
    const bool ground = piece != nullptr && piece->cellY == -1;
    int level;
    // Between balls, a change under 0.2 is ignored and one over 0.75 is hard.
    if (other != nullptr) {
        if (len < 0.2)
            return;
        level = len > 0.75 ? 2 : 1;
    } else {
        // Against a piece, a change is recorded above 0.5, or on the ground layer (cellY -1) when
        // it pushes up by more than 0.6. There a rise above 1.2 is hard. For example, dv (0, -0.7,
        // 0) on the ground gives level 1.
        if (!(len > 0.5 || (ground && dv.y < -0.6f)))
            return;
        level = ground ? (dv.y < -1.2f ? 2 : 1) : (len > 0.75 ? 2 : 1);
    }
    PhImpactCounters &k = phys_detail::world().counters;
    const int32_t otherType = other != nullptr ? other->type : -1;
    // The counter follows the ball's type and, for some types, the other ball's type.
    switch (ball.type) {
    case TY_G_UVEG: raise(k.uveg, level); break;
    case TY_G_BOMBA: raise(k.bomba, level); break;
    case TY_G_GUMI: raise(otherType == TY_G_FEM ? k.fem : k.gumi, level); break;
    default: raise(otherType == TY_G_UVEG ? k.uveg : k.fem, level); break;
    }
}

int PhBall_TraceAndHit(PhBall &ball, uint32_t bits, const FV3 &excess, float t)
{
    PhScope scope;
    const PhHost &host = Phys_Host();
    // Bombs and exits through the bottom (bit 16) leave no trace mark.
    if (ball.type != TY_G_BOMBA && !(bits & 16) && host.traceMark != nullptr) {
        const FV3 mark = (ball.position + excess) * 0.1f;
        const float view[3] = {mark.x, mark.y, mark.z};
        host.traceMark(view);
    }
    // A bomb that hits the wall hard is finished as destroyed, with no bounce.
    if (ball.type == TY_G_BOMBA && PhBall_HardImpact(ball, excess)) {
        PhElem_Finish(&ball, FIN_DESTROYED, EF_DESTROYED);
        return 1;
    }
    PhBall_BoundaryBounce(ball, excess, t);
    Env_ClampToField(ball);
    return 1;
}

void PhBall_BoundaryBounce(PhBall &ball, const FV3 &e, float t)
{
    PhScope scope;
    const double elen = e.Length();
    if (!(elen > 0))
        return;
    // n is the unit direction of the excess, pointing out of the field.
    const FV3 n = e / static_cast<float>(elen);
    const FV3 &P = ball.prevPosition, &V = ball.lastVelocity, &A = ball.acceleration;
    const float r = ball.radius;
    // The impact time is sought in [stepStartTime, t], with a t before the start widened to an
    // empty interval at it.
    const double lo = ball.stepStartTime, hi = t >= ball.stepStartTime ? t : ball.stepStartTime;
    const FV3 reach = ball.position + e;
    double T = hi;
    if (ball.motion == MT_EVE || ball.motion == MT_EVEL) {
        // Solve2 takes the segment's constant-acceleration motion along n and seeks the time when
        // the centre is one radius short of reach. Without a root in the interval the impact is at
        // hi.
        if (Solve2(0.5 * A.Dot(n), V.Dot(n), r - (reach - P).Dot(n), lo, lo, hi, &T) == 0)
            T = hi;  // a rejected root is no time of impact
    } else if (ball.motion == MT_SZE || ball.motion == MT_SZEL) {
        const FV3 m = -n;
        if (Solve2(0.5 * A.Dot(m), V.Dot(m), (P - reach).Dot(m) - r, lo, lo, hi, &T) == 0)
            T = hi;
    }
    // No equation for the other states: the impact is at the end of the interval.
    T = T < lo ? lo : (T > hi ? hi : T);
    const float tImpact = static_cast<float>(T);
    ball.impactTime = tImpact;
    advance_to(ball, tImpact);
    const double speed = ball.velocity.Length();
    const FV3 u = speed > 0 ? ball.velocity.Normalised() : FV3(0, 0, 0);
    const FV3 vN = n * static_cast<float>(n.Dot(ball.velocity));
    const FV3 vT = ball.velocity - vN;
    int state = ball.motion;
    bool settle = true;
    // A steep contact, or any horizontal normal (a side wall), bounces. The order of the
    // restitution tests is the reverse of the piece bounce, which gives the same result since no
    // normal is both.
    if (fabs(u.Dot(n)) > PhyDerived.sinGrazing || n.y == 0) {
        float ev = ball.Material().restitution;
        if (n.y == 0)
            ev *= material_of(TY_FAL).restitution;
        else if (n.x == 0 && n.z == 0)
            ev *= material_of(TY_TALAJ).restitution;
        if (speed < PhyParams.slowBounceSpeed)
            ev *= PhyParams.slowBounceFactor;
        FV3 newN, newT;
        apply_restitution(ev, vN, vT, &newN, &newT);
        ball.velocity = newN + newT;
        PhBall_ImpactSound(ball, nullptr, newN - vN);
    } else {
        // A grazing contact with the floor or ceiling rolls on as MT_EVE, or MT_EVEL if the ball
        // is lifted onto a slope support.
        FV3 dir = n ^ (u ^ n);
        if (dir.Length() > 0)
            ball.velocity = dir.Normalised() * static_cast<float>(speed);
        state = MT_EVE;
        if (ball.support != nullptr) {
            // Set onto its support only where the speed pays the height; else it rolls on where it is.
            FV3 at = ball.position;
            Env_PlaceOnSupport(ball, ball.support, at, 0, 1);
            const float dy = at.y - ball.position.y;
            if (PhBall_AffordsLift(ball.velocity, dy)) {
                ball.position = at;
                PhBall_PayLift(ball, dy, ball.velocity);
                if (ball.support->cls == PHC_SLOPE)
                    state = MT_EVEL;
            }
        }
    }
    // Spin comes from the tangential velocity before the bounce.
    ball.spin = (vT ^ n) / r;
    PhBall_SetMotion(ball, state, ball.position, ball.velocity, tImpact, settle ? 1 : 0);
    // Off a side wall the ball runs on with the mirrored acceleration; off the floor or ceiling it
    // runs on unmirrored.
    if (fabsf(n.y) != 1.0f) {
        run_on(ball, n, tImpact, false);
    } else {
        // Off the field's floor the ball runs on for the rest of the step: rewound to the impact
        // and left there, a ball touching the floor at the step's start would never move again.
        const float dt = ball.currentTime - tImpact;
        ball.position += (ball.lastVelocity + ball.acceleration * (dt / 2)) * dt;
        ball.velocity = ball.lastVelocity + ball.acceleration * dt;
        if (n.y < 0 && ball.position.y < r) {
            // The floor holds it: no lower, and no speed into it.
            ball.position.y = r;
            if (ball.velocity.y < 0)
                ball.velocity.y = 0;
        }
    }
    ball.UpdateCell();
    // A bounce that leaves the ball off its axes drops the lane lock.
    if (Env_AxisAligned(ball) == 0)
        ball.lane = 0;
}
