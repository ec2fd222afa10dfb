// What the passes of the step share (phstep.cpp runs them; README.md names their files): the view
// every ball's step reads, the scratch record the world keeps for the step, the support and magnet
// tests the ball's own step and its stand-ins both make, and each pass's entry.
#ifndef TERROW_PHYS_PHPASS_H
#define TERROW_PHYS_PHPASS_H

#include <math.h>
#include <stddef.h>
#include <emmintrin.h>

#include <utility>
#include <vector>

#include "phcell.h"
#include "phlanes.h"
#include "phutil.h"
#include "terrow/phys/phstep.h"

class PhPairGrid;

namespace phys_detail {

// Found by the inline tests below (phsupport.cpp, phmagnets.cpp).
__attribute__((noinline)) PhElem *find_support_walk(PhBall &ball, TrPalya *field);
void find_magnets_far(PhBall &b);

// What every ball's step of one world step reads alike: the time it ends at, whether the fast
// paths are on, and which balls the host shows (Phys_ShowKind).
struct StepView {
    float now;
    bool fast;
    int shown;
};

inline StepView step_view(int32_t timeMs)
{
    return StepView{static_cast<float>(timeMs) / 1000.0f, Phys_FastPaths(), Phys_ShowKind()};
}

// Whether sqrt(d2) < c and sqrt(d2) > c: away from the border the squares tell, and the root (slow
// to come) is taken only near it, where it decides as before.
inline bool root_below(double d2, double c)
{
    if (c > 0 && c < 1e150) {
        const double c2 = c * c;
        if (d2 < c2 * 0.9999)
            return true;
        if (d2 > c2 * 1.0001)
            return false;
    }
    return sqrt(d2) < c;
}
// root_above for one c, its bounds taken once for a whole walk.
struct RootAbove {
    explicit RootAbove(double c) : c_(c), squares_(c > 0 && c < 1e150), hi_(c * c * 1.0001), lo_(c * c * 0.9999) {}
    bool operator()(double d2) const
    {
        if (squares_) {
            if (d2 > hi_)
                return true;
            if (d2 < lo_)
                return false;
        }
        return sqrt(d2) > c_;
    }
    double c_;
    bool squares_;
    double hi_, lo_;
};
inline bool root_above(double d2, double c) { return RootAbove(c)(d2); }

// The balls the step does not leave alone, in list order, and their numbers in the list (the pair
// buckets number the balls the same way): the passes after the dormancy test walk only these.
// `all` is the whole list as the step's first walk found it (and again after a removal): the later
// walks over every ball read it instead of following the list.
struct Awake {
    std::vector<PhBall *> balls;
    std::vector<int32_t> numbers;
    std::vector<PhBall *> all;
    uint64_t listed = ~uint64_t(0);  // the world's ballListChanges when `all` was taken from the list
    // `balls` is `all` as FromAllBut copied it with no ball left out, and `all` is as it was then.
    bool whole = false;
    // Every ball of `all` that is not dormant.
    void FromAll(bool anyDormant)
    {
        whole = false;
        balls.resize(all.size());
        numbers.resize(all.size());
        size_t n = 0;
        for (size_t i = 0; i < all.size(); i++)
            if (!anyDormant || !all[i]->dormant) {
                balls[n] = all[i];
                numbers[n++] = int32_t(i);
            }
        balls.resize(n);
        numbers.resize(n);
    }
    // Every ball of `all` but those numbered in `dormant` (rising), read from the numbers alone.
    void FromAllBut(const int32_t *dormant, size_t count)
    {
        const size_t n = all.size();
        if (count == 0) {
            // Every ball (as in most steps): the numbers, always rising from 0 or more, are
            // 0..n-1 already when there are n of them, ending at n-1.
            if (!whole)
                balls.assign(all.begin(), all.end());
            whole = true;
            if (numbers.size() != n || (n > 0 && numbers[n - 1] != int32_t(n - 1))) {
                numbers.resize(n);
                for (size_t i = 0; i < n; i++)
                    numbers[i] = int32_t(i);
            }
            return;
        }
        whole = false;
        balls.resize(n - count);
        numbers.resize(n - count);
        PhBall **out = balls.data();
        int32_t *number = numbers.data();
        PhBall *const *in = all.data();
        size_t from = 0;
        for (size_t d = 0; d <= count; d++) {
            const size_t to = d < count ? size_t(dormant[d]) : n;
            for (size_t i = from; i < to; i++) {
                *out++ = in[i];
                *number++ = int32_t(i);
            }
            from = to + 1;
        }
    }
};

// Whether a ball takes part in the sweep for balls passing each other.
inline bool sweeps(const PhBall *b) { return b->finishCode == 0 && b->goal == nullptr && !b->sinking; }
// Where a ball started the step: one the step left alone stood where it is.
inline const FV3 &sweep_from(const PhBall *b)
{
    return b->dormant || b->quiet || b->blockedSteps > PH_BLOCKED_STEPS ? b->position : b->prevPosition;
}

// Which awake balls travel farther in the step than half their radius (their places in the awake
// list), found as the pair lists are built, while each ball is at hand. Whether a ball travels that
// far: on the plain numbers when both ends are set (the vector arithmetic, and its warnings, else),
// and surely not when the sum of the three distances is well short of it; with both ends of every
// one set, the longest such sum.
// What a walk sums, kept apart from the balls it writes while it runs (so in registers).
struct TravelWalk {
    bool set = true;
    float longest = 0;
    uint32_t awake = 0;  // the awake balls seen so far
};
struct Travels : TravelWalk {
    using Walk = TravelWalk;
    std::vector<uint32_t> fastAt;
    void Start() { fastAt.clear(); }
    void Done(const Walk &w) { static_cast<Walk &>(*this) = w; }
    // The next ball in list order. A dormant ball has not moved: only the awake ones may have passed
    // another. Whether a ball takes part is asked only of one with an end not set or a long way: the
    // longest sum may take in the others too (it only widens the room the search gives).
    // `place`: the ball's x, y, z and radius as the build just read them.
    void See(Walk &w, const PhBall *a, __m128 place)
    {
        if (a->dormant)
            return;
        const uint32_t k = w.awake++;
        const FV3 &p = a->position, &q = sweep_from(a);
        if (&q == &p && p.Valid() && a->radius >= 0)
            return;  // left where it stood: no way at all
        bool travels;
        if (!p.Valid() || !q.Valid()) {
            if (!sweeps(a))
                return;
            w.set = false;
            travels = root_above((p - FV3(q)).Length2(), 0.5 * a->radius);
        } else {
            // The three differences at once, from the place in hand (the fourth lane is not read).
            const __m128 d = place - load4(&q.x);
            const float dx = lane_x(d), dy = lane_y(d), dz = lane_z(d);
            const float sum = sum3(abs_lanes(d));
            w.longest = sum > w.longest ? sum : w.longest;
            travels = !(double(sum) < 0.4995 * a->radius) && sweeps(a) &&
                      root_above(phys_detail::squares(dx, dy, dz), 0.5 * a->radius);
        }
        if (travels)
            fastAt.push_back(k);
    }
};

// The magnets by the floor cell their box starts in, with their place in the magnets' list: an iron
// ball asks only those near it, in the list's order, and meets what a walk over them all would (a
// field of thousands of magnets costs a ball what a field of a few does). Rebuilt when the list or
// the pieces change; not used where a box is wider than a cell or the reach covers the field.
struct MagnetIndex {
    bool built = false, usable = false;
    uint32_t listVersion = 0, generation = 0;
    int32_t sizeX = 0, sizeZ = 0, count = 0;
    std::vector<std::vector<std::pair<int32_t, PhMagnet *>>> columns;
    std::vector<std::pair<int32_t, PhMagnet *>> found;
    std::vector<PhMagnet *> order;
};


// Whether the ball stands elsewhere than where its step began (a caller's or a push's move
// included): the balls' contact test sees two closing in only when one has.
inline bool has_moved(const PhBall &b)
{
    const FV3 &p = b.position, &q = b.prevPosition;
    return !p.Valid() || !q.Valid() || !(p.x == q.x && p.y == q.y && p.z == q.z);
}

// Whether the bottom point of a ball centred at p (lanes 0-2) of radius r lies in the sure box the
// ball keeps: the box's low x, y, z against it and it against the high x, y, z, three lanes at once.
inline bool in_sure_box(const PhBall &ball, __m128 p, float r)
{
    const float *b = ball.sureBox;
    const __m128 lohi0 = load4(b), lohi1 = load4(b + 2);  // x0 x1 y0 y1, y0 y1 z0 z1
    const __m128 lo = _mm_shuffle_ps(lohi0, lohi1, _MM_SHUFFLE(2, 2, 2, 0));
    const __m128 hi = _mm_shuffle_ps(lohi0, lohi1, _MM_SHUFFLE(3, 3, 3, 1));
    // x and z less a zero are themselves.
    return within3(p - lanes4(0.0f, r, 0.0f, 0.0f), lo, hi);
}

// Whether the ball's bottom point lies where the point query surely finds piece s
// (Phys_SurelyAtPoint), from the part of s's box the ball keeps for it.
inline bool surely_on(PhBall &ball, const PhElem &s, bool fast)
{
    const uint32_t gen = phys_detail::world().piecesGeneration;
    if (&s != ball.sureOf || ball.sureGeneration != gen) {
        ball.sureOf = &s;
        ball.sureGeneration = gen;
        ball.sureKnown = Phys_SureBox(s, ball.sureBox);
        // Kept while the pieces are as they were: a piece keeps its class, and a box set anew or an
        // object made or deleted changes the generation.
        ball.sureObj = s.element != nullptr ? s.element->physObject : nullptr;
        ball.sureCls = static_cast<uint8_t>(s.cls);
        ball.sureTop = s.boxHigh.y;
    }
    const bool in = in_sure_box(ball, ball_lanes(ball.position), ball.radius);
    return ball.sureKnown && in && fast;
}

// The piece under the ball; `sure` when found so from the ball's sure box, kept for the pieces as
// they are.
inline PhElem *find_support(PhBall &ball, TrPalya *field, bool fast, bool &sure)
{
    sure = true;
    // Still well on the piece it lay on: that piece is what the query would find.
    if (const PhElem *s = ball.support; s != nullptr && s != &ball && surely_on(ball, *s, fast))
        return ball.sureObj;
    // Rolled on, well onto the piece below its cell (its first support slot, found since the pieces
    // last changed): that piece, as above.
    if (ball.support != nullptr && fast && ball.slotsValid && ball.slotsGeneration == phys_detail::world().piecesGeneration &&
        ball.element != nullptr) {
        const TrElem *e = ball.element->shadowReceivers[0];
        const PhElem *s = e != nullptr ? e->physObject : nullptr;
        if (s != nullptr && s != ball.support && s != &ball && surely_on(ball, *s, fast))
            return ball.sureObj;
    }
    sure = false;
    return find_support_walk(ball, field);
}

// Whether the ball keeps what the step reads of piece s (its class and top), for the piece it last
// found itself surely on.
inline bool keeps_piece(const PhBall &ball, const PhElem &s)
{
    return &s == ball.sureOf && ball.sureGeneration == phys_detail::world().piecesGeneration;
}

inline bool slope_near(const PhElem *s, const PhBall &ball)
{
    return s->cls == PHC_SLOPE && (s->cellY == ball.cellY || s->cellY == ball.cellY - 1);
}

// Whether no magnet can reach the iron ball where it is: it lies within the box its last walk over
// the magnets found free of them (see find_magnets_far).
inline bool magnets_surely_far(const PhBall &b)
{
    // Four floats from each corner (the fourth: the next field), three lanes compared (a NaN is
    // in no box).
    const __m128 p = ball_lanes(b.position);
    const __m128 lo = load4(b.magnetsFarLow), hi = load4(b.magnetsFarHigh);
    const bool in = within3(p, lo, hi);
    return b.magnetsFarKnown && b.magnetsFarGeneration == phys_detail::world().piecesGeneration &&
           b.magnetsFarReach == PhyParams.classifyReach && b.magnetsFarRadius == b.radius && in;
}

// The end of a ball's own step, for the piece pass's cap of a calm ball (cap_calm): where the step
// kept its energy (`kept`: the cap would find nothing to take) at the calm box's height, what the cap
// reads; else none.
inline __m128 kept_energy_of(const PhBall &ball)
{
    // allowance, then currentTime: one of the record's layout's assertions (phobj.h).
    const __m128 at = as_floats(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&ball.allowance)));
    return _mm_shuffle_ps(at, load4(&ball.velocity.x), _MM_SHUFFLE(2, 0, 1, 0));  // allowance, time, v.x, v.z
}
inline void note_kept_energy(PhBall &ball, bool kept)
{
    if (kept && ball.position.y == ball.calmLow[1])
        store4(ball.keptEnergy, kept_energy_of(ball));
    else
        ball.keptEnergy[0] = NAN;
}

