// Which balls may touch which, for the pair loops of the step.
#include "phpairs.h"
#include "phutil.h"

#include <float.h>
#include <math.h>
#include <xmmintrin.h>

#include <algorithm>

using phys_detail::abs_lanes;
using phys_detail::all4;
using phys_detail::any_lane;
using phys_detail::as_ints;
using phys_detail::bits4;
using phys_detail::at_most;
using phys_detail::greater;
using phys_detail::lanes4;
using phys_detail::less;
using phys_detail::load4;
using phys_detail::max_lanes;
using phys_detail::splat;
using phys_detail::zero_lanes;

size_t PhPairGrid::Number(const std::vector<PhBall *> *list)
{
    const PhWorld &w = phys_detail::world();
    // The list walked once: the rest reads it from the array.
    std::vector<PhBall *> &walked = walked_;
    if (list == nullptr) {
        walked.clear();
        for (PhBall *b = w.balls; b != nullptr; b = b->nextBall)
            walked.push_back(b);
        list = &walked;
    }
    // Other balls than at the last build start from the list's order along x (the sort puts it right),
    // but for the last build's balls with some taken out, which keep their order.
    const size_t n = list->size();
    if (n != balls_.size() || !std::equal(list->begin(), list->end(), balls_.begin())) {
        if (!KeepOrder(*list)) {
            order_.resize(n);
            for (size_t i = 0; i < n; i++)
                order_[i] = int32_t(i);
            fresh_ = true;
        }
        balls_.assign(list->begin(), list->end());
        slot_.resize(n);
        for (size_t a = 0; a < n; a++)
            slot_[size_t(order_[a])] = int32_t(a);
        // Twelve past the end for the sweep's lanes: beyond every reach.
        key_.assign(n + 12, INFINITY);
        side_.assign(n + 12, 0.0f);
        at_.resize(4 * n);
        count_.resize(n);
        lists_.resize(n * size_t(k_kept));
        stirred_.resize(n + 16);
        centred_.resize(n + 16);
        dormant_.resize(n + 16);
        above_.resize(n + 16);
    }
    changed_.clear();
    all_ = true;
    return n;
}

void PhPairGrid::Found(__m128 high, __m128 low, __m128 odd)
{
    // A radius not a number, infinite or below zero leaves no sound reach, and an x or z not
    // finite no sweep.
    alignas(16) float highs[4], lows[4];
    _mm_store_ps(highs, high);
    _mm_store_ps(lows, low);
    const int notFinite = bits4(odd);
    const float maxRadius = highs[3];
    const bool sound = (notFinite & 8) == 0 && lows[3] >= 0, finite = (notFinite & 5) == 0;
    within_ = (notFinite & 7) == 0 && highs[0] < k_bound && highs[1] < k_bound && highs[2] < k_bound &&
              -lows[0] < k_bound && -lows[1] < k_bound && -lows[2] < k_bound;
    largest_ = highs[3];
    if (!sound || !Phys_FastPaths())
        return;
    // Balls touch within 0.9 (rA + rB); the reach has room to spare for the round-off of the
    // distance tests.
    reach_ = 1.8f * maxRadius * 1.01f + 0.01f;
    if (!(reach_ <= FLT_MAX))
        return;  // radii so large that no reach is finite: the sweep would find no end
    all_ = false;
    wild_ = !finite;
    if (wild_)
        std::fill(stirred_.begin(), stirred_.end(), 1);
    else
        Sweep(true);
}

bool PhPairGrid::KeepOrder(const std::vector<PhBall *> &list)
{
    const size_t was = balls_.size(), n = list.size();
    if (n == 0 || n > was || order_.size() != was)
        return false;
    // Each ball's number in the new list, below zero for one taken out; the new list must be the
    // old one with some left out.
    std::vector<int32_t> &renumber = renumber_;
    renumber.assign(was, -1);
    size_t j = 0;
    for (size_t i = 0; i < was && j < n; i++)
        if (balls_[i] == list[j])
            renumber[i] = int32_t(j++);
    if (j != n)
        return false;
    size_t k = 0;
    for (size_t a = 0; a < was; a++) {
        const int32_t v = renumber[size_t(order_[a])];
        if (v >= 0)
            order_[k++] = v;
    }
    order_.resize(n);
    return true;
}

