// The magnets and an iron ball: the index of the magnets by floor cell, the box about a ball that
// no magnet reaches, and the pulls and holds of its step.
#include <math.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "phpass.h"

using namespace phys_detail;

namespace {

void magnet_index_build(MagnetIndex &ix)
{
    const PhWorld &w = phys_detail::world();
    ix.built = true;
    ix.listVersion = PhMagnet_ListVersion();
    ix.generation = w.piecesGeneration;
    ix.sizeX = w.sizeX;
    ix.sizeZ = w.sizeZ;
    ix.count = 0;
    ix.usable = ix.sizeX > 0 && ix.sizeZ > 0 && int64_t(ix.sizeX) * ix.sizeZ <= (1 << 20);
    for (auto &c : ix.columns)
        c.clear();
    if (ix.usable)
        ix.columns.resize(size_t(ix.sizeX) * size_t(ix.sizeZ));
    int32_t rank = 0;
    for (PhMagnet *m = w.magnets; m != nullptr && ix.usable; m = m->nextMagnet, rank++) {
        const float lx = m->boxLow.x, lz = m->boxLow.z;
        const bool narrow = m->boxHigh.x - lx <= 1.0f && m->boxHigh.z - lz <= 1.0f;
        if (!(lx >= 0 && lz >= 0 && lx < float(ix.sizeX) && lz < float(ix.sizeZ)) || !narrow) {
            ix.usable = false;
            break;
        }
        ix.columns[size_t(int32_t(lz)) * size_t(ix.sizeX) + size_t(int32_t(lx))].push_back({rank, m});
        ix.count++;
    }
}

// The magnets that may reach the ball, in the order of the magnets' list.
const std::vector<PhMagnet *> &magnets_near(const PhBall &ball, float r)
{
    MagnetIndex &ix = scratch().magnets;
    if (!ix.built || ix.listVersion != PhMagnet_ListVersion() || ix.generation != phys_detail::world().piecesGeneration)
        magnet_index_build(ix);
    ix.order.clear();
    const float reach = PhyParams.classifyReach, x = ball.position.x, z = ball.position.z;
    // A box reaches the ball only when it starts within its reach, the radius and a cell's width;
    // a cell more on each side covers any rounding.
    const float span = r + reach + 2.0f;
    bool local = ix.usable && std::isfinite(x) && std::isfinite(z) && std::isfinite(span) && r >= 0 && reach >= 0 &&
                 span < 4096.0f && fabsf(x) < 4096.0f && fabsf(z) < 4096.0f;
    int32_t x0 = 0, x1 = -1, z0 = 0, z1 = -1;
    if (local) {
        x0 = std::max(int32_t(floorf(x - span)), 0);
        x1 = std::min(int32_t(floorf(x + span)), ix.sizeX - 1);
        z0 = std::max(int32_t(floorf(z - span)), 0);
        z1 = std::min(int32_t(floorf(z + span)), ix.sizeZ - 1);
        local = x0 > x1 || z0 > z1 || int64_t(x1 - x0 + 1) * (z1 - z0 + 1) <= ix.count;
    }
    if (!local) {
        for (PhMagnet *m = phys_detail::world().magnets; m != nullptr; m = m->nextMagnet)
            ix.order.push_back(m);
        return ix.order;
    }
    // Those out of its reach would be passed over by the walk: they are left out here already.
    ix.found.clear();
    for (int32_t cz = z0; cz <= z1; cz++)
        for (int32_t cx = x0; cx <= x1; cx++)
            for (const auto &c : ix.columns[size_t(cz) * size_t(ix.sizeX) + size_t(cx)])
                if (!PhElem_OutOfReach(c.second->boxLow, c.second->boxHigh, ball.position, r))
                    ix.found.push_back(c);
    std::sort(ix.found.begin(), ix.found.end());
    for (const auto &f : ix.found)
        ix.order.push_back(f.second);
    return ix.order;
}

}  // namespace

