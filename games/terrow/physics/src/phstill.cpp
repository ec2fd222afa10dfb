// The still count at the step's end: how long each ball has lain still, its blocked count and the
// hold of a ball that kept one place too long, summing the energies as it goes.
#include <math.h>

#include <vector>

#include "phpass.h"

using namespace phys_detail;

namespace {

// Whether p lies within a hair (0.01) of q, as root_below of the distance's square tells: a
// difference beyond the hair on x or on z alone (its square above the upper bound) tells at once.
inline bool within_hair(const FV3 &p, const FV3 &q)
{
    const float dx = p.x - q.x, dz = p.z - q.z;
    if (fabsf(dx) >= 0.0101f || fabsf(dz) >= 0.0101f)
        return false;
    return root_below(phys_detail::squares(dx, p.y - q.y, dz), 0.01);
}

// The still rule: at rest on a piece or on the field's floor, or held by a magnet, where the last
// count found it; asked after the speed (a sum of squares of floats in doubles is 0 just when each
// of them is): most balls move. v2: the speed's square.
inline bool lies_still(const PhBall *b, const FV3 &p, double v2)
{
    return v2 == 0 &&
           ((b->motion == MT_ALL && !b->attracted && (b->support != nullptr || p.y <= b->radius)) || b->motion == MT_MAGN_ALL) &&
           p.x == b->stillAt.x && p.y == b->stillAt.y && p.z == b->stillAt.z;
}
// How long the ball has lain still: one more step while it does (counted from 0 again when a piece
// changed since its last count), else none.
inline void count_still_steps(PhBall *b, bool still, bool piecesChanged)
{
    b->stillSteps = still ? (piecesChanged ? 0 : b->stillSteps) + 1 : 0;
}

// A ball set going that has kept one place for PH_BLOCKED_STEPS rests there, held while the balls
// touching it stay.
__attribute__((noinline)) void hold_blocked(PhBall *b)
{
    b->heldTouching = touching(*b);
    b->velocity = FV3(0, 0, 0);
    PhBall_SetMotion(*b, b->attracted ? MT_MAGN_ALL : MT_ALL, b->position, b->velocity, b->currentTime, 0);
}

// After the step: how long each ball has lain still.
// With `total`, it also sums the ball's energy there as Phys_Energy would (taken before its count,
// which changes no other ball): one walk of the list instead of two.
// The speed's and the distance's squares are taken once from the plain numbers; each read that
// would warn of a value not set still warns, where and as it did. Here one ball, any: the walk
// below sends the balls finished or with a value not set.
// Twin of count_still_all's walk, which restates the energy and the blocked count without the reads
// that warn (the still rule is shared: lies_still); FastPaths.PinnedEndsOfTheBenchAndMixedFields
// (finished balls come here) and World.UnsetSpeedOfASleepingBallWarnsOnceAStep hold them equal.
__attribute__((noinline)) void count_ball(PhBall *b, uint32_t gen, float *total)
{
    const bool active = b->finishCode == 0;
    const FV3 &p = b->position, &v = b->velocity;
    const double v2 = phys_detail::squares(v.x, v.y, v.z);
    if (total != nullptr && active) {
        if (!v.Valid())
            PhMath_Unset(true);
        b->energy = PhBall_EnergyAt(p.y, v2, b->Material().mass);
        *total += b->energy;
    }
    if (b->dormant && !b->pushed && active && b->stillGeneration == gen) {
        b->stillSteps++;  // all else is as the last count left it
        return;
    }
    const bool piecesChanged = b->stillGeneration != gen;
    count_still_steps(b, active && lies_still(b, p, v2), piecesChanged);
    b->stillGeneration = gen;
    bool moving = false;  // set going, or tried to go (a root is 0 only for 0)
    if (active && !b->sinking && b->goal == nullptr) {
        if (!v.Valid())
            PhMath_Unset(true);
        moving = v2 > 0 || b->nudged;
    }
    b->nudgedLast = b->nudged;
    b->nudged = false;
    bool near = false;
    if (!piecesChanged && b->blockedSteps > 0) {
        p.Check();
        b->blockedAt.Check();
        near = within_hair(p, b->blockedAt);
    }
    if (near) {
        if (moving)
            b->blockedSteps++;
    } else {
        b->blockedSteps = moving ? 1 : 0;
        b->blockedAt = p;
    }
    if (b->blockedSteps == PH_BLOCKED_STEPS + 1 && moving)
        hold_blocked(b);
    b->stillAt = p;
}

}  // namespace

