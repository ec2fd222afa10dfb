// Dormancy: the balls the step leaves alone (lying still, with nothing moving within reach of them)
// and the awake list the later passes walk.
#include <math.h>
#include <string.h>
#include <emmintrin.h>

#include <algorithm>
#include <vector>

#include "phpass.h"

using namespace phys_detail;

namespace {

// A ball that has lain still on a piece for two steps, with no piece changed since, is left alone
// while nothing moves near it: its step would find it at rest again. The count first: most balls
// have not lain still.
bool may_sleep(const PhBall &b)
{
    if (b.stillSteps < 2)
        return false;
    // The speed 0 on each axis (either zero; a NaN is not): the bits but the signs are clear.
    uint32_t x, y, z;
    memcpy(&x, &b.velocity.x, 4);
    memcpy(&y, &b.velocity.y, 4);
    memcpy(&z, &b.velocity.z, 4);
    return b.finishCode == 0 && !b.sinking && b.goal == nullptr && b.stillGeneration == phys_detail::world().piecesGeneration &&
           ((x | y | z) << 1) == 0;
}

// The coarse map's cell: wider than two balls' touching distance. A row of the map is a bit set.
const float k_stir_cell = 2.0f;

// The bits from to to (0 <= from, to <= 63) of a word of the map's row.
inline uint64_t row_bits(size_t from, size_t to) { return (~uint64_t(0) >> (63 - to)) & (~uint64_t(0) << from); }

// One held by the balls it leans on (blockedSteps) must see them leave. Its step must leave
// nothing the pair loop reads otherwise: not so for one a magnet pulls or reaches (what it may
// keep after a push grows), nor for one that tried to go in its last step (it is nudged again
// and its blocked count goes on). One its magnet held through its last step, with no pull (a
// pull restarts the held motion each step), is quiet: its step changes nothing. One a caller has
// moved since the last count takes its step (it may have lost its support), as does one a
// caller set to another state than rest, and one the balls it leaned on have left (on a slope it
// rolls). Only the sleepers left awake are asked: no pass reads it of a dormant ball.
// The tests most sleepers pass first, and the hold's (its magnet and kind lie in other lines)
// only for a ball a magnet pulls or reaches.
bool quiet(const PhBall *b, bool fast)
{
    // The place against stillAt three lanes at once (each vector's fourth lane is not looked at).
    const bool same = same3(load4(&b->position.x), load4(&b->stillAt.x));
    if (!fast || b->blockedSteps > PH_BLOCKED_STEPS || b->nudgedLast || b->propLost || !same)
        return false;
    if (!b->attracted && !b->nearMagnet && b->motion == MT_ALL)
        return true;
    return b->motion == MT_MAGN_ALL && b->attracted && b->magnet != nullptr && b->type == TY_G_FEM && b->heldStill;
}

// The sleepers whose cells no moving ball reached are dormant, their clocks moved on to now; the
// others stay awake, asked whether their step changes anything. The dormant ones' numbers in the
// list go to `dormant`; returns how many.
size_t sleep_unstirred(const Sleeper *sleepers, size_t sleeping, const uint64_t *map, float now, bool fast, int32_t *dormant)
{
    size_t nd = 0;
    for (size_t s = 0; s < sleeping; s++) {
        const Sleeper &sl = sleepers[s];
        PhBall *b = sl.ball;
        if (sl.word >= 0 && (map[sl.word] & sl.bit) != 0) {
            b->dormant = true;
            b->quiet = false;
            b->stepStartTime = b->currentTime;
            b->currentTime = now;
            dormant[nd++] = sl.number;
        } else {
            b->quiet = quiet(b, fast);
        }
    }
    return nd;
}

// The coarse map of the sleepers' cells not yet found stirred, and what clears it: the moving balls'
// reach (the touching distance plus twice its travel in a step, in cells of the map).
struct StirMap {
    uint64_t *map;
    size_t words;       // a row's
    int32_t nx, nz;     // cells
    double travel;      // twice a step's length
    size_t openWords;   // words of the map with a bit set

