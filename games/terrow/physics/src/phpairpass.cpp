// Ball against ball: the pair lists built from the awake list, the sweep for fast balls passing each
// other within a step, the impulse between two balls and the pair pass.
#include <math.h>

#include <algorithm>
#include <vector>

#include "phpairs.h"
#include "phpass.h"

using namespace phys_detail;

namespace phys_detail {

// The pair lists built from the awake list. Each ball's record is read once there for the
// separation's marks (cleared) and held balls too: nothing before the separation sets a mark or a
// hold, but for a removal, which builds the lists anew. With `travels`, for the sweep's travels too.
__attribute__((noinline)) void build_pairs(PhWorld &w, PhPairGrid &grid, bool travels)
{
    // Every number written, the count raised for a held one: held balls and free ones mix in no order.
    PhStepScratch &sc = scratch(w);
    std::vector<int32_t> &held = sc.held;
    held.resize(sc.awake.all.size());
    int32_t *const to = held.data();
    size_t nh = 0;
    auto clear = [to, &nh](int32_t i, PhBall &b, __m128) __attribute__((always_inline)) {
        b.pushed = 0;
        to[nh] = i;
        nh += b.attracted != 0;
    };
    if (!travels) {
        grid.Build(&sc.awake.all, clear);
    } else {
        Travels &seen = sc.travels;
        Travels::Walk walk;
        seen.Start();
        grid.Build(&sc.awake.all, [&](int32_t i, PhBall &b, __m128 place) __attribute__((always_inline)) {
            clear(i, b, place);
            seen.See(walk, &b, place);
        });
        seen.Done(walk);
    }
    held.resize(nh);
}

// A ball that travels farther in the step than half its radius may pass another ball between the
// step's two ends. The pair found touching on the way (both moving straight over the step) is put
// back to where they touch, for the pair loop to meet; the rest of their step is given up.
// `travels`: as seen for every ball in list order.
void sweep_pairs(PhWorld &w, PhPairGrid &grid, const Travels &travels)
{
    auto takesPart = [](const PhBall *b) { return sweeps(b); };
    auto from = [](const PhBall *b) -> const FV3 & { return sweep_from(b); };
    // Which awake balls travel that far: as found before the step's first pair is set back.
    const std::vector<uint32_t> &fastAt = travels.fastAt;
    const bool set = travels.set;
    const float longest = travels.longest;
    const size_t fast = fastAt.size();
    if (fast == 0)
        return;
    // Two balls that meet on the way end the step no farther apart than the touching distance and
    // both travels: with every place set and within bounds (where the round-off of the meeting test
    // stays far below the room given), the balls the pair lists keep farther than that from a fast
    // ball's end on one axis are passed over unread. The rest are read side by side once more than
    // a few travel that far.
    // (A travel not a number meets no ball: it need not be counted.)
    const double longestTravel = double(longest) * 1.001;
    float largest = 0;
    auto placesKnown = [&] { return set && longestTravel < 1e4 && grid.PlacesWithin(&largest); };
    bool near = placesKnown();
    PhStepScratch &sc = scratch(w);
    using Flat = SweepBall;
    std::vector<Flat> &flat = sc.flat;
    flat.clear();
    auto fill = [&](Flat &f, PhBall *b) {
        const FV3 b0 = from(b);
        b->position.Check();
        f = {b, b0.x, b0.y, b0.z, b->position.x, b->position.y, b->position.z, b->radius, b->lane};
    };
    if (!near && fast > 2)
        for (PhBall *b : sc.awake.all)
            if (takesPart(b)) {
                flat.push_back({});
                fill(flat.back(), b);
            }
    // The balls that travel that far, in order; once a pair is set back, each is asked again, and
    // so is a ball set back that did not (its way is shorter now, but for the round-off). No other
    // ball's way changes: with both ends of every ball set the rest would be asked in vain (with an
    // end not set, every ball after is asked, as each read warns).
    bool moved = false;
    size_t nextFast = 0, nextBack = 0;
    std::vector<uint32_t> &back = sc.back;  // the balls set back past the one in hand, not in fastAt, rising
    back.clear();
    for (size_t k = SIZE_MAX;;) {
        if (moved && !set) {
            if (++k >= sc.awake.balls.size())
                break;
        } else {
            const size_t kf = nextFast < fast ? fastAt[nextFast] : SIZE_MAX;
            const size_t kb = nextBack < back.size() ? back[nextBack] : SIZE_MAX;
            if (kf == SIZE_MAX && kb == SIZE_MAX)
                break;
            k = kf < kb ? kf : kb;
            nextFast += kf == k;
            nextBack += kb == k;
        }
        PhBall *a = sc.awake.balls[k];
        if (moved && !takesPart(a))
            continue;
        const FV3 a0 = from(a);
        if (moved && !root_above((a->position - a0).Length2(), 0.5 * a->radius))
            continue;
        PhBall *hit = nullptr;
        int32_t hitAt = -1;
        double first = 2;
        // The first time in the step a and f come within touching distance, if they do.
        auto meet = [&](const Flat &f) {
            if (f.ball == a || (a->lane != 0 && f.lane != 0 && a->lane != f.lane))
                return false;  // balls locked to crossing lanes meet only nearer (see PhBall::Contact)
            // A hair inside the pair loop's touching distance, so that its own test meets them.
            const double R = 0.9 * (double(a->radius) + f.radius) - 0.001;
            const float d0x = f.x0 - a0.x, d0y = f.y0 - a0.y, d0z = f.z0 - a0.z;
            const float d1x = f.x1 - a->position.x, d1y = f.y1 - a->position.y, d1z = f.z1 - a->position.z;
            // Between the two ends the distance runs along a straight line: a line that stays off
            // the cube around the touching sphere on one axis never meets it (with room for round-off).
            // Balls so small that R is below zero are met at |R| by the test below: so is the cube.
            const double out = fabs(R) * 1.001 + 1e-4;
            if ((d0x > out && d1x > out) || (d0x < -out && d1x < -out) || (d0y > out && d1y > out) ||
                (d0y < -out && d1y < -out) || (d0z > out && d1z > out) || (d0z < -out && d1z < -out))
                return false;
            const FV3 d0(d0x, d0y, d0z), d1(d1x, d1y, d1z);
            if (d0.Length2() <= R * R)
                return false;  // touching from the start: the pair loop sees to it
            const FV3 e = d1 - d0;
            const double A = e.Length2(), B = 2 * d0.Dot(e), C = d0.Length2() - R * R;
            const double disc = B * B - 4 * A * C;
            if (!(A > 0) || !(disc >= 0))
                return false;
            const double t = (-B - sqrt(disc)) / (2 * A);
            if (t >= 0 && t <= 1 && t < first) {
                first = t;
                hit = f.ball;
                return true;
            }
            return false;
        };
        if (near) {
            // Beyond the touching distance of the largest balls and both travels, with room to spare:
            // two that meet at some time of the step end no farther apart than the touching distance
            // and the two travels, and the round-off of the meeting test's differences stays far
            // below 1% and 0.05 with every place within bounds.
            const float dx = a->position.x - a0.x, dy = a->position.y - a0.y, dz = a->position.z - a0.z;
            const double travel = sqrt(phys_detail::squares(dx, dy, dz));
            const float bound = static_cast<float>((0.9 * (double(a->radius) + largest) + 0.001 + travel + longestTravel) * 1.01 + 0.05);
            const float ax = a->position.x, ay = a->position.y, az = a->position.z;
            for (const int32_t j : grid.Within(ax, az, bound)) {
                const float *o = grid.At(j);
                if (fabsf(o[0] - ax) > bound || fabsf(o[2] - az) > bound || fabsf(o[1] - ay) > bound)
                    continue;
                PhBall *b = grid.Ball(j);
                if (b != a && takesPart(b)) {
                    Flat f;
                    fill(f, b);
                    if (meet(f))
                        hitAt = j;
                }
            }
        } else if (!flat.empty()) {
            for (const Flat &f : flat)
                meet(f);
        } else {
            for (PhBall *b : sc.awake.all)
                if (b != a && takesPart(b)) {
                    Flat f;
                    fill(f, b);
                    meet(f);
                }
        }
        if (hit == nullptr)
            continue;
        // The pair lists follow the two; with a place off the field (before or after) they are
        // made anew.
        auto onField = [&w](const FV3 &p) { return p.x >= 0 && p.x <= w.sizeXf && p.z >= 0 && p.z <= w.sizeZf; };
        bool span = !onField(a->position) || !onField(hit->position);
        const FV3 b0 = from(hit);
        a->position = a0 + (a->position - a0) * static_cast<float>(first);
        hit->position = b0 + (hit->position - b0) * static_cast<float>(first);
        a->UpdateCell();
        hit->UpdateCell();
        span |= !onField(a->position) || !onField(hit->position);
        moved = true;
        // The ball set back with a, when the walk has yet to come to it and would not otherwise.
        const auto past = sc.awake.balls.begin() + std::ptrdiff_t(k) + 1;
        const auto at = std::find(past, sc.awake.balls.end(), hit);
        if (at != sc.awake.balls.end()) {
            const uint32_t h = uint32_t(at - sc.awake.balls.begin());
            const auto to = std::lower_bound(back.begin() + std::ptrdiff_t(nextBack), back.end(), h);
            if (!std::binary_search(fastAt.begin() + std::ptrdiff_t(nextFast), fastAt.end(), h) &&
                (to == back.end() || *to != h))
                back.insert(to, h);
        }
        for (Flat &f : flat)
            if (f.ball == a || f.ball == hit)
                fill(f, f.ball);
        if (span || hitAt < 0) {
            grid.Build(&sc.awake.all);
        } else {
            grid.Moved(sc.awake.numbers[k]);
            grid.Moved(hitAt);
        }
        if (near)
            near = placesKnown();
    }
}

// Ball against ball, from the pair lists.
__attribute__((noinline)) void pair_pass(PhWorld &w, PhPairGrid &grid)
{
    auto takesPart = [](const PhBall *b) {
        return (b->finishCode == 0 || b->finishAge == 0) && b->goal == nullptr && !b->sinking;
    };
    const bool flat = grid.Flat();
    auto one = [&](int32_t i) __attribute__((always_inline)) {
        PhBall *a = grid.Ball(i);
        if (!takesPart(a))
            return;
        // Most balls have no partner within touching distance: then the ordered walk finds nothing.
        // Nor does it for two that have both stayed where they began the step: they are not
        // closing in (a quiet ball among others lying still).
        // The distance first, from the places the lists keep (y not a number for a place not
        // set, where PhBalls_Apart says false as ApartAt does): most are apart, and their balls
        // are not read.
        const bool aMoved = has_moved(*a);
        const bool centreSet = a->centre.Valid();
        const FV3 &c = a->centre;
        const float ra = a->radius;
        const bool any = grid.AnyNear(i, [&](int32_t j) {
            if (j <= i)
                return false;
            const PhBall *b = grid.Ball(j);
            if (!flat)
                return takesPart(b) && (aMoved || has_moved(*b)) && !PhBalls_Apart(*a, *b);
            const float *o = grid.At(j);
            if (centreSet && PhBalls_FarOnXZ(c.x - o[0], c.y - o[1], c.z - o[2], ra + o[3]))
                return false;
            return takesPart(b) && (aMoved || has_moved(*b)) &&
                   !(centreSet && PhBalls_ApartAt(c, ra, o[0], o[1], o[2], o[3]));
        });
        if (!any)
            return;
        // Partners in list order; after a response the two have moved, so the rest is sought anew.
        for (int32_t after = i, again = 1; again;) {
            again = 0;
            for (int32_t j : grid.NearKept(i, after)) {
                PhBall *b = grid.Ball(j);
                after = j;
                if (!takesPart(b) || !takesPart(a) || PhBalls_Apart(*a, *b))
                    continue;
                FV3 c;
                int code = 0;
                if (a->Contact(*b, &c, &code, 0)) {
                    // The two share what they had: each may keep what the impulse left it.
                    const float before = a->allowance + b->allowance;
                    PhBall_PairResponse(*a, *b, c, a->currentTime, 1.0f);
                    const float ea = PhBall_Energy(*a), eb = PhBall_Energy(*b);
                    if (ea + eb > 0 && before > 0) {
                        const float share = before < ea + eb ? before / (ea + eb) : 1.0f;
                        a->allowance = ea * share;
                        b->allowance = eb * share;
                    }
                    PhBall_CapEnergy(*a);
                    PhBall_CapEnergy(*b);
                    grid.Moved(i);
                    grid.Moved(j);
                    again = 1;
                    break;
                }
            }
        }
    };
    if (!flat) {
        for (const int32_t i : scratch(w).awake.numbers)
            one(i);
        return;
    }
    // No moving ball is near a dormant one: the awake balls are all the pair loop need start from.
    // Most touch none: so the lists say of one whose centre is the place they keep (the same bits),
    // which they know without a look at the ball. The rest are taken sixteen at a time, in order,
    // from the lists' marks; after a move the marks are read again.
    // Nor does a ball at the place kept that no ball numbered above it is marked close to: its
    // partners here are all apart, and the ball itself is not read.
    for (int32_t base = 0, n = grid.Count(); base < n; base += 16)
        for (uint32_t m = grid.Busy(base); m != 0;) {
            const int k = __builtin_ctz(m);
            const uint32_t seen = grid.Moves();
            one(base + k);
            m &= m - 1;
            if (grid.Moves() != seen)
                m = grid.Busy(base) & (~1u << k);
        }
}

}  // namespace phys_detail