namespace phys_detail {

// How many balls touch `b` (or nearly): a ball held in place may lean on them.
// The walk reads the step's array of the whole list (a ball is deleted only after these callers),
// and the places' plain numbers where both are set.
int32_t touching(const PhBall &b)
{
    int32_t n = 0;
    const FV3 &p = b.position;
    for (const PhBall *o : scratch().awake.all) {
        if (o == &b || o->finishCode != 0)
            continue;
        const double reach = double(o->radius) + b.radius + 0.05;
        const FV3 &q = o->position;
        double d2;
        if (q.Valid() && p.Valid()) {
            d2 = phys_detail::squares(q.x - p.x, q.y - p.y, q.z - p.z);
        } else {
            d2 = (q - p).Length2();
        }
        n += d2 < reach * reach;
    }
    return n;
}

// Every ball's count as count_ball takes it: an active ball whose place and speed are set (most
// of them) is counted in the walk, without the reads that could warn, its place copied once.
// The walk goes in list order and sums the energies as it goes: the sum's chain of float adds,
// taken alone after a walk from the list's end, held up the step's end longer than the lines that
// walk found at hand saved. A ball's count changes no other ball: the few that may warn, or that
// are held now (which reads the others' places), are taken after, in list order, and then the sum
// is taken again over the energies.
// Twin of count_ball (see there); kept apart for speed: the walk is most of the count's time.
template <bool Sum>
void count_still_all(PhWorld &w, float *energy)
{
    const uint32_t gen = w.piecesGeneration;
    PhStepScratch &sc = scratch(w);
    const std::vector<PhBall *> &all = sc.awake.all;
    const size_t n = all.size();
    std::vector<float> &energies = sc.energies;
    // The balls taken after, rising: i for count_ball, ~i for one to hold.
    std::vector<int32_t> &rare = sc.rare;
    if (Sum && energies.size() < n)
        energies.resize(n);
    if (rare.size() < n)
        rare.resize(n);
    // Read once: the byte stores below could alias them for the compiler.
    PhBall *const *const balls = all.data();
    float *const energyAt = energies.data();
    int32_t *const rareAt = rare.data();
    size_t nr = 0;
    const float gravity = PhyParams.gravity;
    float masses[PHY_KINDS];
    for (int k = 0; k < PHY_KINDS; k++)
        masses[k] = PhyParams.material[k].mass;
    float total = 0;  // the sum in list order, while no ball is taken after
    for (size_t i = 0; i < n; i++) {
        PhBall *b = balls[i];
        const FV3 &p = b->position, &v = b->velocity;
        if ((b->finishCode | (v.state ^ PH_VALID) | (p.state ^ PH_VALID)) != 0 ||
            (b->blockedSteps > 0 && !b->blockedAt.Valid())) {
            rareAt[nr++] = int32_t(i);
            continue;
        }
        const double v2 = phys_detail::squares(v.x, v.y, v.z);
        if (Sum) {
            // PhBall_EnergyAt for the ball's material (Material()), its operations in their order.
            const float mass = masses[uint32_t(b->type) < uint32_t(PHY_KINDS) ? b->type : 0];
            const float e = (gravity * p.y + 0.5f * static_cast<float>(v2)) * mass;
            energyAt[i] = b->energy = e;
            total += e;
        }
        if (b->dormant && !b->pushed && b->stillGeneration == gen) {
            b->stillSteps++;  // all else is as the last count left it
            continue;
        }
        const bool piecesChanged = b->stillGeneration != gen;
        b->stillGeneration = gen;
        const bool nudged = b->nudged;
        const bool inPlay = !b->sinking && b->goal == nullptr;
        bool moving;
        if (v2 > 0) {
            b->stillSteps = 0;
            moving = inPlay;
        } else {
            count_still_steps(b, lies_still(b, p, v2), piecesChanged);
            moving = inPlay && nudged;
        }
        b->nudgedLast = nudged;
        b->nudged = false;
        const bool near = !piecesChanged && b->blockedSteps > 0 && within_hair(p, b->blockedAt);
        const float x = p.x, y = p.y, z = p.z;
        if (near) {
            b->blockedSteps += moving;
        } else {
            b->blockedSteps = moving;
            b->blockedAt.x = x, b->blockedAt.y = y, b->blockedAt.z = z;
            b->blockedAt.state = PH_VALID;
        }
        if (b->blockedSteps == PH_BLOCKED_STEPS + 1 && moving) {
            rareAt[nr++] = ~int32_t(i);
            continue;
        }
        b->stillAt.x = x, b->stillAt.y = y, b->stillAt.z = z;
        b->stillAt.state = PH_VALID;
    }
    for (size_t r = 0; r < nr; r++) {
        const int32_t k = rareAt[r];
        PhBall *b = all[size_t(k < 0 ? ~k : k)];
        if (k < 0) {
            hold_blocked(b);
            b->stillAt = b->position;
        } else {
            float e = 0;  // none for a ball finished: 0 adds nothing to the sum
            count_ball(b, gen, Sum ? &e : nullptr);
            if (Sum)
                energies[size_t(k)] = e;
        }
    }
    if (Sum && nr > 0) {
        total = 0;
        for (size_t i = 0; i < n; i++)
            total += energies[i];
    }
    if (Sum)
        *energy = total;
}
void count_still(PhWorld &w) { count_still_all<false>(w, nullptr); }
void count_still(PhWorld &w, float *energy) { count_still_all<true>(w, energy); }

}  // namespace phys_detail