    // The cells a moving ball reaches: as the box of the centre's cell widened by the reach rounded
    // up to whole cells, clipped to the map: in whole numbers, which hold the same cells for every
    // place but the far ones (off the map whatever the reach) and the ones not numbers.
    struct Box {
        int32_t x0, x1, z0, z1;
    };
    // The cells within k of the cell of (fx, fz), clipped to the map (both finite and below 2^30).
    void CellsAround(float fx, float fz, int32_t k, Box *q) const
    {
        const int32_t ix = phys_detail::floor_int(fx), iz = phys_detail::floor_int(fz);
        q->x0 = ix - k > 0 ? ix - k : 0;
        q->x1 = ix + k < nx - 1 ? ix + k : nx - 1;
        q->z0 = iz - k > 0 ? iz - k : 0;
        q->z1 = iz + k < nz - 1 ? iz + k : nz - 1;
    }
    // 1, 0 when none of its cells is on the map, -1 when it cannot be mapped.
    int BoxOf(const PhBall *b, Box *q) const
    {
        const double reach = 0.9 * 2 * (b->radius > 0.35f ? b->radius : 0.35f) + 0.1 + b->velocity.Length() * travel;
        const double half = reach / k_stir_cell;  // at least 0.365, or not a number
        const float fx = b->position.x / k_stir_cell, fz = b->position.z / k_stir_cell;
        if (!(half <= 63))
            return -1;
        if (!(fabsf(fx) < 0x1p30f && fabsf(fz) < 0x1p30f))
            return isfinite(fx) && isfinite(fz) ? 0 : -1;
        const int32_t t = int32_t(half);
        CellsAround(fx, fz, t + (double(t) < half), q);
        return q->x0 <= q->x1 && q->z0 <= q->z1 ? 1 : 0;
    }
    // Only the sleepers' words are set: those, or the whole map when it is smaller.
    void Clear(const Sleeper *sleepers, size_t sleeping)
    {
        if (words * size_t(nz) <= sleeping) {
            std::fill(map, map + words * size_t(nz), uint64_t(0));
            return;
        }
        for (size_t s = 0; s < sleeping; s++)
            if (sleepers[s].word >= 0)
                map[sleepers[s].word] = 0;
    }
    // Clears the cells the moving ball reaches from the map: -1 when it cannot be mapped, 1 when it
    // stirred a sleeper.
    int Stir(const PhBall *b)
    {
        Box q;
        const int got = BoxOf(b, &q);
        if (got <= 0)
            return got;
        bool any = false;
        if (words == 1) {  // a row of the map in one word
            const uint64_t bits = row_bits(q.x0, q.x1);
            for (int32_t z = q.z0; z <= q.z1; z++)
                if (const uint64_t hit = map[z] & bits) {
                    map[z] ^= hit;
                    openWords -= map[z] == 0;
                    any = true;
                }
            return int(any);
        }
        for (size_t wd = size_t(q.x0) / 64; wd <= size_t(q.x1) / 64; wd++) {
            const size_t from = wd * 64 > size_t(q.x0) ? 0 : size_t(q.x0) - wd * 64;
            const size_t to = wd * 64 + 63 < size_t(q.x1) ? 63 : size_t(q.x1) - wd * 64;
            const uint64_t bits = row_bits(from, to);
            uint64_t *cell = map + size_t(q.z0) * words + wd;
            for (int32_t z = q.z0; z <= q.z1; z++, cell += words)
                if (const uint64_t hit = *cell & bits) {
                    *cell ^= hit;
                    openWords -= *cell == 0;
                    any = true;
                }
        }
        return int(any);
    }
    // Whether a moving ball whose speed is set surely stirs no sleeper left: no open cell lies in a
    // box about its cell at least as wide as its own, taken without the root (the speed is at most
    // the sum of its parts; the margins are far wider than the rounding). False when unsure, as for
    // a ball that may not be mapped.
    bool SurelyCalm(const PhBall *b) const
    {
        const float fx = b->position.x / k_stir_cell, fz = b->position.z / k_stir_cell;
        if (words != 1 || !(fabsf(fx) < 0x1p30f && fabsf(fz) < 0x1p30f))
            return false;
        const FV3 &v = b->velocity;
        const double sum = fabs(double(v.x)) + fabs(double(v.y)) + fabs(double(v.z));
        const double bound =
            (0.9 * 2 * (b->radius > 0.35f ? b->radius : 0.35f) + 0.1 + sum * travel * (1 + 1e-9)) / k_stir_cell + 1e-9;
        if (!(bound < 62))
            return false;
        Box q;
        CellsAround(fx, fz, int32_t(bound) + 1, &q);
        if (q.x0 > q.x1)
            return true;
        const uint64_t bits = row_bits(q.x0, q.x1);
        uint64_t open = 0;
        for (int32_t z = q.z0; z <= q.z1; z++)
            open |= map[z];
        return (open & bits) == 0;
    }
};

}  // namespace

