// The query index of the world: its tables built from the fixed pieces when the pieces change, the
// fast paths' switch, and the index let go with the world.
#include <algorithm>
#include <math.h>
#include <stdint.h>

#include <new>
#include <vector>

#include "phindex.h"

using namespace phys_detail;

bool phys_detail::g_use_index = true;

namespace {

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
    for (PhSlope *s = phys_detail::world().slopes; s != nullptr; s = s->nextSlope) {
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
    for (PhGoal *g = phys_detail::world().goals; g != nullptr; g = g->nextGoal) {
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
    const PhWorld &w = phys_detail::world();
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
    for (PhElem *o = phys_detail::world().objects; o != nullptr; o = o->nextObject) {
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
    const PhWorld &w = phys_detail::world();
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

}  // namespace

const PhQueryIndex *phys_detail::refresh_index()
{
    PhWorld &w = phys_detail::world();
    if (w.queryIndex == nullptr)
        w.queryIndex = new (std::nothrow) PhQueryIndex();
    if (w.queryIndex == nullptr)
        return nullptr;
    build_index(*w.queryIndex);
    w.queryIndexStale = false;
    return w.queryIndex;
}

void phys_detail::free_index()
{
    PhWorld &w = phys_detail::world();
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
    phys_detail::world().queryIndexStale = true;
    phys_detail::world().piecesGeneration++;
}
