// For each ball, the balls close enough to touch it, so that the loops over ball pairs look only at
// those. The reach is wider than the farthest two balls can be apart and still count as touching;
// a place with x or z not finite makes every ball near every other until the next build.
#ifndef TERROW_PHYS_PHPAIRS_H
#define TERROW_PHYS_PHPAIRS_H

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <emmintrin.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "phlanes.h"
#include "terrow/phys/phobj.h"

class PhPairGrid {
public:
    // Numbers the balls of the world in list order and finds which may touch. Without a sound
    // reach (odd radii, no fast paths) every ball counts as near every other. `list`: the world's
    // balls in list order, when the caller has them at hand. Calls each(i, ball, place) after ball
    // i, for a pass over every ball to go in the same walk (a ball's record is read once); `place`:
    // its x, y, z and radius as kept (y not a number for a place not set).
    template <class F>
    void Build(const std::vector<PhBall *> *list, F each)
    {
        const size_t n = Number(list);
        // Each place written as one lane of four, with the largest and smallest of each lane and
        // whether x, z or the radius is not finite (see Found). Its x and z go to the ball's slot
        // in the last sweep's order too, for the sort, and a ball with its height not finite is
        // not lone.
        const __m128 most = phys_detail::splat(FLT_MAX);
        __m128 high = phys_detail::zero_lanes(), low = phys_detail::zero_lanes(), odd = phys_detail::zero_lanes();
        float *at = at_.data(), *const key = key_.data(), *const side = side_.data();
        const int32_t *const slot = slot_.data();
        uint8_t *const stirred = stirred_.data(), *const centred = centred_.data(), *const dormant = dormant_.data();
        PhBall *const *const balls = balls_.data();
        for (size_t i = 0; i < n; i++, at += 4) {
            PhBall &b = *balls[i];
            const FV3 &p = b.position;
            // x, y and z loaded at once (with the next field's bits, replaced by the radius).
            __m128 v = phys_detail::load4(&p.x);
            if (!p.Valid())
                v = phys_detail::lanes4(p.x, NAN, p.z, 0.0f);
            v = _mm_movelh_ps(v, _mm_unpackhi_ps(v, _mm_load1_ps(&b.radius)));
            phys_detail::store4(at, v);
            key[slot[i]] = phys_detail::lane_x(v);
            side[slot[i]] = p.z;
            const __m128 wild = _mm_cmpnle_ps(phys_detail::abs_lanes(v), most);
            stirred[i] = (phys_detail::bits4(wild) >> 1) & 1;
            centred[i] = Centred(b, v);
            dormant[i] = b.dormant;
            high = phys_detail::max_lanes(high, v);
            low = phys_detail::min_lanes(low, v);
            odd = phys_detail::or_lanes(odd, wild);
            each(int32_t(i), b, v);
        }
        Found(high, low, odd);
    }
    void Build(const std::vector<PhBall *> *list = nullptr)
    {
        Build(list, [](int32_t, PhBall &, __m128) {});
    }
    // The balls numbered and the arrays sized as Build would, with no place read: what the first
    // build of these balls would do first.
    void Ready(const std::vector<PhBall *> &list) { Number(&list); }
    int32_t Count() const { return static_cast<int32_t>(balls_.size()); }
    PhBall *Ball(int32_t i) const { return balls_[size_t(i)]; }
    // Every ball by its number (valid until the next build).
    PhBall *const *Balls() const { return balls_.data(); }
    // Ball i's place read anew after it has moved.
    void Moved(int32_t i)
    {
        moves_++;
        if (!all_) {
            Place(i, *balls_[size_t(i)]);
            Follow();
        }
    }
    // Unless every ball is near every other, where each ball stood at the last build or move (x, y,
    // z, radius side by side, y not a number for a place not set): the pair tests read these
    // instead of the balls.
    bool Flat() const { return !all_; }
    const float *At(int32_t i) const { return &at_[4 * size_t(i)]; }
    // With flat places, whether ball i surely touches no other: every ball lies farther from it on
    // x or on z alone than 0.9 of their radii and a hair (at the places kept), and no ball in its
    // list has its place unset or its height infinite. Found for every ball as the balls are
    // built, and kept as they move: the pair loops pass over most balls without a look at their
    // lists.
    bool Lone(int32_t i) const { return stirred_[size_t(i)] == 0; }
    // With flat places, whether ball i's centre is set and has the bits of its place kept: for a
    // lone ball, that the place kept is where the ball stands (the centre follows the place, and
    // the place is kept anew whenever the step moves a ball). Found by the build and as a ball
    // moves; false for every ball after a Refresh.
    // Test seam: the step reads centred_ directly; the fast-path tests check it through this.
    bool CentredAt(int32_t i) const { return centred_[size_t(i)] != 0; }
    // With flat places, of the balls from `base` on, sixteen at once: bit k for ball base + k not
    // dormant at the build, and either not CentredAt or marked as maybe close (see Close) to a
    // ball numbered above it. A ball at its place kept and farther than that from every ball
    // above it is apart from each of them (PhBalls_FarOnXZ or PhBalls_ApartAt), as the pair loop
    // finds; the marks are found with Lone's and kept as the balls move (a mark left over from a
    // pair since parted only costs a look).
    uint32_t Busy(int32_t base) const
    {
        const uint32_t apart = wild_ ? 0 : phys_detail::zero_bytes(above_.data() + base);
        const uint32_t off = phys_detail::zero_bytes(centred_.data() + base);
        const uint32_t awake = phys_detail::zero_bytes(dormant_.data() + base);
        const int32_t left = Count() - base;
        return awake & (~apart | off) & (left >= 16 ? 0xffffu : (1u << left) - 1);
    }
    // With flat places, of the balls from `base` on, sixteen at once: bit k for ball base + k not Lone.
    uint32_t NotLone(int32_t base) const
    {
        const uint32_t lone = phys_detail::zero_bytes(stirred_.data() + base);
        const int32_t left = Count() - base;
        return ~lone & (left >= 16 ? 0xffffu : (1u << left) - 1);
    }
    // How many times Moved was called: Lone and CentredAt hold while it stays.
    uint32_t Moves() const { return moves_; }
    // With flat places, whether every place kept is set with x, y and z within k_bound either way;
    // `largest`: the largest radius kept.
    static constexpr float k_bound = 5e3f;
    // Known as the build reads the places, until one is read again.
    bool PlacesWithin(float *largest) const
    {
        if (within_ < 0)
            return PlacesWithinNow(largest);
        if (within_ == 0 || all_)
            return false;
        *largest = largest_;
        return true;
    }
    // Reads every ball's place anew after the step moved them, the balls being the same as at the
    // last Build (in number, order, dormancy and radius). A dormant ball is not read: the step
    // moves one only through Moved.
    void Refresh()
    {
        if (!all_) {
            PhBall *const *const balls = balls_.data();
            const uint8_t *const dormant = dormant_.data();
            bool read = false;
            for (int32_t i = 0, n = Count(); i < n; i++)
                if (!dormant[i]) {
                    Keep(i, balls[i]->position, at_[4 * size_t(i) + 3]);  // with the radius kept
                    read = true;
                }
            if (read)
                within_ = -1;
            // Not kept here: the next build finds it before it is asked.
            std::fill(centred_.begin(), centred_.end(), 0);
        }
        Follow();
    }
    // The numbers of the balls that may touch ball i, ascending, from `after` + 1 on (every other
    // ball is too far away to touch it); i itself is left out. Valid until the next call.
    struct List {
        const int32_t *first;
        int32_t count;
        const int32_t *begin() const { return first; }
        const int32_t *end() const { return first + count; }
    };
    List Near(int32_t i, int32_t after);
    // With flat places, the numbers of the balls whose place kept lies within `bound` of x on x
    // and of z on z, ascending; every ball where the keys of the last sweep do not tell (a pass
    // tests each place itself). Valid until the next call.
    List Within(float x, float z, float bound);
    List NearKept(int32_t i, int32_t after) { return Near(i, after); }
    // Calls f(j) for the same balls as Near(i, -1), in no particular order.
    template <class F>
    void ForNear(int32_t i, F f)
    {
        AnyNear(i, [&f](int32_t j) {
            f(j);
            return false;
        });
    }
    // Whether f(j) holds for one of the balls ForNear(i) visits: the walk stops at the first.
    template <class F>
    bool AnyNear(int32_t i, F f)
    {
        const List kept = KeptNear(i);
        if (kept.first != nullptr) {
            for (int32_t j : kept)
                if (f(j))
                    return true;
            return false;
        }
        const bool every = all_ || wild_;
        for (int32_t j = 0, n = Count(); j < n; j++)
            if (j != i && (every || Box(At(i), At(j))) && f(j))
                return true;
        return false;
    }
    // The balls ForNear(i) visits as the list kept for i, for a loop to read straight; no list
    // (null) where all balls are read instead: with every ball near, with a place off every list
    // (x or z not finite), and for a crowd. Valid until a ball moves.
    List KeptNear(int32_t i) const
    {
        if (all_ || wild_ || count_[size_t(i)] < 0)
            return {nullptr, 0};
        return {&lists_[size_t(i) * k_kept], count_[size_t(i)]};
    }
private:
    // Whether two kept places lie within the reach on x and on z: the balls that may touch, each
    // in the other's list.
    bool Box(const float *a, const float *b) const
    {
        return !(fabsf(a[0] - b[0]) > reach_ || fabsf(a[2] - b[2]) > reach_);
    }
    // Ball i's place kept anew from the ball; one that moved is noted for Follow (out of line).
    void Place(int32_t i, const PhBall &b)
    {
        Keep(i, b.position, b.radius);
        centred_[size_t(i)] = Centred(b, phys_detail::load4(&at_[4 * size_t(i)]));
        within_ = -1;
    }
    // The same, but for PlacesWithin: place p and radius r.
    void Keep(int32_t i, const FV3 &p, float r)
    {
        // A ball still where it was keeps its list and its Lone (most of them, step after step),
        // which read only x, z, the radius and whether the height is finite. x and z compared at
        // once (lanes 0 and 2 of the place's four floats).
        float *const at = &at_[4 * size_t(i)];
        const __m128 now = phys_detail::load4(&p.x);
        const int same = phys_detail::bits4(phys_detail::equal(now, phys_detail::load4(at))) & 5;
        const float y = p.Valid() ? p.y : NAN;
        at[1] = y;
        if (!(same == 5 && r == at[3] && fabsf(y) <= FLT_MAX))
            Placed(i, phys_detail::lane_x(now), p.z, r);
    }
    // Whether the ball's centre is set, with the bits of the place kept in lanes 0-2 of `at`: the
    // centre's x, y and z loaded at once (the fourth lane, the next field's, is not compared).
    static bool Centred(const PhBall &b, __m128 at)
    {
        return b.centre.Valid() && phys_detail::same_ints3(phys_detail::load_ints(&b.centre.x), phys_detail::as_ints(at));
    }
    // Build's parts out of line: the balls numbered (and the arrays sized) and the reach and
    // sweep found from the lanes' largest, smallest and not finite.
    size_t Number(const std::vector<PhBall *> *list);
    void Found(__m128 high, __m128 low, __m128 odd);
    void Placed(int32_t i, float x, float z, float r);
    bool PlacesWithinNow(float *largest) const;
    // The balls Place noted linked anew: one by one for a few, else all swept again.
    void Follow()
    {
        if (!changed_.empty())
            Relink();
    }
    void Relink();
    // For a list that is the last build's with some balls taken out: order_ kept for its numbers.
    bool KeepOrder(const std::vector<PhBall *> &list);
    // Every ball's list and Lone found anew from the places kept, by a sweep along x. `placed`:
    // the build has put each x and z at the ball's slot, and whether each height is finite.
    void Sweep(bool placed);
    // Ball i's list found anew (and it in or out of the others'), and its Lone; the balls it is
    // close to lose theirs.
    void Relink(int32_t i);
    // The places in the last sweep's order whose keys lie within `bound` of x and the drift since,
    // with room for round-off: from *from up to *to (every ball whose kept x lies within `bound` of
    // x is among them). False where that cannot be told. The keys are in order: each end is found
    // by a search with no branch on the keys (the first not below the low end, the first above
    // the high one).
    bool Range(float x, float bound, int32_t *from, int32_t *to) const
    {
        const double span = (double(bound) + drift_) * 1.001 + 1e-6 * fabs(double(x));
        if (!(span < 1e30))
            return false;
        const int32_t n = Count();
        const float *const key = key_.data();
        auto first = [key, n](auto below) {
            if (n == 0)
                return 0;
            const float *base = key;
            for (size_t len = size_t(n); len > 1;) {
                const size_t half = len / 2;
                base += below(base[half]) ? half : 0;
                len -= half;
            }
            return int32_t(base - key) + int32_t(below(*base));
        };
        // The ends rounded to floats, so that the searches compare the keys as they are: the
        // room given (0.1% of the reach and drift, a millionth of x) is far wider than the half
        // step of a float either end may move by (an end beyond the floats' range goes to an
        // infinity, past every key), and each caller tests every place of the range itself.
        const double low = double(x) - span, high = double(x) + span;
        const float lowF = static_cast<float>(low), highF = static_cast<float>(high);
        *from = first([lowF](float k) { return k < lowF; });
        *to = first([highF](float k) { return k <= highF; });
        return true;
    }
    // The balls of Range each given to f, then `out` (which f fills) put in number order.
    template <class F>
    bool Keyed(float x, float bound, F f, std::vector<int32_t> &out)
    {
        out.clear();
        int32_t from, to;
        if (!Range(x, bound, &from, &to))
            return false;
        for (int32_t a = from; a < to; a++)
            f(order_[size_t(a)]);
        std::sort(out.begin(), out.end());
        return true;
    }
    // Ball j out of (or into, in order) ball i's list.
    void Erase(int32_t i, int32_t j);
    void Insert(int32_t i, int32_t j);
    // Whether two kept places may touch (see Lone), on x and z alone, and with the heights.
    static bool CloseOn(const float *a, const float *b)
    {
        const float reach = (a[3] + b[3]) * 0.9011f + 1e-4f;
        return !(fabsf(a[0] - b[0]) > reach) & !(fabsf(a[2] - b[2]) > reach);
    }
    // Every test taken (close and far pairs mix in no order).
    static bool Close(const float *a, const float *b)
    {
        return CloseOn(a, b) | !(fabsf(a[1]) <= FLT_MAX) | !(fabsf(b[1]) <= FLT_MAX);
    }