void PhPairGrid::Sweep(bool placed)
{
    const int32_t n = Count();
    const float *const at = at_.data();
    int32_t *const order = order_.data(), *const count = count_.data(), *const lists = lists_.data();
    float *const key = key_.data(), *const side = side_.data();
    uint8_t *const stirred = stirred_.data();
    int32_t *const slot = slot_.data();
    if (!placed) {
        for (int32_t a = 0; a < n; a++) {
            const float *place = at + 4 * order[a];
            key[a] = place[0];
            side[a] = place[2];
            stirred[order[a]] = !(fabsf(place[1]) <= FLT_MAX);
        }
    }
    // With no order kept (the first sweep of these balls) a plain sort, on x and then the number:
    // the order the insertion sort below gives from the list's.
    if (fresh_) {
        std::vector<std::pair<float, int32_t>> &byX = byX_;
        byX.resize(size_t(n));
        for (int32_t a = 0; a < n; a++)
            byX[size_t(a)] = {key[a], order[a]};
        std::sort(byX.begin(), byX.end());
        std::vector<float> &sides = sides_;
        sides.assign(side, side + n);
        for (int32_t a = 0; a < n; a++) {
            const int32_t v = byX[size_t(a)].second;
            key[a] = byX[size_t(a)].first;
            side[a] = sides[size_t(slot[v])];
            order[a] = v;
        }
        for (int32_t a = 0; a < n; a++)
            slot[order[a]] = a;
        fresh_ = false;
    }
    // The order of the last sweep is nearly right: insertion sort, on the x and z side by side.
    // Four neighbours at a time are passed over while they are in order (the keys past the end are
    // beyond every other).
    for (int32_t a = 1; a < n; a++) {
        while (a < n && !any_lane(greater(load4(key + a - 1), load4(key + a))))
            a += 4;
        if (a >= n)
            break;
        const float x = key[a];
        if (!(key[a - 1] > x))
            continue;
        const float z = side[a];
        const int32_t v = order[a];
        int32_t b = a;
        for (; b > 0 && key[b - 1] > x; b--) {
            key[b] = key[b - 1];
            side[b] = side[b - 1];
            order[b] = order[b - 1];
            slot[order[b]] = b;
        }
        key[b] = x;
        side[b] = z;
        order[b] = v;
        slot[v] = b;
    }
    std::fill(count_.begin(), count_.end(), 0);
    std::fill(above_.begin(), above_.end(), 0);
    drift_ = 0;
    // A ball goes on the list to sort as its list reaches two: written every time, counted then
    // (lists of one and of two mix in no order). Each ball at most once, and one slot past them
    // for the writes not counted.
    if (unsorted_.size() <= size_t(n))
        unsorted_.resize(size_t(n) + 1);
    int32_t *const unsorted = unsorted_.data();
    size_t nu = 0;
    uint8_t *const above = above_.data();
    auto add = [count, lists, stirred, above, unsorted, &nu](int32_t i, int32_t j) {
        int32_t &c = count[i];
        if (c < 0)
            return;
        if (c == k_kept) {
            c = -1;  // a crowd
            stirred[i] = 1;
            above[i] = 1;
            return;
        }
        lists[i * k_kept + c++] = j;
        unsorted[nu] = i;
        nu += c == 2;
    };
    // Close or not, with no branch either.
    auto pair = [at, stirred, above, &add](int32_t i, int32_t j) {
        add(i, j);
        add(j, i);
        const uint8_t close = Close(at + 4 * i, at + 4 * j);
        stirred[i] |= close;
        stirred[j] |= close;
        above[i < j ? i : j] |= close;
    };
    // Four places at once against the eight after each, with no branch that hangs on the places:
    // a pair is within the reach when the larger of its distances on x and on z is (a distance
    // on x not a number, as past the end, is not; the order is by x, so all past a far one are
    // far too). Each four with a pair go on a list with their lanes (bit 4 (k - 1) + m for place
    // a + m and the k-th after it), and each four with a place whose eight after are all within
    // the reach on x on another, to be searched further. A pair's order of finding changes
    // nothing: each list is sorted after, and a crowd is one with too many, found in any order.
    const __m128 reach = splat(reach_);
    const size_t groups = size_t(n + 3) / 4;
    hits_.resize(groups);
    further_.resize(groups);
    uint64_t *const hits = hits_.data();
    int32_t *const further = further_.data();
    size_t nh = 0, nf = 0;
    for (int32_t a = 0; a < n; a += 4) {
        const __m128 x = load4(key + a), z = load4(side + a);
        // The masks of four k at once, packed to bytes in k's order: bit 4 (k - 1) + m as above.
        auto within = [&](int k) {
            const __m128 dz = abs_lanes(load4(side + a + k) - z);
            const __m128 d = max_lanes(dz, load4(key + a + k) - x);
            return as_ints(at_most(d, reach));
        };
        auto four = [&](int k) {
            return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(within(k), within(k + 1)),
                                                              _mm_packs_epi32(within(k + 2), within(k + 3)))));
        };
        const uint32_t lanes = four(1) | four(5) << 16;
        hits[nh] = uint64_t(uint32_t(a)) << 32 | lanes;
        nh += lanes != 0;
        const int more = bits4(at_most(load4(key + a + 8) - x, reach));
        further[nf] = a << 4 | more;
        nf += more != 0;
    }
    for (size_t h = 0; h < nh; h++) {
        const int32_t a = int32_t(hits[h] >> 32);
        for (uint32_t lanes = uint32_t(hits[h]); lanes != 0; lanes &= lanes - 1) {
            const int bit = __builtin_ctz(lanes), m = bit & 3, k = (bit >> 2) + 1;
            pair(order[a + m], order[a + m + k]);
        }
    }
    // Past the eight, four at a time until one is past the reach on x.
    for (size_t f = 0; f < nf; f++)
        for (int more = further[f] & 15; more != 0; more &= more - 1) {
            const int32_t a = (further[f] >> 4) + __builtin_ctz(unsigned(more));
            const __m128 x = splat(key[a]), z = splat(side[a]);
            for (int32_t b = a + 9;; b += 4) {
                const int far = bits4(greater(load4(key + b) - x, reach));
                const int off = bits4(greater(abs_lanes(load4(side + b) - z), reach));
                for (int lanes = ~(far | off) & 15; lanes != 0; lanes &= lanes - 1)
                    pair(order[a], order[b + __builtin_ctz(unsigned(lanes))]);
                if (far != 0)
                    break;
            }
        }
    // Each list of more than one ascending (a handful at most).
    for (size_t u = 0; u < nu; u++) {
        const int32_t i = unsorted[u];
        int32_t *got = lists + i * k_kept;
        for (int32_t a = 1; a < count[i]; a++) {
            const int32_t v = got[a];
            int32_t b = a;
            for (; b > 0 && got[b - 1] > v; b--)
                got[b] = got[b - 1];
            got[b] = v;
        }
    }
}