// A sleeper of the dormancy test: its number in the list, and the word and bit of its cell in the
// map (word -1: off the map, it stays awake).
struct Sleeper {
    PhBall *ball;
    int32_t number;
    int64_t word;
    uint64_t bit;
};
// A sleeper's cell by its number in the list, for the place it was found at.
struct CellMemo {
    uint32_t x, z;  // the bits of the place
    bool known;
    int64_t word;
    uint64_t bit;
};
// A ball of the sweep for fast balls read side by side: where it started the step and where it is.
struct SweepBall {
    PhBall *ball;
    float x0, y0, z0, x1, y1, z1;
    float radius;
    int32_t lane;
};

}  // namespace phys_detail

// What the step keeps from one step to the next and the memory its passes reuse: the world owns it
// (phys_detail::world().stepScratch), and Phys_Free lets it go with the world.
struct PhStepScratch {
    phys_detail::Awake awake;
    phys_detail::Travels travels;
    // The balls a magnet holds (their numbers, rising), for the separation.
    std::vector<int32_t> held;
    phys_detail::MagnetIndex magnets;
    // Dormancy: the sleepers, the balls that may stir them, the numbers found dormant, each
    // sleeper's cell for the map's size, and the balls that stirred a sleeper in the last step.
    std::vector<phys_detail::Sleeper> sleepers;
    std::vector<PhBall *> moving;
    std::vector<int32_t> dormant;
    std::vector<phys_detail::CellMemo> memo;
    int32_t memoNx = -1, memoNz = -1;
    std::vector<uint32_t> stirrers, nextStirrers, triedAt;
    uint32_t stamp = 0;
    // The sweep: the balls read side by side, and those set back past the one in hand.
    std::vector<phys_detail::SweepBall> flat;
    std::vector<uint32_t> back;
    // The still count: each ball's energy, and the balls taken after the walk.
    std::vector<float> energies;
    std::vector<int32_t> rare;
    // The piece pass: the balls that meet the wall after every ball has met the pieces.
    std::vector<PhBall *> nearWall;
    // The settling: the balls taken, and whether their neighbour fields are set.
    std::vector<uint8_t> taken;