int PhBall_PairResponse(PhBall &a, PhBall &b, const FV3 &c, float t, float f)
{
    PhScope scope;
    if (a.type == TY_G_BOMBA || b.type == TY_G_BOMBA) {
        PhElem_Finish(&a, FIN_DESTROYED, EF_DESTROYED);
        PhElem_Finish(&b, FIN_DESTROYED, EF_DESTROYED);
        return 1;
    }
    const FV3 rel = a.velocity - b.velocity;
    if (rel.Length() > 0.5)
        PhBall_RecordImpact(a, &b, nullptr, rel);
    // The length taken once for a c that is set (Normalised would take it again, the same).
    const double length = c.Length();
    if (!(length > 0))
        return 0;
    const float l = static_cast<float>(length);
    const FV3 n = c.Valid() ? FV3(c.x / l, c.y / l, c.z / l) : c.Normalised();
    const float relN = static_cast<float>(rel.Dot(n));
    float k = (a.Material().restitution * b.Material().restitution + 1) * f;
    if (a.type == TY_G_FEM && b.type == TY_G_FEM)
        k = 2.0f * f;
    const float ma = a.Material().mass, mb = b.Material().mass;
    const float sum = ma + mb;
    const float wa = sum > 0 ? mb / sum : 0.5f, wb = sum > 0 ? ma / sum : 0.5f;
    if (a.motion == MT_MAGN_ALL && b.motion != MT_MAGN_ALL) {
        b.velocity += n * (k * relN);
    } else if (b.motion == MT_MAGN_ALL && a.motion != MT_MAGN_ALL) {
        a.velocity -= n * (k * relN);
    } else if (a.motion != MT_MAGN_ALL) {
        a.velocity -= n * (k * relN * wa);
        b.velocity += n * (k * relN * wb);
    }
    PhBall *both[2] = {&a, &b};
    for (int i = 0; i < 2; i++) {
        PhBall &x = *both[i];
        const FV3 side = i == 0 ? n : -n;
        x.spin = (x.velocity ^ side) / x.radius;
        // The speed taken once when set (one not set warns at each read, as before).
        const bool set = x.velocity.Valid();
        const double speed = set ? x.velocity.Length() : 0;
        int state = x.motion;
        if (state == MT_ALL && (set ? speed : x.velocity.Length()) > 0)
            state = MT_EVE;
        x.firstContact = (set ? speed : x.velocity.Length()) > PhyParams.staticSpeed ? 1 : 0;
        PhBall_SetMotion(x, state, x.position, x.velocity, t, 1);
        x.lane = Env_LaneOf(x);
        if (x.support != nullptr) {
            PhBall_ClipToSupport(x, x.moveStartVel);
            PhBall_ClipToSupport(x, x.velocity);
        }
    }
    return 0;
}