void PhPairGrid::Placed(int32_t i, float x, float z, float r)
{
    float *at = &at_[4 * size_t(i)];
    drift_ += fabs(double(x) - at[0]);
    at[0] = x;
    at[2] = z;
    at[3] = r;
    if (!(fabsf(x) <= FLT_MAX && fabsf(z) <= FLT_MAX) && !wild_) {
        wild_ = true;  // every ball near every other until the next build
        std::fill(stirred_.begin(), stirred_.end(), 1);
    }
    changed_.push_back(i);
}

void PhPairGrid::Relink()
{
    if (!all_ && !wild_) {
        if (changed_.size() > k_relink)
            Sweep(false);
        else
            for (const int32_t i : changed_)
                Relink(i);
    }
    changed_.clear();
}

void PhPairGrid::Erase(int32_t i, int32_t j)
{
    int32_t &c = count_[size_t(i)];
    if (c < 0)
        return;  // a crowd finds its balls anew each time
    int32_t *got = &lists_[size_t(i) * k_kept];
    int32_t k = 0;
    while (k < c && got[k] != j)
        k++;
    if (k == c)
        return;
    for (c--; k < c; k++)
        got[k] = got[k + 1];
}

void PhPairGrid::Insert(int32_t i, int32_t j)
{
    int32_t &c = count_[size_t(i)];
    if (c < 0)
        return;
    if (c == k_kept) {
        c = -1;
        stirred_[size_t(i)] = 1;
        above_[size_t(i)] = 1;
        return;
    }
    int32_t *got = &lists_[size_t(i) * k_kept];
    int32_t k = c++;
    for (; k > 0 && got[k - 1] > j; k--)
        got[k] = got[k - 1];
    got[k] = j;
}

