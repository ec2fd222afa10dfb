// The object queries of the world: which piece lies at a cell, at a point, below a column or near a
// goal, answered from per-cell candidate lists of the fixed pieces (the same objects in the same
// order as a walk of the object list), with the walk itself when the fast paths are off.
#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <emmintrin.h>

#include <vector>

#include "terrow/phys/phobj.h"
#include "phutil.h"

namespace {

bool box_contains(const PhElem &o, float x, float y, float z)
{
    return o.boxLow.x <= x && x <= o.boxHigh.x && o.boxLow.y <= y && y <= o.boxHigh.y && o.boxLow.z <= z &&
           z <= o.boxHigh.z;
}

bool excluded(const PhElem &o, const PhElem *exclude)
{
    return &o == exclude || (*o.ioFlags & EF_BALL) != 0;
}

// The centre of cell (x, gy, z), computed alike by the walk and the index.
inline FV3 cell_centre(int32_t x, int32_t gy, int32_t z)
{
    return FV3(x + 0.5f, 0.275f + 0.55f * gy, z + 0.5f);
}

const float k_point_slack = 0.001f;  // the point query's tolerance around a box

bool near_box(const PhElem &o, float x, float y, float z)
{
    const float d = k_point_slack;
    return !(o.boxLow.x > x + d || o.boxHigh.x < x - d || o.boxLow.y > y + d || o.boxHigh.y < y - d ||
             o.boxLow.z > z + d || o.boxHigh.z < z - d);
}

// A ramp's own test of a point near its box, apart: most pieces the queries meet are boxes.
__attribute__((noinline)) bool ramp_accepts(PhElem &o, float x, float y, float z)
{
    return o.FilterCandidate(o.element, FV3(x, y, z)) != nullptr;
}

bool point_accepts(PhElem &o, float x, float y, float z)
{
    if (!near_box(o, x, y, z))
        return false;
    if (o.type == TY_T_LEJTO || o.type == TY_T_SAROK)
        return ramp_accepts(o, x, y, z);
    return true;
}

// The walks without the index, apart: the queries' common part takes little setting up so.
__attribute__((noinline)) PhElem *walk_cell(int32_t x, int32_t gy, int32_t z, const PhElem *exclude)
{
    const FV3 c = cell_centre(x, gy, z);
    for (PhElem *o = PhysWorld.objects; o != nullptr; o = o->nextObject)
        if (!excluded(*o, exclude) && box_contains(*o, c.x, c.y, c.z))
            return o;
    return nullptr;
}

__attribute__((noinline)) PhElem *walk_point(float x, float y, float z, const PhElem *exclude)
{
    for (PhElem *o = PhysWorld.objects; o != nullptr; o = o->nextObject)
        if (!excluded(*o, exclude) && point_accepts(*o, x, y, z))
            return o;
    return nullptr;
}

bool g_use_index = true;

}  // namespace