    static const int32_t k_kept = 24;
    static const size_t k_relink = 6;
    std::vector<PhBall *> balls_;
    std::vector<float> at_;        // x, y, z and radius of each ball as last seen
    std::vector<int32_t> order_;   // the balls by x, kept from sweep to sweep (it barely changes)
    std::vector<int32_t> slot_;    // where each ball stands in order_
    std::vector<float> key_;       // their x, side by side with order_ (and room for three lanes of 4 past the end)
    std::vector<float> side_;      // their z, filled for the sweep (the same room)
    std::vector<int32_t> count_;   // the length of each ball's list, below zero for a crowd
    std::vector<int32_t> lists_;   // k_kept slots a ball: those within the reach, ascending
    // By ball, each with room for a lane of 16 past the end (for Busy):
    std::vector<uint8_t> stirred_; // 1 for one close to another, in a crowd, with its height not finite (or not known lone)
    std::vector<uint8_t> centred_; // CentredAt
    std::vector<uint8_t> dormant_; // dormant at the last build
    std::vector<uint8_t> above_;   // 1 for one maybe close to a ball numbered above it, or in a crowd (see Busy)
    std::vector<int32_t> unsorted_; // the balls with more than one in their list, for the sweep to sort
    std::vector<uint64_t> hits_;   // the sweep's fours of places with balls near in the eight after (place << 32 | lanes)
    std::vector<int32_t> further_; // its fours with a place whose eight after are within the reach on x (place << 4 | lanes)
    std::vector<int32_t> found_;   // Near's answer
    std::vector<int32_t> relinked_; // the balls Relink found near one
    std::vector<int32_t> along_;   // Within's answer
    std::vector<int32_t> changed_; // the balls Place noted
    // Scratch of Number, KeepOrder and the first sweep, kept for their room only.
    std::vector<PhBall *> walked_;
    std::vector<int32_t> renumber_;
    std::vector<std::pair<float, int32_t>> byX_;
    std::vector<float> sides_;
    float reach_ = 0;              // on x and z: past the touching distance of the largest balls
    double drift_ = 0;             // how far on x the balls placed since the last sweep went, summed
    int8_t within_ = -1;  // PlacesWithin as the build found it, below zero when not known
    float largest_ = 0;
    bool all_ = true;
    bool fresh_ = true;  // order_ is the list's, kept from no sweep
    bool wild_ = false;  // a place with x or z not finite: every ball near every other until the next build
    uint32_t moves_ = 0;
};