namespace phys_detail {

// The lists once the balls are numbered anew (after a removal): every ball not dormant.
void list_awake(PhWorld &w)
{
    Awake &awake = scratch(w).awake;
    awake.all.clear();
    for (PhBall *b = w.balls; b != nullptr; b = b->nextBall)
        awake.all.push_back(b);
    awake.listed = w.ballListChanges;
    awake.FromAll(true);
}

// Marks the balls the step leaves alone: those that may sleep with no other ball moving within
// reach of them (the touching distance plus twice its travel in a step, in cells of the map). The
// rest go to the awake list; a dormant ball's clock moves on here, as nothing else touches it.
__attribute__((noinline)) void mark_dormant(PhWorld &w, float stepLength, float now)
{
    const bool fast = Phys_FastPaths();
    const int32_t nx = w.sizeX / 2 + 2, nz = w.sizeZ / 2 + 2;  // cells of k_stir_cell
    // The map of the sleepers' cells not yet found stirred: a bit per cell, kept clear between steps.
    const size_t words = (size_t(nx) + 63) / 64;
    if (w.stirred == nullptr)
        w.stirred = new std::vector<uint64_t>();
    if (w.stirred->size() != words * size_t(nz))
        w.stirred->assign(words * size_t(nz), 0);
    uint64_t *const map = w.stirred->data();
    PhStepScratch &sc = scratch(w);
    // The sleepers, with their numbers in the list and the word and bit of their cell in the map.
    std::vector<Sleeper> &sleepers = sc.sleepers;
    // The rest, in list order: the balls whose reach may stir a sleeper.
    std::vector<PhBall *> &moving = sc.moving;
    std::vector<int32_t> &dormant = sc.dormant;
    // Each sleeper's cell by its number in the list, for the place it was found at: a sleeper mostly
    // lies where it lay in the last step. Kept for the map's size.
    std::vector<CellMemo> &memo = sc.memo;
    int32_t &memoNx = sc.memoNx, &memoNz = sc.memoNz;
    if (memoNx != nx || memoNz != nz) {
        memo.assign(memo.size(), CellMemo{});
        memoNx = nx;
        memoNz = nz;
    }
    const double travel = 2.0 * (stepLength > 0.025f ? stepLength : 0.025f);
    std::vector<PhBall *> &all = sc.awake.all;
    StirMap sm{map, words, nx, nz, travel, 0};
    size_t sleeping = 0, nm = 0;
    bool unset = false;  // a moving ball's speed is not set
    int32_t number = 0;
    // While no ball was made or deleted since the array was taken, it is walked instead of the list.
    const bool listed = sc.awake.listed == w.ballListChanges;
    // Room for every ball, written without growing.
    size_t room = listed ? all.size() : 0;
    if (sleepers.size() < all.size()) {
        sleepers.resize(all.size());
        moving.resize(all.size());
        memo.resize(all.size());
    }
    PhBall **toAll = all.data(), **toMoving = moving.data();
    Sleeper *toSleepers = sleepers.data();
    CellMemo *memos = memo.data();
    auto one = [&](PhBall *b) __attribute__((always_inline)) {
        b->dormant = false;
        if (!may_sleep(*b)) {
            b->quiet = false;
            unset |= !b->velocity.Valid();
            toMoving[nm++] = b;
            return;
        }
        Sleeper &sl = toSleepers[sleeping++];
        sl.ball = b;
        sl.number = number;
        CellMemo &c = memos[number];
        uint32_t xb, zb;
        memcpy(&xb, &b->position.x, sizeof xb);
        memcpy(&zb, &b->position.z, sizeof zb);
        if (!c.known || c.x != xb || c.z != zb) {
            c = {xb, zb, true, -1, 0};
            const float cx = phys_detail::floor_of(b->position.x / k_stir_cell), cz = phys_detail::floor_of(b->position.z / k_stir_cell);
            if (cx >= 0 && cx < float(nx) && cz >= 0 && cz < float(nz)) {
                const size_t x = size_t(cx);
                c.word = int64_t(size_t(cz) * words + x / 64);
                c.bit = uint64_t(1) << (x % 64);
            }
        }
        sl.word = c.word;
        sl.bit = c.bit;
        if (sl.word >= 0) {
            sm.openWords += map[sl.word] == 0;
            map[sl.word] |= sl.bit;
        }
    };
    if (listed) {
        for (; size_t(number) < room; number++)
            one(toAll[number]);
    } else {
        sc.awake.whole = false;  // `all` is taken anew
        room = all.size();
        for (PhBall *b = w.balls; b != nullptr; b = b->nextBall, number++) {
            if (size_t(number) >= room) {
                room = 2 * size_t(number) + 64;
                all.resize(room);
                sleepers.resize(room);
                moving.resize(room);
                memo.resize(room);
                toAll = all.data(), toMoving = moving.data(), toSleepers = sleepers.data(), memos = memo.data();
            }
            toAll[number] = b;
            one(b);
        }
        sc.awake.listed = w.ballListChanges;
    }
    all.resize(size_t(number));
    if (sleeping == 0) {
        sc.awake.FromAllBut(nullptr, 0);
        return;
    }
    auto allAwake = [&] {
        sm.Clear(sleepers.data(), sleeping);
        for (size_t s = 0; s < sleeping; s++)
            sleepers[s].ball->quiet = quiet(sleepers[s].ball, fast);
        sc.awake.FromAllBut(nullptr, 0);  // every ball awake, in list order
    };
    // Once the map is empty the rest of the moving balls cannot change what the step does, nor can
    // the order they are taken in: one that cannot be mapped wakes every ball. The balls that stirred
    // a sleeper in the last step (their places among the moving balls) are taken first, as the balls
    // near a sleeper mostly stay near it; with a speed not set, the balls are taken in list order,
    // so that the warnings come as before.
    std::vector<uint32_t> &stirrers = sc.stirrers, &next = sc.nextStirrers, &triedAt = sc.triedAt;
    uint32_t &stamp = sc.stamp;
    size_t k = 0;
    if (!unset) {
        if (triedAt.size() < nm)
            triedAt.resize(moving.size(), stamp);
        stamp++;
        next.clear();
        size_t h = 0;
        for (; h < stirrers.size() && sm.openWords > 0; h++) {
            const uint32_t m = stirrers[h];
            if (m >= nm)
                continue;
            triedAt[m] = stamp;
            const int got = sm.Stir(moving[m]);
            if (got < 0)
                return allAwake();
            if (got > 0)
                next.push_back(m);
        }
        for (; h < stirrers.size(); h++)  // not tried: kept for the next step
            next.push_back(stirrers[h]);
        for (; k < nm && sm.openWords > 0; k++) {
            if (triedAt[k] == stamp || sm.SurelyCalm(moving[k]))
                continue;
            const int got = sm.Stir(moving[k]);
            if (got < 0)
                return allAwake();
            if (got > 0)
                next.push_back(uint32_t(k));
        }
        stirrers.swap(next);
    } else {
        for (; k < nm && sm.openWords > 0; k++)
            if (sm.Stir(moving[k]) < 0)
                return allAwake();
    }
    // The speeds not read: one not set would have warned (up to a ball that cannot be mapped).
    if (unset)
        for (size_t m = k; m < nm; m++)
            if (!moving[m]->velocity.Valid()) {
                StirMap::Box q;
                for (; k < nm && sm.BoxOf(moving[k], &q) >= 0; k++) {
                }
                break;
            }
    if (dormant.size() < sleeping)
        dormant.resize(sleepers.size());
    const size_t nd = sleep_unstirred(sleepers.data(), sleeping, map, now, fast, dormant.data());
    if (sm.openWords > 0)  // else every word the sleepers set is clear again
        sm.Clear(sleepers.data(), sleeping);
    sc.awake.FromAllBut(dormant.data(), nd);  // the balls not dormant, in list order
}

}  // namespace phys_detail
