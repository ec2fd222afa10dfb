// Ball against the pieces: the contacts along a fast ball's way, the responses, the stuck count, the
// field's wall, and the calm box that lets a ball rolling on a flat piece skip all of it.
#include <math.h>
#include <emmintrin.h>

#include <vector>

#include "phpass.h"

using namespace phys_detail;

namespace {

// record_supports for a ball with no goal and not sinking, the common case inline: its zones kept
// for its place (ClassifyInCell's kept answer) in the cell, with the details and pieces the slots
// were found for, leave the slots as they are.
inline void record_supports_free(PhBall &ball)
{
    const __m128i cell = ints4(ball.cellX, ball.cellY, ball.cellZ, 0);
    const __m128 p = lanes4(ball.position.x, ball.position.y, ball.position.z, ball.radius);
    const __m128i zoneCell = load_ints(ball.zoneCell);
    // The place and radius bit for bit (a NaN kept is the same NaN), and the cell.
    if ((same_ints(as_ints(p), load_ints(ball.zoneAt)) & same_ints(cell, zoneCell)) && ball.slotsValid && ball.slotsGeneration == phys_detail::world().piecesGeneration) {
        // The key's fourth lane: the zone code's x and z details.
        const uint32_t details = ball.zoneFound.bits & PhZoneCode::k_xzDetails;
        const __m128i key = _mm_insert_epi16(_mm_insert_epi16(zoneCell, int(details & 0xffff), 6), int(details >> 16), 7);
        if (same_ints(key, load_ints(ball.slotsKey))) {
            ball.zone = ball.zoneFound;
            return;
        }
    }
    record_supports(ball);
}

// The contacts of the ball's step. A ball that travels farther in the step than half its radius is
// also looked for at points along its way, earliest first: tested only where the step ends, a fast
// ball would pass through a piece a cell thick. A contact found on the way leaves the ball there
// (the response rewinds it to the time of impact and runs on from it).
int collect_swept(PhBall &ball, PhContact *table, int *count, bool fastPaths)
{
    const int cap = *count;
    const float t0 = ball.stepStartTime, t1 = ball.currentTime;
    // A travel whose square is not above the stride's (exact in doubles) is not above the stride:
    // the root (slow to come) only beyond. A stride below zero (a radius a caller set so) has a
    // square below zero here, so that every travel goes on to the root's test.
    const double travel2 = (ball.position - ball.prevPosition).Length2();
    const double stride = 0.5 * ball.radius;
    if (!(t1 > t0) || travel2 <= stride * fabs(stride))
        return Env_CollectWith(ball, table, count, fastPaths);  // most find the range empty again
    const double travel = sqrt(travel2);
    if (!(travel > stride) || !isfinite(travel))
        return Env_CollectWith(ball, table, count, fastPaths);
    const double want = ceil(travel / stride);
    const int samples = want < 4096 ? static_cast<int>(want) : 4096;
    const FV3 endPos = ball.position, endVel = ball.velocity;
    const int32_t cx = ball.cellX, cy = ball.cellY, cz = ball.cellZ;
    const int32_t px = ball.prevCellX, py = ball.prevCellY, pz = ball.prevCellZ;
    for (int k = 1; k < samples; k++) {
        const float t = t0 + (t1 - t0) * static_cast<float>(k) / static_cast<float>(samples);
        const float dt = t - t0;
        ball.position = ball.prevPosition + (ball.lastVelocity + ball.acceleration * (dt / 2)) * dt;
        ball.velocity = ball.lastVelocity + ball.acceleration * dt;
        ball.currentTime = t;
        ball.UpdateCell();
        *count = cap;
        const int first = Env_CollectWith(ball, table, count, fastPaths);
        ball.currentTime = t1;
        if (first >= 0)
            return first;
    }
    ball.position = endPos;
    ball.velocity = endVel;
    ball.UpdateCell();
    ball.cellX = cx, ball.cellY = cy, ball.cellZ = cz;
    ball.prevCellX = px, ball.prevCellY = py, ball.prevCellZ = pz;
    *count = cap;
    return Env_CollectWith(ball, table, count, fastPaths);
}

// The field's wall, past its first test: three tests that each let the ball pass, the one that
// most often does first (a ball on the floor's level is mostly inside the field's box, though
// within a radius of its floor), then the bounce off the wall.
void wall_response(TrPalya *field, PhBall *b)
{
    const PhWorld &w = phys_detail::world();
    const float r = b->radius;
    const FV3 &p = b->position, &v = b->velocity;
    const float *box = field->fieldBox;
    const float qx = p.x + (v.x < 0 ? -r : (v.x > 0 ? r : 0)), qy = v.y < 0 ? p.y - r : p.y,
                qz = p.z + (v.z < 0 ? -r : (v.z > 0 ? r : 0));
    if (qz >= box[3] && qz <= box[4] && qx >= box[0] && qx <= box[1] && qy >= box[2])
        return;
    if (r < p.x && p.x < w.sizeXf - r && r < p.y && r < p.z && p.z < w.sizeZf - r)
        return;
    if (v.x == 0 && v.y == 0 && v.z == 0 && isfinite(p.x) && isfinite(p.y) && isfinite(p.z))
        return;  // a ball at rest has no speed into the wall to lose
    FV3 q = p;
    q.x = qx, q.y = qy, q.z = qz;
    FV3 e;
    const uint32_t bits = Phys_OutOfField(field, q, &e);
    if (bits == 0 || e.Dot(v) == 0)
        return;
    const double len = e.Length();
    if (len < r && len > 0)
        e.SetLength(r - len);
    PhBall_TraceAndHit(*b, bits, e, b->currentTime);
    PhBall_CapEnergy(*b);
}

// A cell's x, y and z (the first three lanes) as bytes, from the low one: a coordinate beyond a byte
// saturates to -128 or 127, which no kept cell has.
inline uint32_t cell_bytes(__m128i cell)
{
    const __m128i c16 = _mm_packs_epi32(cell, cell);
    return uint32_t(int_x(_mm_packs_epi16(c16, c16))) & 0xffffff;
}

// The calm box of a ball the piece pass has just taken the whole way (no piece met, inside the
// wall, its slots found): where, rolling on the same flat piece, it would find the range empty
// again in the same zones and slots, within the field's box (set with the pieces, once). Per axis
// the part of its cell where each of the zone's and the wall's tests surely comes out as it did
// (the margins well beyond the rounding of the tests' sums), or the centre's own coordinate alone.
void keep_calm(PhBall &b, const float *fieldBox)
{
    b.calmRadius = NAN;  // none kept: no radius equals it
    const PhWorld &w = phys_detail::world();
    const PhElem *sup = b.support;
    const FV3 &v = b.velocity, &p = b.position;
    const float r = b.radius;
    // The piece it rolls on: for a ball that has just rolled over into another cell from a flat
    // piece, the piece of its first support slot (found for this cell), which its next step takes
    // for its support where it is surely on it (else the box does not hold: its support differs).
    // Then the range found empty for it here, rolling on the flat piece, and its slots found for
    // this cell and zone. One branch for all of it (about half the balls here pass; a null support
    // is read as the ball itself, and fails).
    const __m128i cell = ints4(b.cellX, b.cellY, b.cellZ, 0);
    if (sup != nullptr && sup->cls != PHC_SLOPE && b.slotsValid && b.element != nullptr &&
        !same_ints(ints4(sup->cellX, int32_t(uint32_t(sup->cellY) + 1u), sup->cellZ, 0), cell)) {
        const TrElem *e = b.element->shadowReceivers[0];
        sup = e != nullptr ? e->physObject : nullptr;
    }
    const PhElem *s = sup != nullptr ? sup : &b;
    const __m128i under = ints4(s->cellX, int32_t(uint32_t(s->cellY) + 1u), s->cellZ, 0);
    const int32_t *open = b.openAt;
    const PhZoneCode z = b.zone;  // as its slots were found: ClassifyInCell's
    const int32_t gen = static_cast<int32_t>(w.piecesGeneration);
    const uint32_t details = z.bits & PhZoneCode::k_xzDetails;
    const __m128i key = ints4(b.cellX, b.cellY, b.cellZ, static_cast<int32_t>(details));
    // The cell's three lanes in the support's (one layer up) and in the range's; all four of the slots' key.
    const bool same = same_ints3(under, cell) & same_ints3(load_ints(open), cell);
    const bool sameKey = same_ints(key, load_ints(b.slotsKey));
    const bool supported = (sup != nullptr) & (s->cls != PHC_SLOPE) & same;
    const bool rolls = v.Valid() & p.Valid() & (v.y >= 0) & (v.x - v.x == v.z - v.z) & (r > 1e-10f) & (r < 1e30f);
    const bool opened = (open[4] == 1) & (open[5] == gen) & ((open[3] == -1) | (open[3] == static_cast<int32_t>(z.bits >> 15)));
    const bool slots = b.slotsValid & (b.slotsGeneration == w.piecesGeneration) & sameKey;
    if (!(supported & rolls & opened & slots))
        return;
    // The three axes at once. The cell's faces and the zone's tests as ClassifyInCell makes them;
    // its code must be the one the slots were found for.
    const __m128 size = cell_size_lanes();
    const __m128 L = to_floats(cell) * size, H = L + size;
    const __m128 c = lanes4(p.x, p.y, p.z, 0.0f), R = splat(r);
    const __m128 wl = lanes4(fieldBox[0], fieldBox[2], fieldBox[3], 0.0f);
    const __m128 wh = lanes4(fieldBox[1], INFINITY, fieldBox[4], 0.0f), whFinite = lanes4(fieldBox[1], 0.0f, fieldBox[4], 0.0f);
    const __m128 below = c - R, above = c + R;
    const __m128 lowM = greater(L, below), highM = andnot_lanes(lowM, greater(above, H));
    const bool inside = all3(and_lanes(between(L, c, H), and_lanes(at_least(below, wl), at_most(above, wh))));
    const uint32_t low = bits3(lowM), high = bits3(highM);
    // And a cell within what the cell's bytes tell apart.
    if (!(inside & (PhZoneCode::InCell(low, high).bits == z.bits) &
          (uint32_t(b.cellX) + 127u < 254u) & (uint32_t(b.cellY) + 127u < 254u) & (uint32_t(b.cellZ) + 127u < 254u)))
        return;
    // Per axis the part of the cell where each test surely comes out as it did: a margin of 2^-18
    // of the largest magnitude, which the bounds' own sums round by far less, so a centre within
    // them is at least half the margin inside each test. Where there is none (and across y: a ball
    // rolling on a flat piece keeps its height), the centre's own coordinate alone, which makes the
    // same tests.
    const __m128 inf = splat(INFINITY), ninf = splat(-INFINITY);
    const __m128 m = (abs_lanes(L) + abs_lanes(wl) + (abs_lanes(whFinite) + R) + splat(2.0f)) * splat(0x1p-18f);
    const __m128 LR = L + R, HR = H - R;
    const __m128 loCand = pick(lowM, ninf, pick(highM, max_lanes(LR + m, HR + m), LR + m));
    const __m128 hiCand = pick(lowM, LR - m, pick(highM, inf, HR - m));
    const __m128 lo = max_lanes(max_lanes(L, wl + R + m), loCand);
    const __m128 hi = min_lanes(min_lanes(H, wh - R - m), hiCand);
    const __m128 keep = and_lanes(between(lo, c, hi), xz_lanes());
    // Three lanes each: the low's fourth lands on the high's first, stored next; the high's fourth
    // on keptEnergy's allowance, which no step has kept for this box yet.
    store4(b.calmLow, pick(keep, lo, c));
    store4(b.calmHigh, pick(w_lane(), splat(NAN), pick(keep, hi, c)));
    b.calmCell = cell_bytes(cell);
    b.calmRadius = r;
    b.calmSupport = sup;
    b.calmZone = z;
    b.calmGeneration = w.piecesGeneration;
}

// Whether the piece pass, with the fast paths, finds for the ball what keep_calm kept: in its calm
// box, on the same flat piece going level or upward, in the same cell, with the same radius and
// pieces, and not so fast that it is looked for along its way. Then nothing is met and its slots
// stand; only the energy is held to the allowance.
inline bool calm_again(const PhBall &b, uint32_t gen)
{
    if (!(b.radius == b.calmRadius && b.calmGeneration == gen && b.support == b.calmSupport && b.slotsValid))
        return false;  // (slots a caller let go are found again)
    const FV3 &p = b.position, &v = b.velocity, &q = b.prevPosition;
    if (!(p.Valid() && v.Valid() && q.Valid()))
        return false;  // the whole way, which warns
    const bool cell = cell_bytes(load_ints(&b.cellX)) == b.calmCell;
    // Each vector's fourth lane is whatever follows its third, and not looked at.
    const __m128 at = load4(&p.x);
    const __m128 in = between(load4(b.calmLow), at, load4(b.calmHigh));
    // Level or upward with x and z finite (v - v is 0 just then), as Env_RollsOnFlat asks.
    const __m128 vv = load4(&v.x), zero = zero_lanes();
    const __m128 rolls = pick(xz_lanes(), equal(vv - vv, zero), at_least(vv, zero));
    if (!cell || !all3(and_lanes(in, rolls)))
        return false;
    // As collect_swept decides whether to look along the way. The travel's squares summed in
    // floats first: at most 0.2499 r^2 there (r^2 finite; r is above 1e-10) leaves the doubles' sum
    // below the stride's square whatever the rounding, so the travel is not above the stride.
    const float r = b.radius;
    const __m128 d = at - load4(&q.x), sq = d * d;
    const float s = sum3(sq);
    const float most = r * r * 0.2499f;
    if (s <= most && most < INFINITY)
        return true;
    // Otherwise a travel whose square is not above the stride's (exact in doubles) is not above the
    // stride; the root decides the rest.
    const float t0 = b.stepStartTime, t1 = b.currentTime;
    const double d2 = (p - q).Length2(), stride = 0.5 * b.radius;
    if (!(t1 > t0) || d2 <= stride * stride)
        return true;
    const double travel = sqrt(d2);
    return !(travel > stride) || !isfinite(travel);
}

// What the cap of a calm ball could take. The ball's own step noted (keptEnergy) the allowance, time
// and velocity it ended with where it kept its energy (the cap finds nothing then), at its calm box's
// height: with the same values now, level (the calm test holds it at that height), the cap's sums
// come out as they did then, in the same step (the same time: the same masses and gravity), and so
// it takes nothing again. Any other ball is capped.
inline void cap_calm(PhBall &b)
{
    if (all4(equal(kept_energy_of(b), load4(b.keptEnergy))) && b.velocity.y == 0)
        return;
    PhBall_CapEnergy(b);
}
// cap_calm for a ball the calm test has not held at its box's height: that height asked here (and
// whether the velocity is set, as the cap would warn).
inline void cap_level(PhBall &b)
{
    if (b.position.y == b.calmLow[1] && b.velocity.Valid())
        cap_calm(b);
    else
        PhBall_CapEnergy(b);
}

// The ball against the pieces; whether a piece responded (which may finish the ball or start its
// sink).
inline bool piece_contacts(PhBall *b, PhContact *table, bool fastPaths)
{
    int n = PH_ENV_TABLE;
    const int k = collect_swept(*b, table, &n, fastPaths);
    if (k >= 0) {
        table[k].object->Respond(*b, table[k].point, static_cast<int>(table[k].code), table[k].time);
        if (b->finishCode != 0 || b->sinking)
            return true;
        PhBall_CapEnergy(*b);
    } else if (fastPaths) {
        cap_level(*b);  // met nothing: as its own step left it, but for what the pairs did
    } else {
        PhBall_CapEnergy(*b);
    }
    // Without a response the ball is where the table was made: it holds for the stuck count too.
    if (k >= 0) {
        n = PH_ENV_TABLE;
        Env_CollectWith(*b, table, &n, fastPaths);
    }
    if (n > 0 && Env_Stuck(*b, table, n)) {
        b->velocity = FV3(0, 0, 0);
        PhBall_SetMotion(*b, MT_ALL, b->position, b->velocity, b->currentTime, 1);
    }
    return k >= 0;
}

}  // namespace

