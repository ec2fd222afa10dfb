// After the removal: separation of the balls a magnet holds and the chains they push, then the
// settling of balls leaning on each other.
#include <emmintrin.h>

#include <vector>

#include "phpairs.h"
#include "phpass.h"

using namespace phys_detail;

namespace {

// Whether b leans on o: their centres within 0.9 of their radii.
bool leans_on(const PhBall &o, const PhBall &b)
{
    return root_below((o.position - b.position).Length2(), 0.9 * (o.radius + b.radius));
}

}  // namespace

namespace phys_detail {

// Separation: from the balls a magnet holds, then along the chains they push. The same balls
// keep their numbers: only those that moved are listed anew. Every mark was cleared as the lists
// were built (a caller's Env_PushOut between steps may have left some), and every held ball
// pushes: one lying among sleepers may have had a ball set against it in steps that ended early,
// with no separation. Whether a ball was pushed.
// With `refresh`, the balls' places are read anew (grid.Refresh) first.
// `held`: the numbers of the balls a magnet holds, rising, found with the marks.
__attribute__((noinline)) int separate(PhWorld &w, PhPairGrid &grid, bool refresh, const std::vector<int32_t> &held)
{
    if (refresh)
        grid.Refresh();
    int anyPushed = 0;
    for (const int32_t i : held) {
        const PhBall *b = grid.Ball(i);
        // A ball pushes only one closing in on it over the step: with neither moved since the step
        // began (a push moves a ball too) the two are not closing in, and most held balls lie among
        // balls lying still.
        if (!has_moved(*b)) {
            const bool closing = grid.AnyNear(i, [&](int32_t j) {
                const PhBall *o = grid.Ball(j);
                return has_moved(*o) && !PhBalls_Apart(*o, *b);
            });
            if (!closing)
                continue;
        }
        anyPushed |= Env_PushOutNear(grid, i);
    }
    // Round-off can make two pushes undo each other; the passes are bounded.
    for (int pass = 0; anyPushed && pass < PH_SEPARATION_PASSES; pass++) {
        int any = 0;
        for (int32_t i = 0; i < grid.Count(); i++)
            if (grid.Ball(i)->pushed)
                any |= Env_PushOutNear(grid, i);
        if (!any)
            break;
    }
    return anyPushed;
}

// Balls leaning on each other settle: the awake ones, and those pushed in the separation.
__attribute__((noinline, flatten)) void settle(PhWorld &w, PhPairGrid &grid, int anyPushed)
{
    PhStepScratch &sc = scratch(w);
    const bool flat = grid.Flat();
    // A ball's cap and clip, which change only its speed (no ball's leaning below reads another's):
    // whether the ball is taken (1), and with its neighbour fields set (3).
    PhBall *const *const balls = grid.Balls();
    auto speed = [balls](int32_t i) __attribute__((always_inline)) -> uint8_t {
        PhBall *b = balls[i];
        const bool pushed = b->pushed != 0;  // the cap changes only the speed
        if (pushed)
            PhBall_CapEnergy(*b);
        if (b->dormant && !pushed)
            return 0;
        if (b->support != nullptr && !b->rollingDown && !b->rollingUp)
            PhBall_ClipToSupport(*b, b->velocity);
        return uint8_t(1 | ((b->neighbourCount != 0) | (b->neighbour != nullptr)) << 1);
    };
    // The balls it leans on, for a ball taken.
    auto lean = [&grid, flat](int32_t i) __attribute__((always_inline)) {
        PhBall *b = grid.Ball(i);
        // The last in list order of the balls it leans on: none for most, which the lists find
        // touching no other.
        int32_t last = -1;
        const float *me = flat ? grid.At(i) : nullptr;
        if (flat && grid.Lone(i)) {
            // none near
        } else if (me != nullptr && me[1] == me[1]) {
            // From the places the lists keep, the ball's own too (kept as it moves; y not a
            // number for a place not set, where every distance is, and each pair is tested on the
            // balls as below). One not set is read from the ball (and warns). Most are too far on x
            // or z alone.
            const float bx = me[0], by = me[1], bz = me[2], br = me[3];
            auto leans = [&grid, b, bx, by, bz, br](int32_t j) {
                const float *o = grid.At(j);
                const float dx = o[0] - bx, dy = o[1] - by, dz = o[2] - bz;
                if (PhBalls_FarOnXZ(dx, dy, dz, o[3] + br))
                    return false;
                const double d2 = phys_detail::squares(dx, dy, dz);
                return d2 == d2 ? root_below(d2, 0.9 * (o[3] + br)) : leans_on(*grid.Ball(j), *b);
            };
            // Straight from the list kept for the ball where there is one.
            const PhPairGrid::List kept = grid.KeptNear(i);
            if (kept.first != nullptr) {
                for (int32_t j : kept)
                    if (j > last && leans(j))
                        last = j;
            } else {
                grid.ForNear(i, [&](int32_t j) {
                    if (j > last && leans(j))
                        last = j;
                });
            }
        } else {
            grid.ForNear(i, [&](int32_t j) {
                if (j > last && leans_on(*grid.Ball(j), *b))
                    last = j;
            });
        }
        PhBall *near = last >= 0 ? grid.Ball(last) : nullptr;
        if (near != nullptr) {
            b->neighbour = near;
            b->neighbourCount++;
            // A ball its magnet holds is at rest already: set to lie, the magnet would take it
            // back next step, and it would never count as still.
            if (b->neighbourCount > 10 && b->velocity.Length() < 0.15 && b->motion != MT_MAGN_ALL) {
                PhBall_SetMotion(*b, MT_ALL, b->position, b->velocity, b->currentTime, 1);
                grid.Moved(i);
            }
        } else {
            if (b->neighbourCount > 10)
                b->propLost = true;  // written only then: it lies far from the fields read here
            b->neighbourCount = 0;
            b->neighbour = nullptr;
        }
    };
    const int32_t n = grid.Count();
    if (!flat) {
        auto one = [&](int32_t i) __attribute__((always_inline)) {
            if (speed(i))
                lean(i);
        };
        if (anyPushed) {
            for (int32_t i = 0; i < n; i++)
                one(i);
        } else {
            for (const int32_t i : sc.awake.numbers)
                one(i);
        }
        return;
    }
    // With the lists: every speed first, then the leaning of the balls taken that the lists find
    // near another or whose neighbour fields are set, in order (a lone ball with none set would
    // only write them as they are). A move may make other balls near: the marks are read again.
    std::vector<uint8_t> &taken = sc.taken;
    taken.assign(size_t(n) + 16, 0);
    uint8_t *const to = taken.data();
    // Every ball when one was pushed, or when every ball is awake (their numbers are 0 to n - 1).
    if (anyPushed || (sc.awake.whole && sc.awake.numbers.size() == size_t(n))) {
        for (int32_t i = 0; i < n; i++)
            to[i] = speed(i);
    } else {
        const int32_t *const number = sc.awake.numbers.data();
        for (size_t k = 0, awake = sc.awake.numbers.size(); k < awake; k++)
            to[number[k]] = speed(number[k]);
    }
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    for (int32_t base = 0; base < n; base += 16) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + base));
        const uint32_t on = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(t, zero)));
        const uint32_t set = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(t, one)));
        for (uint32_t m = on & (set | grid.NotLone(base)); m != 0;) {
            const int k = __builtin_ctz(m);
            const uint32_t seen = grid.Moves();
            lean(base + k);
            m &= m - 1;
            if (grid.Moves() != seen)
                m = on & (set | grid.NotLone(base)) & (~1u << k);
        }
    }
}

}  // namespace phys_detail