/* Whether a.Contact(b) finds the two too far apart to touch: its own distance test on the plain
 * numbers, for the pair loops to pass over the many pairs that are not near. False when a place is
 * not set (Contact then says so itself). */
inline bool PhBalls_ApartAt(const FV3 &c, float ra, float bx, float by, float bz, float rb)
{
    const float dx = c.x - bx, dy = c.y - by, dz = c.z - bz;
    const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
    const float reach = 0.9f * (ra + rb);
    // Away from the border the squares tell; the root (slow to come) decides near it.
    if (reach > 0 && reach < 1e30f) {
        const double r2 = static_cast<double>(reach) * reach;
        if (d2 > r2 * 1.0001)
            return true;
        if (d2 < r2 * 0.9999)
            return false;
    }
    return static_cast<float>(sqrt(d2)) > reach;  // false for a distance not a number
}
/* Whether two places are farther apart on x or on z alone than the sum of the radii: then the tests
 * on the squares find them apart (far past the touching distance and its round-off), and a pair
 * loop need not take them. False for a sum not finite or below the smallest normal float (where
 * 0.9 of it may round back to it), and for a difference not a number (where the squares decide
 * otherwise). */
inline bool PhBalls_FarOnXZ(float dx, float dy, float dz, float sum)
{
    return (fabsf(dx) >= sum || fabsf(dz) >= sum) && sum >= FLT_MIN && sum <= FLT_MAX && dx + dy + dz == dx + dy + dz;
}
inline bool PhBalls_Apart(const PhBall &a, const PhBall &b)
{
    if (!a.centre.Valid() || !b.position.Valid())
        return false;
    return PhBalls_ApartAt(a.centre, a.radius, b.position.x, b.position.y, b.position.z, b.radius);
}

/* The push of Env_PushOut from ball i, over the balls near it only (those it can touch); keeps the
 * pair lists of the balls it moves. */
int Env_PushOutNear(PhPairGrid &grid, int32_t i);

#endif