namespace phys_detail {

// After a walk over the magnets that found none within the iron ball's reach: the box about the
// ball in which that stays so. Each magnet keeps the ball on its side of the magnet's reach on the
// axis of the widest gap; the box is held within 4096 of the origin and takes a margin from each
// reach far wider than the rounding of PhElem_OutOfReach's sums there, so that the test gives the
// same answer anywhere in the box.
void find_magnets_far(PhBall &b)
{
    const float reach = PhyParams.classifyReach;
    const double k_bound = 4096, k_slack = 2e-3, r = b.radius;
    const float p[3] = {b.position.x, b.position.y, b.position.z};
    double lo[3], hi[3];
    bool known = r >= 0 && r <= 64 && reach >= 0 && reach <= 64;
    for (int a = 0; a < 3; a++) {
        lo[a] = -k_bound;
        hi[a] = k_bound;
        known &= fabsf(p[a]) < k_bound;
    }
    // How far the centre must stay from a box's face on each axis: the reach, the radius and the margin.
    const double keep[3] = {reach + r + k_slack, 0.55f * reach + r + k_slack, reach + r + k_slack};
    // With the index, only the magnets of the columns about the ball are asked; the box then stays
    // within those columns, short of the reach of any magnet beyond them.
    MagnetIndex &ix = scratch().magnets;
    if (!ix.built || ix.listVersion != PhMagnet_ListVersion() || ix.generation != phys_detail::world().piecesGeneration)
        magnet_index_build(ix);
    const int32_t k = known ? int32_t(ceil(keep[0])) + 2 : 0;
    const int32_t cx = known ? int32_t(floorf(p[0])) : 0, cz = known ? int32_t(floorf(p[2])) : 0;
    const bool windowed = known && ix.usable && int64_t(2 * k + 1) * (2 * k + 1) < ix.count;
    std::vector<PhMagnet *> &near = ix.order;
    near.clear();
    if (windowed) {
        const int32_t x0 = cx - k, x1 = cx + k, z0 = cz - k, z1 = cz + k;
        if (x0 > 0)
            lo[0] = x0 + keep[0];
        if (x1 < ix.sizeX - 1)
            hi[0] = x1 + 1 - keep[0];
        if (z0 > 0)
            lo[2] = z0 + keep[2];
        if (z1 < ix.sizeZ - 1)
            hi[2] = z1 + 1 - keep[2];
        for (int32_t z = std::max(z0, 0); z <= std::min(z1, ix.sizeZ - 1); z++)
            for (int32_t x = std::max(x0, 0); x <= std::min(x1, ix.sizeX - 1); x++)
                for (const auto &c : ix.columns[size_t(z) * size_t(ix.sizeX) + size_t(x)])
                    near.push_back(c.second);
    } else {
        for (PhMagnet *m = phys_detail::world().magnets; m != nullptr; m = m->nextMagnet)
            near.push_back(m);
    }
    for (const PhMagnet *m : near) {
        if (!known)
            break;
        const float l[3] = {m->boxLow.x, m->boxLow.y, m->boxLow.z}, h[3] = {m->boxHigh.x, m->boxHigh.y, m->boxHigh.z};
        double widest = 0, bound = 0;
        int axis = -1;
        for (int a = 0; a < 3; a++) {
            known &= fabsf(l[a]) < k_bound && fabsf(h[a]) < k_bound;
            const double under = double(l[a]) - keep[a], over = double(h[a]) + keep[a];
            if (under - p[a] > widest) {
                widest = under - p[a];
                bound = under;
                axis = a;
            }
            if (p[a] - over > widest) {
                widest = p[a] - over;
                bound = over;
                axis = a + 3;
            }
        }
        if (axis < 0)
            known = false;
        else if (axis < 3)
            hi[axis] = bound < hi[axis] ? bound : hi[axis];
        else
            lo[axis - 3] = bound > lo[axis - 3] ? bound : lo[axis - 3];
    }
    b.magnetsFarKnown = known;
    for (int a = 0; a < 3; a++) {
        // Kept inside the box found (its margin is far wider than a float's rounding).
        b.magnetsFarLow[a] = static_cast<float>(lo[a] + 1e-4);
        b.magnetsFarHigh[a] = static_cast<float>(hi[a] - 1e-4);
    }
    b.magnetsFarReach = reach;
    b.magnetsFarRadius = b.radius;
    b.magnetsFarGeneration = phys_detail::world().piecesGeneration;
}

// The pulls and holds of the magnets on an iron ball; false when the ball is held (not integrated).
// A walk over the magnets near it when the ball is not surely far from each.
__attribute__((noinline)) bool magnet_step(PhBall &ball, float r, const FV3 &arriving, bool wasHeld, bool walk)
{
    bool integrate = true;
    bool pulled = false;
    bool inReach = false;
    float gift = 0;  // what the pulls gave it: none when it ends the step held
    bool within = false;
    static const std::vector<PhMagnet *> kNone;
    for (PhMagnet *m : walk ? magnets_near(ball, r) : kNone) {
        if (PhElem_OutOfReach(m->boxLow, m->boxHigh, ball.position, r))
            continue;  // the zone test below would say so too, at more cost
        within = true;
        FV3 closest;
        const PhZoneCode zc = m->Classify(ball, &closest);
        bool reach = true;
        for (int a = 0; a < 3; a++)
            reach &= zc.Zone(a) >= 1 && zc.Zone(a) <= 9;
        if (!reach)
            continue;
        inReach = true;
        const int dy = ball.cellY - m->cellY;
        bool mid = true;
        for (int a = 0; a < 3; a++)
            mid &= zc.Zone(a) >= 2 && zc.Zone(a) <= 8;
        const bool held = (closest - ball.position).Length() < r ||
                          ((dy == 1 || dy == -1) && zc.Zone(0) == 5 && zc.Zone(2) == 5) || (dy == 0 && mid);
        if (held) {
            ball.acceleration = FV3(0, 0, 0);
            ball.velocity = FV3(0, 0, 0);
            if (ball.motion != MT_MAGN_ALL)
                PhBall_SetMotion(ball, MT_MAGN_ALL, ball.position, ball.velocity, ball.currentTime, 1);
            integrate = false;
        } else {
            pulled = true;
            FV3 d = m->centre - ball.position;
            const double L = d.Length();
            if (dy == 1)
                d.SetLength(PhyParams.magnetGain * L);
            else if (L <= r)
                d = FV3(0, 0, 0);
            else
                d.SetLength(PhyParams.magnetGain * (L - r));
            if (ball.support != nullptr) {
                const double into = d.Dot(ball.support->up);
                if (into < 0)
                    d -= ball.support->up * static_cast<float>(into);
            } else if (ball.position.y <= r + 1e-4f && d.y < 0) {
                d.y = 0;  // the field's floor holds a ball lying on it as a piece would
            }
            const float before = PhBall_Energy(ball);
            ball.velocity += d;
            const float gain = PhBall_Energy(ball) - before;
            if (gain > 0)
                gift += gain;
            if (!ball.attracted) {
                ball.magnet = m;
                PhList_Push(m->held, &ball, &PhBall::nextHeld);
                ball.attracted = 1;
                phys_detail::world().counters.magnet = 1;
            }
            PhBall_SetMotion(ball, ball.motion, ball.position, ball.velocity, ball.currentTime, 0);
        }
        if (ball.attracted && (((ball.lane == 1 || ball.lane == 5) && ball.acceleration.z != 0) ||
                               ((ball.lane == 2 || ball.lane == 6) && ball.acceleration.x != 0)))
            ball.lane = 0;
    }
    if (walk && !within)
        find_magnets_far(ball);  // where the walk began: no magnet moved it
    else if (within)
        ball.magnetsFarKnown = false;
    if (ball.attracted && inReach && ball.motion != MT_MAGN_ALL) {
        // Counted for as long as the pull keeps it within reach, wherever the swing takes it: a
        // swing a little wider than a fixed place allows would restart the count at each end and
        // go on for ever. Held only where the pull turns it back, at the end of a swing or a
        // rebound: a ball on its way through is never stopped.
        if (++ball.trapSteps > PH_TRAP_STEPS && ball.velocity.Dot(arriving) <= 0) {
            ball.velocity = FV3(0, 0, 0);
            PhBall_SetMotion(ball, MT_MAGN_ALL, ball.position, ball.velocity, ball.currentTime, 0);
        }
    } else {
        ball.trapSteps = 0;
    }
    if (ball.motion == MT_MAGN_ALL) {
        ball.velocity = ball.acceleration = FV3(0, 0, 0);
        integrate = false;
    } else if (gift > 0) {
        ball.allowance += gift;
        phys_detail::world().sourceEnergy += gift;
    }
    ball.nearMagnet = inReach;
    ball.heldStill = wasHeld && !pulled && inReach && ball.motion == MT_MAGN_ALL;
    if (ball.attracted && !inReach) {
        if (ball.magnet != nullptr)
            PhList_Remove(ball.magnet->held, &ball, &PhBall::nextHeld);
        ball.magnet = nullptr;
        ball.attracted = 0;
        PhBall_SetMotion(ball, MT_EVE, ball.position, ball.velocity, ball.currentTime, 1);
    }
    return integrate;
}

}  // namespace phys_detail