// Only fixed pieces are listed: their boxes stay put from construction on. A ball whose element is
// not marked as one could be found by the queries while it moves, so such a world is walked instead.
// Pieces farther out than 4096 also turn the index off, which keeps the float rounding of the
// point tolerance well inside the bucket margin.
struct PhQueryIndex {
    // A box of ranges and CSR lists over it: starts[i]..starts[i+1] in items, in object-list order.
    struct Table {
        int32_t lo[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        std::vector<uint32_t> starts;
        std::vector<PhElem *> items;

        size_t Slot(int32_t x, int32_t y, int32_t z) const
        {
            return (size_t(y - lo[1]) * size_t(n[2]) + size_t(z - lo[2])) * size_t(n[0]) + size_t(x - lo[0]);
        }
    };
    bool usable = false;
    bool slopesUsable = false;
    Table cells;    // by level cell (x, gy, z): the pieces whose box holds the cell's centre
    Table buckets;  // by quarter-cell bucket: the pieces whose box comes near it
    Table slopes;   // by bucket as above: the slopes, in slope-list order
    bool goalsUsable = false;
    Table goals;  // by quarter-cell column (x, z): the goals a ball there may enter, in goal-list order
    Table columns;  // by whole-cell column (x, z): the pieces whose box, a bucket margin wider, meets it
    PhGoalColumns goalColumns;  // the goals' columns by whole cells
    // By level cell of the field, found on first asking: 1 when the cells around it hold nothing but
    // flat pieces one layer down (see Phys_OpenAround), 2 when not, 0 not yet known.
    mutable std::vector<uint8_t> open;
    // By level cell as above, found on first asking: bit 63 once known, then what
    // Phys_CellsAround gives (held in bits 0-26, flat below in bits 32-58).
    mutable std::vector<uint64_t> around;
    // By slot of `cells`: 0 when no piece is there, 1 when one is, 3 when it is a piece of that
    // layer that is a corner or faces straight up (Phys_CellsAround's bits; neighbouring cells share
    // most of their 27).
    std::vector<uint8_t> cellKind;
    // By level cell as above, found on first asking: 1 + what Phys_SupportBelow gives when no piece
    // is excluded (that element in supportBelow), 0 not yet known.
    mutable std::vector<uint8_t> supportKnown;
    mutable std::vector<TrElem *> supportBelow;
    // For Phys_SupportBelow above the field: the layer last asked for (INT32_MIN: none yet) and the
    // highest top of the boxes starting below that layer's centre, no piece excluded.
    mutable int32_t topLayer = INT32_MIN;
    mutable float topBelow = -1.0f;
    // By element index, found on first asking: the piece whose box's inner part no other piece
    // comes near (Phys_SurelyAtPoint), and 1 when so, 2 when not.
    mutable std::vector<const PhElem *> aloneOf;
    mutable std::vector<uint8_t> alone;
    // The listed pieces by the low x of their box, and the widest box across x.
    std::vector<std::pair<double, const PhElem *>> byLowX;
    double widestX = 0;
};

namespace {

const float k_index_reach = 4096.0f;
const float k_bucket_margin = 1.0f / 64;  // well beyond the point tolerance plus its rounding
const float k_per_layer = 1.0f / 0.55f;
// Point buckets are a quarter cell on each axis: away from a cell's faces a bucket meets one piece
// per axis instead of three.
const float k_bucket_x = 4.0f, k_bucket_y = 4.0f / 0.55f;
const size_t k_index_max_slots = size_t(1) << 24;

int32_t layer_of(float y) { return static_cast<int32_t>(floorf(y * k_per_layer)); }

struct Range {
    int32_t lo[3], hi[3];
};

Range cell_range(const PhElem &o)
{
    return Range{{static_cast<int32_t>(floorf(o.boxLow.x)) - 1, layer_of(o.boxLow.y) - 2,
                  static_cast<int32_t>(floorf(o.boxLow.z)) - 1},
                 {static_cast<int32_t>(floorf(o.boxHigh.x)) + 1, layer_of(o.boxHigh.y) + 2,
                  static_cast<int32_t>(floorf(o.boxHigh.z)) + 1}};
}

// The bucket keys of a point: monotone in each coordinate, so a box's bucket range holds every
// point of the box.
inline float key_x(float x) { return phys_detail::floor_of(x * k_bucket_x); }
inline float key_y(float y) { return phys_detail::floor_of(y * k_bucket_y); }

Range bucket_range(const PhElem &o)
{
    const float m = k_bucket_margin;
    return Range{{int32_t(key_x(o.boxLow.x - m)), int32_t(key_y(o.boxLow.y - m)), int32_t(key_x(o.boxLow.z - m))},
                 {int32_t(key_x(o.boxHigh.x + m)), int32_t(key_y(o.boxHigh.y + m)),
                  int32_t(key_x(o.boxHigh.z + m))}};
}

bool in_reach(const FV3 &v)
{
    return fabsf(v.x) <= k_index_reach && fabsf(v.y) <= k_index_reach && fabsf(v.z) <= k_index_reach;
}

// Fills a table from the indexed objects; `member` says whether object o belongs to slot (x, y, z)
// of its range. Returns false when the table would be too large.
template <class RangeOf, class Member>
bool fill_table(PhQueryIndex::Table &t, const std::vector<PhElem *> &objs, RangeOf range_of, Member member)
{
    t.starts.clear();
    t.items.clear();
    if (objs.empty()) {
        t.n[0] = t.n[1] = t.n[2] = 0;
        t.starts.assign(1, 0);
        return true;
    }
    Range all = range_of(*objs[0]);
    for (PhElem *o : objs) {
        const Range r = range_of(*o);
        for (int a = 0; a < 3; a++) {
            all.lo[a] = r.lo[a] < all.lo[a] ? r.lo[a] : all.lo[a];
            all.hi[a] = r.hi[a] > all.hi[a] ? r.hi[a] : all.hi[a];
        }
    }
    size_t slots = 1;
    for (int a = 0; a < 3; a++) {
        t.lo[a] = all.lo[a];
        t.n[a] = all.hi[a] - all.lo[a] + 1;
        slots *= size_t(t.n[a]);
    }
    if (slots > k_index_max_slots)
        return false;
    // Two passes: count per slot, then place in object-list order.
    std::vector<uint32_t> &starts = t.starts;
    starts.assign(slots + 1, 0);
    auto each = [&](auto &&visit) {
        for (PhElem *o : objs) {
            const Range r = range_of(*o);
            for (int32_t y = r.lo[1]; y <= r.hi[1]; y++)
                for (int32_t z = r.lo[2]; z <= r.hi[2]; z++)
                    for (int32_t x = r.lo[0]; x <= r.hi[0]; x++)
                        if (member(*o, x, y, z))
                            visit(t.Slot(x, y, z), o);
        }
    };
    each([&](size_t slot, PhElem *) { starts[slot + 1]++; });
    for (size_t i = 0; i < slots; i++)
        starts[i + 1] += starts[i];
    t.items.resize(starts[slots]);
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    each([&](size_t slot, PhElem *o) { t.items[next[slot]++] = o; });
    return true;
}

auto any_slot = [](const PhElem &, int32_t, int32_t, int32_t) { return true; };

// A slope takes a point only inside its solid (to a hair), so only near its box; one without a
// solid takes every point and cannot be listed.
void build_slope_table(PhQueryIndex &idx)
{
    idx.slopesUsable = false;
    std::vector<PhElem *> slopes;
    for (PhSlope *s = PhysWorld.slopes; s != nullptr; s = s->nextSlope) {
        if (s->geom == nullptr || !in_reach(s->boxLow) || !in_reach(s->boxHigh))
            return;
        slopes.push_back(s);
    }
    idx.slopesUsable = fill_table(idx.slopes, slopes, bucket_range, any_slot);
}

// A ball enters a goal only within 0.1 of its box across (x, z), at any height.
Range goal_range(const PhElem &o)
{
    const float m = 0.1f + k_bucket_margin;
    return Range{{int32_t(key_x(o.boxLow.x - m)), 0, int32_t(key_x(o.boxLow.z - m))},
                 {int32_t(key_x(o.boxHigh.x + m)), 0, int32_t(key_x(o.boxHigh.z + m))}};
}

// The whole-cell columns a piece's box meets, a bucket margin wider.
Range column_range(const PhElem &o)
{
    const float m = k_bucket_margin;
    return Range{{int32_t(floorf(o.boxLow.x - m)), 0, int32_t(floorf(o.boxLow.z - m))},
                 {int32_t(floorf(o.boxHigh.x + m)), 0, int32_t(floorf(o.boxHigh.z + m))}};
}

void build_goal_table(PhQueryIndex &idx)
{
    idx.goalsUsable = false;
    std::vector<PhElem *> goals;
    for (PhGoal *g = PhysWorld.goals; g != nullptr; g = g->nextGoal) {
        if (!in_reach(g->boxLow) || !in_reach(g->boxHigh))
            return;
        goals.push_back(g);
    }
    idx.goalsUsable = fill_table(idx.goals, goals, goal_range, any_slot);
    // The lists' buckets that hold a goal, on a table widened to the field's (with none there): the
    // step's test then finds every ball on the field within it.
    const PhQueryIndex::Table &t = idx.goals;
    PhGoalColumns &c = idx.goalColumns;
    c.any.clear();
    c.n[0] = c.n[1] = 0;
    if (!idx.goalsUsable || t.n[0] <= 0 || t.n[2] <= 0)
        return;
    c.lo[0] = t.lo[0], c.lo[1] = t.lo[2], c.n[0] = t.n[0], c.n[1] = t.n[2];
    const PhWorld &w = PhysWorld;
    if (w.sizeX > 0 && w.sizeZ > 0 && w.sizeX <= 4096 && w.sizeZ <= 4096) {
        const int32_t lx = std::min(c.lo[0], 0), lz = std::min(c.lo[1], 0);
        const int32_t nx = std::max(c.lo[0] + c.n[0], 4 * w.sizeX) - lx, nz = std::max(c.lo[1] + c.n[1], 4 * w.sizeZ) - lz;
        if (int64_t(nx) * nz <= (int64_t(1) << 16))
            c.lo[0] = lx, c.lo[1] = lz, c.n[0] = nx, c.n[1] = nz;
    }
    c.any.assign(size_t(c.n[0]) * size_t(c.n[1]), 0);
    for (int32_t z = 0; z < t.n[2]; z++)
        for (int32_t x = 0; x < t.n[0]; x++) {
            const size_t s = size_t(z) * size_t(t.n[0]) + size_t(x);
            if (t.starts[s + 1] > t.starts[s])
                c.any[size_t(t.lo[2] + z - c.lo[1]) * size_t(c.n[0]) + size_t(t.lo[0] + x - c.lo[0])] = 1;
        }
}

void build_index(PhQueryIndex &idx)
{
    idx.usable = false;
    build_slope_table(idx);
    build_goal_table(idx);
    std::vector<PhElem *> objs;
    for (PhElem *o = PhysWorld.objects; o != nullptr; o = o->nextObject) {
        if (o->IsBall()) {
            if (excluded(*o, nullptr))
                continue;  // never a candidate
            return;        // a moving box the lists cannot hold
        }
        if (!in_reach(o->boxLow) || !in_reach(o->boxHigh))
            return;
        objs.push_back(o);
    }
    if (!fill_table(idx.cells, objs, cell_range, [](const PhElem &o, int32_t x, int32_t gy, int32_t z) {
            const FV3 c = cell_centre(x, gy, z);
            return box_contains(o, c.x, c.y, c.z);
        }))
        return;
    if (!fill_table(idx.buckets, objs, bucket_range, any_slot) || !fill_table(idx.columns, objs, column_range, any_slot))
        return;
    {
        const PhQueryIndex::Table &t = idx.cells;
        idx.cellKind.assign(t.starts.size() - 1, 0);
        for (int32_t y = 0, s = 0; y < t.n[1]; y++)
            for (int32_t z = 0; z < t.n[2]; z++)
                for (int32_t x = 0; x < t.n[0]; x++, s++)
                    for (uint32_t i = t.starts[s]; i < t.starts[s + 1]; i++)
                        if (!excluded(*t.items[i], nullptr)) {
                            const PhElem *o = t.items[i];
                            const bool flat = o->cls == PHC_CORNER || (o->up.x == 0 && o->up.y == 1 && o->up.z == 0);
                            idx.cellKind[size_t(s)] = o->cellY == t.lo[1] + y && flat ? 3 : 1;
                            break;
                        }
    }
    const PhWorld &w = PhysWorld;
    if (w.sizeX > 0 && w.sizeY >= 0 && w.sizeZ > 0)
        idx.open.assign(size_t(w.sizeX) * size_t(w.sizeY + 1) * size_t(w.sizeZ), 0);
    else
        idx.open.clear();
    idx.around.assign(idx.open.size(), 0);
    idx.supportKnown.assign(idx.open.size(), 0);
    idx.supportBelow.assign(idx.open.size(), nullptr);
    idx.topLayer = INT32_MIN;
    int32_t indices = 0;
    for (const PhElem *o : objs)
        indices = o->index >= indices ? o->index + 1 : indices;
    idx.aloneOf.assign(size_t(indices), nullptr);
    idx.alone.assign(size_t(indices), 0);
    idx.byLowX.clear();
    idx.widestX = 0;
    for (const PhElem *o : objs) {
        idx.byLowX.emplace_back(double(o->boxLow.x), o);
        const double wide = double(o->boxHigh.x) - double(o->boxLow.x);
        idx.widestX = wide > idx.widestX ? wide : idx.widestX;
    }
    std::sort(idx.byLowX.begin(), idx.byLowX.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    idx.usable = true;
}

const PhQueryIndex *refresh_index()
{
    PhWorld &w = PhysWorld;
    if (w.queryIndex == nullptr)
        w.queryIndex = new (std::nothrow) PhQueryIndex();
    if (w.queryIndex == nullptr)
        return nullptr;
    build_index(*w.queryIndex);
    w.queryIndexStale = false;
    return w.queryIndex;
}

// The current index, rebuilt when stale; null when there is none.
inline const PhQueryIndex *current_index()
{
    const PhWorld &w = PhysWorld;
    if (!g_use_index)
        return nullptr;
    if (w.queryIndex != nullptr && !w.queryIndexStale)
        return w.queryIndex;
    return refresh_index();
}

// The index for the object queries; null when they must walk.
inline const PhQueryIndex *query_index()
{
    const PhQueryIndex *idx = current_index();
    return idx != nullptr && idx->usable ? idx : nullptr;
}

// The bucket of a point in a table, or -1 when the point lies beyond every bucket.
inline int64_t point_slot(const PhQueryIndex::Table &t, float x, float y, float z)
{
    // The keys (key_x, key_y) three at a time, as whole numbers: held within 2^30 first, which only a
    // point far beyond every bucket leaves (a NaN is asked for by no caller), then truncated, one less
    // where that lies above (floor_of's answer, exact there). Lane 3 is not looked at.
    const __m128 v = _mm_mul_ps(_mm_setr_ps(x, y, z, 0.0f), _mm_setr_ps(k_bucket_x, k_bucket_y, k_bucket_x, 0.0f));
    const __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1073741824.0f)), _mm_set1_ps(1073741824.0f));
    const __m128i i = _mm_cvttps_epi32(c);
    const __m128i key = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), c)));
    // Within the table on each axis: 0 <= key - lo < n (no sum here can overflow).
    const __m128i u = _mm_sub_epi32(key, _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.lo)));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.n));
    const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(u, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(n, u));
    if ((_mm_movemask_ps(_mm_castsi128_ps(in)) & 7) != 7)
        return -1;
    const size_t ux = uint32_t(_mm_cvtsi128_si32(u)), uy = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(u, 4))),
                 uz = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(u, 8)));
    return int64_t((uy * size_t(t.n[2]) + uz) * size_t(t.n[0]) + ux);
}

}  // namespace

