// The query index of the world (per-cell and per-bucket candidate lists of the fixed pieces) and
// what its builder (phindex.cpp) and the queries (phquery.cpp) both read of it.
#ifndef TERROW_PHYS_PHINDEX_H
#define TERROW_PHYS_PHINDEX_H

#include <math.h>
#include <stdint.h>
#include <emmintrin.h>

#include <utility>
#include <vector>

#include "phlanes.h"
#include "phutil.h"
#include "terrow/phys/phobj.h"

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

namespace phys_detail {

inline bool box_contains(const PhElem &o, float x, float y, float z)
{
    return o.boxLow.x <= x && x <= o.boxHigh.x && o.boxLow.y <= y && y <= o.boxHigh.y && o.boxLow.z <= z &&
           z <= o.boxHigh.z;
}

inline bool excluded(const PhElem &o, const PhElem *exclude)
{
    return &o == exclude || (*o.ioFlags & EF_BALL) != 0;
}

// The centre of cell (x, gy, z), computed alike by the walk and the index.
inline FV3 cell_centre(int32_t x, int32_t gy, int32_t z)
{
    return FV3(x + 0.5f, 0.275f + 0.55f * gy, z + 0.5f);
}

const float k_point_slack = 0.001f;  // the point query's tolerance around a box

inline bool near_box(const PhElem &o, float x, float y, float z)
{
    const float d = k_point_slack;
    return !(o.boxLow.x > x + d || o.boxHigh.x < x - d || o.boxLow.y > y + d || o.boxHigh.y < y - d ||
             o.boxLow.z > z + d || o.boxHigh.z < z - d);
}

// A ramp's own test of a point near its box, apart: most pieces the queries meet are boxes.
__attribute__((noinline)) bool ramp_accepts(PhElem &o, float x, float y, float z);

inline bool point_accepts(PhElem &o, float x, float y, float z)
{
    if (!near_box(o, x, y, z))
        return false;
    if (o.type == TY_T_LEJTO || o.type == TY_T_SAROK)
        return ramp_accepts(o, x, y, z);
    return true;
}

constexpr float k_index_reach = 4096.0f;
constexpr float k_bucket_margin = 1.0f / 64;  // well beyond the point tolerance plus its rounding
constexpr float k_per_layer = 1.0f / 0.55f;
// Point buckets are a quarter cell on each axis: away from a cell's faces a bucket meets one piece
// per axis instead of three.
constexpr float k_bucket_x = 4.0f, k_bucket_y = 4.0f / 0.55f;
constexpr size_t k_index_max_slots = size_t(1) << 24;

inline int32_t layer_of(float y) { return static_cast<int32_t>(floorf(y * k_per_layer)); }

struct Range {
    int32_t lo[3], hi[3];
};

inline Range cell_range(const PhElem &o)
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

// Whether the queries use the index (Phys_SetFastPaths). Process-wide: the tests and the bench set
// it for every world they run, to hold the fast paths against the full walk.
extern bool g_use_index;

// The index made anew for the world's pieces; null when there is no memory for one.
__attribute__((cold)) const PhQueryIndex *refresh_index();

// The current index, rebuilt when stale; null when there is none.
inline const PhQueryIndex *current_index()
{
    const PhWorld &w = phys_detail::world();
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
    const __m128 v = lanes4(x, y, z, 0.0f) * lanes4(k_bucket_x, k_bucket_y, k_bucket_x, 0.0f);
    const __m128 c = min_lanes(max_lanes(v, splat(-1073741824.0f)), splat(1073741824.0f));
    const __m128i i = _mm_cvttps_epi32(c);
    const __m128i key = _mm_add_epi32(i, as_ints(greater(to_floats(i), c)));
    // Within the table on each axis: 0 <= key - lo < n (no sum here can overflow).
    const __m128i u = _mm_sub_epi32(key, _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.lo)));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t.n));
    const __m128i in = _mm_and_si128(_mm_cmpgt_epi32(u, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(n, u));
    if ((bits4(as_floats(in)) & 7) != 7)
        return -1;
    const size_t ux = uint32_t(int_x(u)), uy = uint32_t(int_x(_mm_srli_si128(u, 4))),
                 uz = uint32_t(int_x(_mm_srli_si128(u, 8)));
    return int64_t((uy * size_t(t.n[2]) + uz) * size_t(t.n[0]) + ux);
}

}  // namespace phys_detail

#endif