void PhPairGrid::Relink(int32_t i)
{
    const int32_t n = Count();
    int32_t &c = count_[size_t(i)];
    int32_t *got = &lists_[size_t(i) * k_kept];
    // Out of the lists of the balls it was near (of every ball's, for a crowd's).
    if (c >= 0) {
        for (int32_t k = 0; k < c; k++)
            Erase(got[k], i);
    } else {
        for (int32_t j = 0; j < n; j++)
            if (j != i)
                Erase(j, i);
    }
    // Into those of the balls near it now, found in number order; the ones it is close to are
    // not lone, nor is it.
    const float *me = At(i);
    bool alone = true;
    c = 0;
    above_[size_t(i)] = 0;
    auto take = [&](int32_t j) {
        if (c >= 0) {
            if (c < k_kept)
                got[c++] = j;
            else
                c = -1;
        }
        Insert(j, i);
        if (Close(me, At(j))) {
            alone = false;
            stirred_[size_t(j)] = 1;
            above_[size_t(i < j ? i : j)] = 1;
        }
    };
    // A place at a time, its four floats at once: within the reach on x and on z (the lanes of y
    // and the radius read nothing).
    const __m128 place = load4(me), reach = splat(reach_);
    const float *const at = at_.data();
    auto within = [&](int32_t j) {
        return (bits4(greater(abs_lanes(load4(at + 4 * j) - place), reach)) & 5) == 0;
    };
    // Every ball within the reach on x has its key of the last sweep within the reach and the
    // drift since: the few keys there are read instead of every place.
    if (Keyed(me[0], reach_, [&](int32_t j) {
            if (j != i && within(j))
                relinked_.push_back(j);
        }, relinked_)) {
        for (const int32_t j : relinked_)
            take(j);
    } else {
        for (int32_t j = 0; j < n; j++)
            if (within(j) && j != i)
                take(j);
    }
    stirred_[size_t(i)] = !alone || c < 0 || !(fabsf(me[1]) <= FLT_MAX);
    above_[size_t(i)] |= c < 0;
}

PhPairGrid::List PhPairGrid::Within(float x, float z, float bound)
{
    const int32_t n = Count();
    const float *const at = at_.data();
    int32_t from = 0, to = 0;
    if (all_ || wild_ || !Range(x, bound, &from, &to)) {
        along_.resize(size_t(n));
        for (int32_t j = 0; j < n; j++)
            along_[size_t(j)] = j;
    } else {
        // Each place tested, and written whether or not it is taken (most are not).
        along_.resize(size_t(to - from));
        int32_t *const out = along_.data();
        size_t k = 0;
        for (int32_t a = from; a < to; a++) {
            const int32_t j = order_[size_t(a)];
            const float *o = at + 4 * j;
            out[k] = j;
            k += !(fabsf(o[0] - x) > bound) & !(fabsf(o[2] - z) > bound);
        }
        along_.resize(k);
        std::sort(along_.begin(), along_.end());
    }
    return {along_.data(), int32_t(along_.size())};
}

bool PhPairGrid::PlacesWithinNow(float *largest) const
{
    if (all_)
        return false;
    // A place at a time, its four floats at once: x, y and z against the bound (false for one not
    // a number), the radius against infinity (as a radius is sound with flat places).
    const __m128 bound = lanes4(k_bound, k_bound, k_bound, INFINITY);
    __m128 r = zero_lanes();
    for (size_t i = 0; i < at_.size(); i += 4) {
        const __m128 at = load4(&at_[i]);
        if (!all4(less(abs_lanes(at), bound)))
            return false;
        r = max_lanes(r, at);
    }
    alignas(16) float out[4];
    _mm_store_ps(out, r);
    *largest = out[3];
    return true;
}

PhPairGrid::List PhPairGrid::Near(int32_t i, int32_t after)
{
    // Every ball but i at most: the buffer never grows here.
    if (found_.size() < balls_.size())
        found_.resize(balls_.size());
    int32_t *got = found_.data();
    int32_t n = 0;
    const List kept = KeptNear(i);
    if (kept.first != nullptr) {
        for (int32_t j : kept)
            if (j > after)
                got[n++] = j;
        return {got, n};
    }
    const bool every = all_ || wild_;
    for (int32_t j = after + 1; j < Count(); j++)
        if (j != i && (every || Box(At(i), At(j))))
            got[n++] = j;
    return {got, n};
}