void phys_detail::free_index()
{
    PhWorld &w = PhysWorld;
    delete w.queryIndex;
    w.queryIndex = nullptr;
    w.queryIndexStale = false;
}

bool Phys_SetFastPaths(bool on)
{
    const bool was = g_use_index;
    g_use_index = on;
    return was;
}

bool Phys_FastPaths() { return g_use_index; }

void Phys_PiecesChanged()
{
    PhysWorld.queryIndexStale = true;
    PhysWorld.piecesGeneration++;
}

PhElem *Phys_ObjAtCell(int32_t x, int32_t gy, int32_t z, const PhElem *exclude)
{
    const PhQueryIndex *idx = query_index();
    if (idx == nullptr)
        return walk_cell(x, gy, z, exclude);
    const PhQueryIndex::Table &t = idx->cells;
    const uint32_t ux = uint32_t(x) - uint32_t(t.lo[0]), uy = uint32_t(gy) - uint32_t(t.lo[1]),
                   uz = uint32_t(z) - uint32_t(t.lo[2]);
    if (ux >= uint32_t(t.n[0]) || uy >= uint32_t(t.n[1]) || uz >= uint32_t(t.n[2]))
        return nullptr;
    const size_t s = (size_t(uy) * t.n[2] + uz) * t.n[0] + ux;
    for (uint32_t i = t.starts[s]; i < t.starts[s + 1]; i++)
        if (!excluded(*t.items[i], exclude))
            return t.items[i];
    return nullptr;
}

