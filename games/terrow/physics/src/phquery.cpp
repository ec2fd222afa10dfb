// The object queries of the world: which piece lies at a cell, at a point, below a column or near a
// goal, answered from the query index's candidate lists of the fixed pieces (phindex.cpp; the same
// objects in the same order as a walk of the object list), with the walk itself when the fast paths
// are off.
#include <algorithm>
#include <math.h>
#include <stdint.h>
#include <emmintrin.h>

#include <vector>

#include "phindex.h"

using namespace phys_detail;

__attribute__((noinline)) bool phys_detail::ramp_accepts(PhElem &o, float x, float y, float z)
{
    return o.FilterCandidate(o.element, FV3(x, y, z)) != nullptr;
}

namespace {

// The walks without the index, apart: the queries' common part takes little setting up so.
__attribute__((noinline)) PhElem *walk_cell(int32_t x, int32_t gy, int32_t z, const PhElem *exclude)
{
    const FV3 c = cell_centre(x, gy, z);
    for (PhElem *o = phys_detail::world().objects; o != nullptr; o = o->nextObject)
        if (!excluded(*o, exclude) && box_contains(*o, c.x, c.y, c.z))
            return o;
    return nullptr;
}

__attribute__((noinline)) PhElem *walk_point(float x, float y, float z, const PhElem *exclude)
{
    for (PhElem *o = phys_detail::world().objects; o != nullptr; o = o->nextObject)
        if (!excluded(*o, exclude) && point_accepts(*o, x, y, z))
            return o;
    return nullptr;
}

}  // namespace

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
    const PhWorld &w = phys_detail::world();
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
    const PhWorld &w = phys_detail::world();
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
        const PhWorld &w = phys_detail::world();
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
    if (gy > phys_detail::world().sizeY) {
        const float walkTop = 0.275f + 0.55f * static_cast<float>(gy);
        // Excluding nothing or a ball passes over the same objects (the balls): the top of a layer
        // is kept until the pieces change.
        const PhQueryIndex *idx = exclude == nullptr || exclude->IsBall() ? query_index() : nullptr;
        float top = -1.0f;
        if (idx != nullptr && idx->topLayer == gy) {
            top = idx->topBelow;
        } else {
            for (const PhElem *o = phys_detail::world().objects; o != nullptr; o = o->nextObject)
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
        const PhWorld &w = phys_detail::world();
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
    const PhWorld &w = phys_detail::world();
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
    const PhWorld &w = phys_detail::world();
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
    for (PhSlope *s = phys_detail::world().slopes; s != nullptr; s = s->nextSlope) {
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
