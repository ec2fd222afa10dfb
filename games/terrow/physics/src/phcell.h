// A ball's cell, box and zones from its place, four lanes at a time: shared by the ball's own step,
// which ends with them, and the ball's other moves.
#ifndef TERROW_PHYS_PHCELL_H
#define TERROW_PHYS_PHCELL_H

#include <emmintrin.h>

#include "phlanes.h"
#include "terrow/phys/phobj.h"

namespace phys_detail {

// Far beyond every piece (pieces stay within 2^24 cells), yet far from the 32-bit ends.
const int32_t k_cell_bound = 1 << 30;

// The view of the ball, written to its actor when the host shows it (see Phys_Shown).
inline __attribute__((always_inline)) void write_actor(PhBall &ball, bool shown)
{
    if (!shown)
        return;
    ball.viewPosition = ball.position * 0.1f;
    const float view[3] = {ball.viewPosition.x, ball.viewPosition.y, ball.viewPosition.z};
    Phys_Host().writeActor(ball.element, view, ball.orientation.m);
}

// The zones of a ball whose centre lies in its own cell (but for round-off at a border, or a ball
// thrown far out): on each axis zone 5, and a detail telling whether the ball reaches over a face,
// with the comparisons the general classification makes there, the three axes at once. Kept for
// ClassifyInCell; false when the centre lies outside the cell. p: the centre, lane 3 the radius.
// A cell's size on x, y and z (lane 3: 0).
inline __m128 cell_size_lanes() { return lanes4(1.0f, 0.55f, 1.0f, 0.0f); }

inline __attribute__((always_inline)) bool zones_inside(const PhBall &ball, __m128i cell, __m128 p)
{
    const __m128 lo = to_floats(cell) * cell_size_lanes();
    const __m128 hi = lo + cell_size_lanes();
    const __m128 r = _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3));
    if (!within3(p, lo, hi))
        return false;
    const uint32_t low = bits3(greater(lo, p - r));   // detail 4
    const uint32_t high = bits3(greater(p + r, hi));  // detail 6
    ball.zoneFound = PhZoneCode::InCell(low, high);
    store4(ball.zoneAt, p);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(ball.zoneCell), cell);
    return true;
}

// UpdateCell: the new cell, in lanes 0-2, for the position in p (lane 3: 0, and so the cell's).
inline __attribute__((always_inline)) __m128i update_cell(PhBall &ball, __m128 p)
{
    _mm_storel_epi64(reinterpret_cast<__m128i *>(&ball.prevCellX), _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&ball.cellX)));
    ball.prevCellZ = ball.cellZ;
    // A ball thrown far out (or to no number) keeps a cell that the step's neighbour arithmetic
    // (one or two cells either way, offsets to pieces) cannot overflow: CellOf held within the
    // bound, without its wider saturation first (a NaN goes to the low bound, as the saturation
    // gave). The three axes at once; x and z divided by 1 stay as they are.
    const __m128 q = p / lanes4(1.0f, 0.55f, 1.0f, 1.0f);
    // Within the bound either way: |q| below it (a NaN is not).
    const __m128 lim = splat(1073741824.0f);
    const __m128 inside = less(abs_lanes(q), lim);
    // Truncated, one less for a negative value (the mask of -1 added).
    __m128i cell = _mm_add_epi32(_mm_cvttps_epi32(q), as_ints(less(p, zero_lanes())));
    if (__builtin_expect(!all4(inside), 0)) {
        const __m128i bound = _mm_set1_epi32(k_cell_bound), up = as_ints(greater(q, zero_lanes()));
        const __m128i far = pick(up, bound, _mm_sub_epi32(_mm_setzero_si128(), bound));
        cell = pick(as_ints(inside), cell, far);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i *>(&ball.cellX), cell);
    ball.cellZ = int_x(_mm_srli_si128(cell, 8));
    ball.centre = ball.position;
    // A ball is in no query list: its box is only written (SetBox without its notice).
    const __m128 h = ball_lanes(ball.halfSize);
    const __m128 lo = p - h, hi = p + h;
    set_lanes(ball.boxLow, lo);
    set_lanes(ball.boxHigh, hi);
    store4(ball.box, _mm_unpacklo_ps(lo, hi));
    _mm_storel_pi(reinterpret_cast<__m64 *>(ball.box + 4), _mm_unpackhi_ps(lo, hi));
    return cell;  // lane 3: 0, as p's
}

// The end of a ball's step: its actor, cell, box and zones for its place, whose lanes are in p
// (lane 3: 0). What ClassifyInCell gives: its kept answer is the one found again for the same place.
inline __attribute__((always_inline)) void sync_in_cell(PhBall &ball, __m128 p, bool shown)
{
    write_actor(ball, shown);
    const __m128i cell = update_cell(ball, p);
    // p with the radius in lane 3 (p's is +0, no bits).
    const __m128 r = _mm_set_ss(ball.radius);
    const __m128 pr = or_lanes(p, _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 1, 1, 1)));
    ball.zone = zones_inside(ball, cell, pr) ? ball.zoneFound : ball.ClassifyInCellAnew(nullptr);
}

}  // namespace phys_detail

#endif