namespace {

// Cell (x, gy, z)'s place in one of the index's tables of a field's cells (`count` of them), or -1
// outside the field.
inline int64_t cell_slot(int32_t x, int32_t gy, int32_t z, size_t count)
{
    const PhWorld &w = PhysWorld;
    if (x < 0 || x >= w.sizeX || z < 0 || z >= w.sizeZ || gy < -1 || gy >= w.sizeY)
        return -1;
    const size_t at = (size_t(gy + 1) * size_t(w.sizeZ) + size_t(z)) * size_t(w.sizeX) + size_t(x);
    return at < count ? int64_t(at) : -1;
}

// The answer kept for cell (x, gy, z) in one of the index's tables of a field's cells, found with
// `find` on first asking (0: not found yet); null outside the field.
template <class T, class Find>
T *kept_for_cell(std::vector<T> &table, int32_t x, int32_t gy, int32_t z, Find find)
{
    const int64_t at = cell_slot(x, gy, z, table.size());
    if (at < 0)
        return nullptr;
    T &known = table[size_t(at)];
    if (known == 0)
        known = static_cast<T>(find());
    return &known;
}

}  // namespace

namespace {

bool flat_below_only(int32_t x, int32_t gy, int32_t z)
{
    for (int32_t dy = -1; dy <= 1; dy++)
        for (int32_t dz = -1; dz <= 1; dz++)
            for (int32_t dx = -1; dx <= 1; dx++) {
                const PhElem *o = Phys_ObjAtCell(x + dx, gy + dy, z + dz, nullptr);
                if (o == nullptr)
                    continue;
                if (dy >= 0 || o->cellY != gy - 1)
                    return false;
                if (o->cls != PHC_CORNER && !(o->up.x == 0 && o->up.y == 1 && o->up.z == 0))
                    return false;
            }
    return true;
}

}  // namespace