namespace phys_detail {

// Ball against the pieces, then the field's wall. A response moves only its own ball, and the wall's
// first test reads only the ball and the field: it is made while the ball is at hand, and the few
// balls it does not pass meet the wall after every ball has met the pieces, in the order of before.
// Each ball's support slots are found once it is done with (they read only the ball and the
// pieces); the step finds them again when the pass removed or changed a piece.
__attribute__((noinline)) void piece_pass(PhWorld &w, TrPalya *field)
{
    PhContact table[PH_ENV_TABLE];
    const bool fastPaths = Phys_FastPaths();
    PhStepScratch &sc = scratch(w);
    std::vector<PhBall *> &nearWall = sc.nearWall;
    nearWall.clear();
    // The ball's box inside the field's (but for the top): so is the point of the wall's tests
    // whatever the ball's velocity, the sums rounding the same way as the terms. Lanes x, y, z.
    const float *box = field->fieldBox;
    const __m128 lo = lanes4(box[0], box[2], box[3], -INFINITY), hi = lanes4(box[1], INFINITY, box[4], INFINITY);
    // The walk, once for each setting of the fast paths (asked once for the step).
    auto walk = [&](auto fast) __attribute__((always_inline)) {
        const __m128 zero = zero_lanes();
        for (PhBall *b : sc.awake.balls) {
            if (b->finishCode != 0 || b->goal != nullptr || b->sinking) {
                record_supports(*b);
                continue;
            }
            const FV3 &p = b->position;
            // idle(), three lanes at once (each vector's fourth lane is not looked at).
            const bool isIdle = b->quiet && all3(and_lanes(equal(load4(&b->velocity.x), zero),
                                                            equal(load4(&p.x), load4(&b->stillAt.x))));
            if (isIdle) {
                // No other ball touched it: nothing met, and a ball at rest in a finite place has no
                // speed into the wall to lose.
                const __m128 at = load4(&p.x);
                if (same3(at - at, zero)) {
                    record_supports_free(*b);
                    continue;
                }
            } else if (decltype(fast)::value && calm_again(*b, w.piecesGeneration)) {
                cap_calm(*b);
                b->zone = b->calmZone;  // as the slots' search would find it
                continue;
            } else if (piece_contacts(b, table, decltype(fast)::value) && (b->finishCode != 0 || b->goal != nullptr || b->sinking)) {
                record_supports(*b);
                continue;
            }
            const float r = b->radius;
            const __m128 pp = lanes4(p.x, p.y, p.z, 0.0f), rr = splat(r);
            const __m128 in = and_lanes(at_least(pp - rr, lo), at_most(pp + rr, hi));
            if (!(r >= 0 && all4(in))) {
                nearWall.push_back(b);
            } else {
                record_supports_free(*b);
                if (decltype(fast)::value)
                    keep_calm(*b, box);
            }
        }
    };
    if (fastPaths)
        walk(std::true_type());
    else
        walk(std::false_type());
    // A bomb's response may have shattered a ball the queries took for a piece (one whose element
    // lacks the ball bit) after its own turn.
    for (PhBall *b : nearWall) {
        if (b->finishCode == 0 && b->goal == nullptr && !b->sinking)
            wall_response(field, b);
        record_supports(*b);
    }
}

}  // namespace phys_detail