    // Room for n balls in every buffer, made as the run is built: the steps then allocate nothing
    // while the balls stay as many.
    void Reserve(size_t n)
    {
        awake.balls.reserve(n), awake.numbers.reserve(n), awake.all.reserve(n), travels.fastAt.reserve(n);
        held.reserve(n), sleepers.reserve(n), moving.reserve(n), dormant.reserve(n), memo.reserve(n);
        stirrers.reserve(n), nextStirrers.reserve(n), triedAt.reserve(n), flat.reserve(n), back.reserve(n);
        energies.reserve(n), rare.reserve(n), nearWall.reserve(n), taken.reserve(n + 16);
    }
};

namespace phys_detail {

// The world's scratch record, made on first use.
__attribute__((noinline, cold)) PhStepScratch &make_scratch(PhWorld &w);
inline PhStepScratch &scratch(PhWorld &w)
{
    PhStepScratch *s = w.stepScratch;
    return __builtin_expect(s != nullptr, 1) ? *s : make_scratch(w);
}
// The scratch of the world the step runs, for what lies below the passes.
inline PhStepScratch &scratch() { return scratch(world()); }

// Support (phsupport.cpp).
PhElem *obj_at(TrPalya *field, const FV3 &p, const PhBall &ball);
PhElem *slope_at(const FV3 &p, const PhBall &ball);
__attribute__((noinline)) void record_supports(PhBall &ball);
// Bombs (phbombs.cpp).
PhElem *bomb_slope_roll(PhBall &ball, TrPalya *field);
bool slope_roll_goes_on(PhBall &ball, TrPalya *field, PhElem *rollSlope);
// Magnets (phmagnets.cpp).
__attribute__((noinline)) bool magnet_step(PhBall &ball, float r, const FV3 &arriving, bool wasHeld, bool walk);
// The passes, in the order Phys_Step runs them.
void list_awake(PhWorld &w);                                         // phdormant.cpp
__attribute__((noinline)) void mark_dormant(PhWorld &w, float stepLength, float now);
__attribute__((noinline)) void enter_goals(PhWorld &w);              // phgoals.cpp
__attribute__((noinline)) bool move_balls(PhWorld &w, TrPalya *field, int32_t timeMs, float now);  // phmotion.cpp
__attribute__((noinline)) void build_pairs(PhWorld &w, PhPairGrid &grid, bool travels);  // phpairpass.cpp
void sweep_pairs(PhWorld &w, PhPairGrid &grid, const Travels &travels);
__attribute__((noinline)) void pair_pass(PhWorld &w, PhPairGrid &grid);
__attribute__((noinline)) void piece_pass(PhWorld &w, TrPalya *field);  // phpieces.cpp
__attribute__((noinline)) int separate(PhWorld &w, PhPairGrid &grid, bool refresh, const std::vector<int32_t> &held);  // phsettle.cpp
__attribute__((noinline, flatten)) void settle(PhWorld &w, PhPairGrid &grid, int anyPushed);
void count_still(PhWorld &w);                                        // phstill.cpp
void count_still(PhWorld &w, float *energy);
int32_t touching(const PhBall &b);

}  // namespace phys_detail

#endif