bool Phys_OpenAround(int32_t x, int32_t gy, int32_t z)
{
    const PhQueryIndex *idx = query_index();
    const uint8_t *known = idx != nullptr ? kept_for_cell(idx->open, x, gy, z, [&] { return flat_below_only(x, gy, z) ? 1 : 2; }) : nullptr;
    return known != nullptr && *known == 1;
}

namespace {

// Phys_CellsAround's answer for a cell asked the first time: Phys_ObjAtCell's lookup, on the index
// at hand, as the kind of piece each cell holds. Apart, so that the kept answer is taken with
// little setting up.
__attribute__((noinline)) uint64_t around_bits(const PhQueryIndex &idx, int32_t x, int32_t gy, int32_t z)
{
    const PhQueryIndex::Table &t = idx.cells;
    // Row by row: the three cells of a row lie side by side in the table.
    const uint32_t ux = uint32_t(x) - uint32_t(t.lo[0]) - 1;
    bool inX[3];
    for (int32_t dx = 0; dx < 3; dx++)
        inX[dx] = ux + uint32_t(dx) < uint32_t(t.n[0]);
    uint64_t bits = uint64_t(1) << 63;
    for (int32_t dz = -1, b = 0; dz <= 1; dz++)
        for (int32_t dy = -1; dy <= 1; dy++, b += 3) {
            const uint32_t uy = uint32_t(gy + dy) - uint32_t(t.lo[1]), uz = uint32_t(z + dz) - uint32_t(t.lo[2]);
            if (uy >= uint32_t(t.n[1]) || uz >= uint32_t(t.n[2]))
                continue;
            const uint8_t *row = idx.cellKind.data() + (size_t(uy) * t.n[2] + uz) * t.n[0];
            for (int32_t dx = 0; dx < 3; dx++) {
                if (!inX[dx])
                    continue;
                const uint32_t k = row[uint32_t(ux + uint32_t(dx))];
                bits |= uint64_t(k & 1) << (b + dx);
                if (dy == -1)
                    bits |= uint64_t(k >> 1) << (32 + b + dx);
            }
        }
    return bits;
}

}  // namespace

namespace {

// Phys_CellsAround in full: the index made when stale, the answer found when not yet known.
__attribute__((noinline)) bool cells_around(int32_t x, int32_t gy, int32_t z, uint32_t *held, uint32_t *flatBelow)
{
    const PhQueryIndex *idx = query_index();
    const uint64_t *found = idx != nullptr ? kept_for_cell(idx->around, x, gy, z, [&] { return around_bits(*idx, x, gy, z); }) : nullptr;
    if (found == nullptr)
        return false;
    const uint64_t known = *found;
    *held = uint32_t(known & 0x7ffffff);
    *flatBelow = uint32_t(known >> 32) & 0x7ffffff;
    return true;
}

}  // namespace

bool Phys_CellsAround(int32_t x, int32_t gy, int32_t z, uint32_t *held, uint32_t *flatBelow)
{
    // The answer kept for a cell of the field, on an index at hand; anything else the full way.
    const PhWorld &w = PhysWorld;
    const PhQueryIndex *idx = w.queryIndex;
    if (g_use_index && idx != nullptr && !w.queryIndexStale && idx->usable && uint32_t(x) < uint32_t(w.sizeX) &&
        uint32_t(z) < uint32_t(w.sizeZ) && gy >= -1 && gy < w.sizeY) {
        const size_t at = (size_t(gy + 1) * size_t(w.sizeZ) + size_t(z)) * size_t(w.sizeX) + size_t(x);
        if (at < idx->around.size()) {
            const uint64_t known = idx->around[at];
            if (known != 0) {
                *held = uint32_t(known & 0x7ffffff);
                *flatBelow = uint32_t(known >> 32) & 0x7ffffff;
                return true;
            }
        }
    }
    return cells_around(x, gy, z, held, flatBelow);
}

namespace {

// The part of a piece's box a point must lie in for Phys_SurelyAtPoint: well inside across (x, z),
// within half the point tolerance of the box in height. The margins leave room for the rounding of
// the point test's sums (coordinates stay within 4096 where the index is used).
const float k_sure_across = 3 * k_point_slack, k_sure_height = 0.5f * k_point_slack;

bool no_piece_near_inner_part(const PhQueryIndex &idx, const PhElem &o)
{
    // The inner part grown by twice the point tolerance: a piece apart from it on some axis cannot
    // take a point of the inner part. Only the pieces listed in the columns it meets can reach it.
    const double m = k_sure_across, h = k_sure_height, reach = 2.0 * k_point_slack;
    const double lox = double(o.boxLow.x) + m - reach, hix = double(o.boxHigh.x) - m + reach;
    const double loz = double(o.boxLow.z) + m - reach, hiz = double(o.boxHigh.z) - m + reach;
    const double loy = double(o.boxLow.y) - h - reach, hiy = double(o.boxHigh.y) + h + reach;
    if (!(idx.widestX <= 8192))
        return false;
    // The columns between the bounds (either way round: an inner part may be narrower than nothing).
    const PhQueryIndex::Table &t = idx.columns;
    const double fx0 = floor(lox < hix ? lox : hix), fx1 = floor(lox < hix ? hix : lox);
    const double fz0 = floor(loz < hiz ? loz : hiz), fz1 = floor(loz < hiz ? hiz : loz);
    const double x0 = fx0 > t.lo[0] ? fx0 : t.lo[0], x1 = fx1 < t.lo[0] + t.n[0] - 1 ? fx1 : t.lo[0] + t.n[0] - 1;
    const double z0 = fz0 > t.lo[2] ? fz0 : t.lo[2], z1 = fz1 < t.lo[2] + t.n[2] - 1 ? fz1 : t.lo[2] + t.n[2] - 1;
    for (int32_t z = int32_t(z0); z <= int32_t(z1) && z0 <= z1; z++)
        for (int32_t x = int32_t(x0); x <= int32_t(x1) && x0 <= x1; x++) {
            const size_t s = t.Slot(x, t.lo[1], z);
            for (uint32_t i = t.starts[s]; i < t.starts[s + 1]; i++) {
                const PhElem *y = t.items[i];
                if (double(y->boxHigh.x) < lox || double(y->boxLow.x) > hix || double(y->boxLow.z) > hiz ||
                    double(y->boxHigh.z) < loz || double(y->boxLow.y) > hiy || double(y->boxHigh.y) < loy)
                    continue;
                if (y == &o || y->IsBall() || excluded(*y, nullptr))
                    continue;
                return false;
            }
        }
    return true;
}

}  // namespace

namespace {

// Whether no other piece comes near o's inner part (found on first asking), for a piece the point
// query can find anywhere in its box.
bool alone_in_inner_part(const PhQueryIndex &idx, const PhElem &o)
{
    if (o.IsBall() || excluded(o, nullptr) || o.type == TY_T_LEJTO || o.type == TY_T_SAROK || o.index < 0 ||
        size_t(o.index) >= idx.alone.size())
        return false;
    const size_t i = size_t(o.index);
    if (idx.aloneOf[i] != &o) {
        idx.aloneOf[i] = &o;
        idx.alone[i] = no_piece_near_inner_part(idx, o) ? 1 : 2;
    }
    return idx.alone[i] == 1;
}

}  // namespace

bool Phys_SurelyAtPoint(const PhElem &o, const FV3 &p)
{
    const PhQueryIndex *idx = query_index();
    if (idx == nullptr)
        return false;
    const float m = k_sure_across, h = k_sure_height;
    if (!(p.x >= o.boxLow.x + m && p.x <= o.boxHigh.x - m && p.z >= o.boxLow.z + m && p.z <= o.boxHigh.z - m &&
          p.y >= o.boxLow.y - h && p.y <= o.boxHigh.y + h))
        return false;
    return alone_in_inner_part(*idx, o);
}

bool Phys_SureBox(const PhElem &o, float box[6])
{
    const PhQueryIndex *idx = query_index();
    if (idx == nullptr || !alone_in_inner_part(*idx, o))
        return false;
    const float m = k_sure_across, h = k_sure_height;
    box[0] = o.boxLow.x + m;
    box[1] = o.boxHigh.x - m;
    box[2] = o.boxLow.y - h;
    box[3] = o.boxHigh.y + h;
    box[4] = o.boxLow.z + m;
    box[5] = o.boxHigh.z - m;
    return true;
}

TrElem *Phys_ElemAtCell(int32_t x, int32_t gy, int32_t z, const PhElem *exclude)
{
    PhElem *o = Phys_ObjAtCell(x, gy, z, exclude);
    return o != nullptr ? o->element : nullptr;
}

namespace {

TrElem *walk_support_below(int32_t x, int32_t gy, int32_t z, const PhElem *exclude)
{
    for (int32_t g = gy; g >= -1; g--) {
        PhElem *o = Phys_ObjAtCell(x, g, z, exclude);
        if (o != nullptr && o->type != TY_T_SAROK)
            return o->element;
    }
    return nullptr;
}

}  // namespace

namespace {

// Phys_SupportBelow past a column's kept answer: the answer found and kept, or the walk.
__attribute__((noinline)) TrElem *support_below_anew(int32_t x, int32_t gy, int32_t z, const PhElem *exclude)
{
    // In the field, excluding nothing the lists hold (no piece, or a ball): the column's answer is
    // kept until the pieces change.
    if (exclude == nullptr || exclude->IsBall()) {
        const PhQueryIndex *idx = query_index();
        const PhWorld &w = PhysWorld;
        if (idx != nullptr && x >= 0 && x < w.sizeX && z >= 0 && z < w.sizeZ && gy >= -1 && gy < w.sizeY) {
            const size_t at = (size_t(gy + 1) * size_t(w.sizeZ) + size_t(z)) * size_t(w.sizeX) + size_t(x);
            if (at < idx->supportKnown.size()) {
                if (idx->supportKnown[at] == 0) {
                    idx->supportBelow[at] = walk_support_below(x, gy, z, nullptr);
                    idx->supportKnown[at] = 1;
                }
                return idx->supportBelow[at];
            }
        }
    }
    // Above the field the walk starts at the highest box: a ball flung far up would otherwise walk
    // every layer down to the field.
    if (gy > PhysWorld.sizeY) {
        const float walkTop = 0.275f + 0.55f * static_cast<float>(gy);
        // Excluding nothing or a ball passes over the same objects (the balls): the top of a layer
        // is kept until the pieces change.
        const PhQueryIndex *idx = exclude == nullptr || exclude->IsBall() ? query_index() : nullptr;
        float top = -1.0f;
        if (idx != nullptr && idx->topLayer == gy) {
            top = idx->topBelow;
        } else {
            for (const PhElem *o = PhysWorld.objects; o != nullptr; o = o->nextObject)
                if (!excluded(*o, exclude) && o->boxLow.y <= walkTop && o->boxHigh.y > top)
                    top = o->boxHigh.y;
            if (idx != nullptr) {
                idx->topLayer = gy;
                idx->topBelow = top;
            }
        }
        const float highest = top / 0.55f + 1.0f;  // no box reaches a layer's centre above this
        if (highest < static_cast<float>(gy))
            gy = static_cast<int32_t>(highest);
    }
    return walk_support_below(x, gy, z, exclude);
}

}  // namespace

TrElem *Phys_SupportBelow(int32_t x, int32_t gy, int32_t z, const PhElem *exclude)
{
    // The column's kept answer where there is one (most asks), read without setting up the rest.
    if (exclude == nullptr || exclude->IsBall()) {
        const PhQueryIndex *idx = query_index();
        const PhWorld &w = PhysWorld;
        if (idx != nullptr && x >= 0 && x < w.sizeX && z >= 0 && z < w.sizeZ && gy >= -1 && gy < w.sizeY) {
            const size_t at = (size_t(gy + 1) * size_t(w.sizeZ) + size_t(z)) * size_t(w.sizeX) + size_t(x);
            if (at < idx->supportKnown.size() && idx->supportKnown[at] != 0)
                return idx->supportBelow[at];
        }
    }
    return support_below_anew(x, gy, z, exclude);
}

int Phys_SupportsBelow(int32_t x, int32_t gy, int32_t z, int32_t sx, int32_t sz, bool acrossX, bool acrossZ,
                       const PhElem *exclude, TrElem **out)
{
    int32_t cx[4], cz[4];
    int n = 0;
    auto column = [&](int32_t x1, int32_t z1) { cx[n] = x1, cz[n++] = z1; };
    column(x, z);
    if (acrossX) {
        column(x + sx, z);
        if (acrossZ) {
            column(x + sx, z + sz);
            column(x, z + sz);
        }
    } else if (acrossZ) {
        column(x, z + sz);
    }
    // The columns' kept answers with one look at the index (as each Phys_SupportBelow would find it:
    // nothing between the asks changes it) where every column asked is in the field and known; else
    // each the full way.
    const PhWorld &w = PhysWorld;
    const PhQueryIndex *idx = exclude == nullptr || exclude->IsBall() ? query_index() : nullptr;
    bool kept = idx != nullptr && gy >= -1 && gy < w.sizeY;
    size_t at[4];
    const size_t row = size_t(w.sizeX), layer = size_t(gy + 1) * size_t(w.sizeZ);
    for (int k = 0; k < n && kept; k++) {
        at[k] = (layer + size_t(cz[k])) * row + size_t(cx[k]);
        kept = uint32_t(cx[k]) < uint32_t(w.sizeX) && uint32_t(cz[k]) < uint32_t(w.sizeZ) &&
               at[k] < idx->supportKnown.size() && idx->supportKnown[at[k]] != 0;
    }
    for (int k = 0; k < n; k++)
        out[k] = kept ? idx->supportBelow[at[k]] : Phys_SupportBelow(cx[k], gy, cz[k], exclude);
    return n;
}

// The answers the index keeps for each cell of the field and each piece, found as the run is built
// rather than on first asking in its first steps (as they would be there: the pieces' flags are
// as built). An index made anew later finds them on first asking again.
void phys_detail::find_kept_answers()
{
    const PhQueryIndex *idx = query_index();
    const PhWorld &w = PhysWorld;
    if (idx == nullptr || w.sizeX <= 0 || w.sizeY < 0 || w.sizeZ <= 0 ||
        idx->around.size() != size_t(w.sizeX) * size_t(w.sizeY + 1) * size_t(w.sizeZ))
        return;
    size_t at = 0;
    for (int32_t gy = -1; gy < w.sizeY; gy++)
        for (int32_t z = 0; z < w.sizeZ; z++)
            for (int32_t x = 0; x < w.sizeX; x++, at++)
            {
                if (idx->around[at] == 0)
                    idx->around[at] = around_bits(*idx, x, gy, z);
                support_below_anew(x, gy, z, nullptr);
            }
    for (const PhElem *o = w.objects; o != nullptr; o = o->nextObject)
        alone_in_inner_part(*idx, *o);
}

PhElem *Phys_ObjAtPoint(TrPalya *field, float x, float y, float z, const PhElem *exclude)
{
    (void)field;
    const PhQueryIndex *idx = query_index();
    if (idx == nullptr || isnan(x) || isnan(y) || isnan(z))
        return walk_point(x, y, z, exclude);
    const PhQueryIndex::Table &t = idx->buckets;
    const int64_t s = point_slot(t, x, y, z);
    if (s < 0)
        return nullptr;
    for (uint32_t i = t.starts[s]; i < t.starts[s + 1]; i++) {
        PhElem &o = *t.items[i];
        if (!excluded(o, exclude) && point_accepts(o, x, y, z))
            return &o;
    }
    return nullptr;
}

PhElem *Phys_ObjAtPoint(TrPalya *field, const FV3 &p, const PhElem *exclude)
{
    return Phys_ObjAtPoint(field, p.x, p.y, p.z, exclude);
}

TrElem *Phys_ElemAtPoint(TrPalya *field, float x, float y, float z, const PhElem *exclude)
{
    PhElem *o = Phys_ObjAtPoint(field, x, y, z, exclude);
    return o != nullptr ? o->element : nullptr;
}

TrElem *Phys_ElemAtPoint(TrPalya *field, const FV3 &p, const PhElem *exclude)
{
    return Phys_ElemAtPoint(field, p.x, p.y, p.z, exclude);
}

bool Phys_GoalsNear(const FV3 &p, PhElem *const **first, int32_t *count)
{
    const PhQueryIndex *idx = current_index();
    if (idx == nullptr || !idx->goalsUsable || isnan(p.x) || isnan(p.z))
        return false;
    const PhQueryIndex::Table &t = idx->goals;
    *count = 0;
    *first = nullptr;
    const float fx = key_x(p.x) - float(t.lo[0]), fz = key_x(p.z) - float(t.lo[2]);
    if (fx >= 0 && fx < float(t.n[0]) && fz >= 0 && fz < float(t.n[2])) {
        const size_t s = size_t(fz) * size_t(t.n[0]) + size_t(fx);
        *first = t.items.data() + t.starts[s];
        *count = int32_t(t.starts[s + 1] - t.starts[s]);
    }
    return true;
}

const PhGoalColumns *Phys_GoalColumns()
{
    const PhQueryIndex *idx = current_index();
    return idx != nullptr && idx->goalsUsable ? &idx->goalColumns : nullptr;
}

bool Phys_NoSlopeNear(const FV3 &p)
{
    const PhQueryIndex *idx = query_index();
    if (idx == nullptr || !idx->slopesUsable || isnan(p.x) || isnan(p.y) || isnan(p.z))
        return false;
    const PhQueryIndex::Table &t = idx->slopes;
    const int64_t k = point_slot(t, p.x, p.y, p.z);
    return k < 0 || t.starts[size_t(k)] == t.starts[size_t(k) + 1];
}

namespace {

// The slopes a bucket lists, in order, or without the index every slope: the first that takes p.
__attribute__((noinline)) TrElem *slope_taking(PhElem *const *first, PhElem *const *end, const FV3 &p)
{
    for (PhElem *const *s = first; s != end; s++)
        if (TrElem *e = (*s)->FilterCandidate((*s)->element, p))
            return e;
    return nullptr;
}

__attribute__((noinline)) TrElem *slope_walk(const FV3 &p)
{
    for (PhSlope *s = PhysWorld.slopes; s != nullptr; s = s->nextSlope) {
        TrElem *e = s->FilterCandidate(s->element, p);
        if (e != nullptr)
            return e;
    }
    return nullptr;
}

}  // namespace

TrElem *Phys_SlopeAtPoint(const FV3 &p)
{
    const PhQueryIndex *idx = current_index();
    if (idx != nullptr && idx->slopesUsable && !isnan(p.x) && !isnan(p.y) && !isnan(p.z)) {
        const PhQueryIndex::Table &t = idx->slopes;
        const int64_t k = point_slot(t, p.x, p.y, p.z);
        if (k < 0)
            return nullptr;
        // Most buckets list no slope.
        const uint32_t first = t.starts[size_t(k)], end = t.starts[size_t(k) + 1];
        return first < end ? slope_taking(t.items.data() + first, t.items.data() + end, p) : nullptr;
    }
    return slope_walk(p);
}
