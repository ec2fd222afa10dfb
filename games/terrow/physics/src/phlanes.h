// The SSE lanes of the physics' vectors: a vector's x, y and z as lanes 0-2 of a __m128, and the few
// tests made on three lanes at once. Each lane makes the float operation the vector arithmetic
// makes, so a sum or a test taken here comes out as the one taken axis by axis.
#ifndef TERROW_PHYS_PHLANES_H
#define TERROW_PHYS_PHLANES_H

#include <stdint.h>
#include <emmintrin.h>

#include "terrow/phys/phmath.h"

namespace phys_detail {

// Sums, differences, products and quotients of lanes are written with + - * / on __m128: the
// compiler's vector arithmetic, one SSE operation a lane each, which is how _mm_add_ps and the rest
// are defined (and, with contraction off, never fused). The rest, by name:
// four lanes set, one value in all four, four floats loaded or stored (no alignment asked), zeros.
inline __m128 lanes4(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
inline __m128 splat(float v) { return _mm_set1_ps(v); }
inline __m128 load4(const float *p) { return _mm_loadu_ps(p); }
inline void store4(float *p, __m128 a) { _mm_storeu_ps(p, a); }
inline __m128 zero_lanes() { return _mm_setzero_ps(); }
// Lane 0 as a float.
inline float lane_x(__m128 a) { return _mm_cvtss_f32(a); }
// Four integer lanes set.
inline __m128i ints4(int32_t x, int32_t y, int32_t z, int32_t w) { return _mm_setr_epi32(x, y, z, w); }

// The same bits seen as integer lanes or as float lanes; integer lanes turned to floats; lane 0 of
// integer lanes.
inline __m128i as_ints(__m128 a) { return _mm_castps_si128(a); }
inline __m128 as_floats(__m128i a) { return _mm_castsi128_ps(a); }
inline __m128 to_floats(__m128i a) { return _mm_cvtepi32_ps(a); }
inline int32_t int_x(__m128i a) { return _mm_cvtsi128_si32(a); }

// Lane by lane the smaller and the larger, as minss and maxss: b where either is a NaN.
inline __m128 min_lanes(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
inline __m128 max_lanes(__m128 a, __m128 b) { return _mm_max_ps(a, b); }

// Comparisons' masks, lane by lane (a NaN compares false).
inline __m128 greater(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
inline __m128 at_least(__m128 a, __m128 b) { return _mm_cmpge_ps(a, b); }
inline __m128 less(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
inline __m128 at_most(__m128 a, __m128 b) { return _mm_cmple_ps(a, b); }
inline __m128 equal(__m128 a, __m128 b) { return _mm_cmpeq_ps(a, b); }

// The bits of masks (or lanes) combined: both, either, and b where mask is not set.
inline __m128 and_lanes(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
inline __m128 or_lanes(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
inline __m128 andnot_lanes(__m128 mask, __m128 b) { return _mm_andnot_ps(mask, b); }

// Masks of chosen lanes: x, y and z; x and z; the fourth.
inline __m128 lane_mask(int x, int y, int z, int w) { return _mm_castsi128_ps(_mm_setr_epi32(x, y, z, w)); }
inline __m128 xyz_lanes() { return lane_mask(-1, -1, -1, 0); }
inline __m128 xz_lanes() { return lane_mask(-1, 0, -1, 0); }
inline __m128 w_lane() { return lane_mask(0, 0, 0, -1); }

// v's components in lanes 0-2 (lane 3: 0).
inline __m128 lanes_of(const FV3 &v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

// A vector of a ball's record followed by another field, as lanes 0-2 (lane 3: 0): one load of the
// four floats from its x, the fourth (the next field's first bytes) cleared.
inline __m128 ball_lanes(const FV3 &v)
{
    return _mm_and_ps(_mm_loadu_ps(&v.x), xyz_lanes());
}

// Lanes 0-2 of a written to v (its validity set).
inline void set_lanes(FV3 &v, __m128 a)
{
    _mm_storel_pi(reinterpret_cast<__m64 *>(&v.x), a);
    _mm_store_ss(&v.z, _mm_movehl_ps(a, a));
    v.state = PH_VALID;
}

// The lanes turned for a cross product: (y, z, x) and (z, x, y).
inline __m128 yzx(__m128 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1)); }
inline __m128 zxy(__m128 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2)); }

// Each lane's magnitude (the sign bit cleared).
inline __m128 abs_lanes(__m128 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }

// Lane by lane a where the mask is set, else b.
inline __m128 pick(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline __m128i pick(__m128i mask, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

// Lanes 1 and 2 as floats (lane 0 is _mm_cvtss_f32).
inline float lane_y(__m128 a) { return _mm_cvtss_f32(_mm_shuffle_ps(a, a, 1)); }
inline float lane_z(__m128 a) { return _mm_cvtss_f32(_mm_movehl_ps(a, a)); }

// (x + y) + z in floats, the order the vector arithmetic sums in.
inline float sum3(__m128 a) { return (_mm_cvtss_f32(a) + lane_y(a)) + lane_z(a); }

// A comparison's mask as bits, lane 0 the low one: lanes 0-2, or all four.
inline uint32_t bits3(__m128 mask) { return uint32_t(_mm_movemask_ps(mask)) & 7; }
inline int bits4(__m128 mask) { return _mm_movemask_ps(mask); }

// Whether lanes 0-2 of a comparison's mask are all set (lane 3 is not looked at); all four; any.
inline bool all3(__m128 mask) { return bits3(mask) == 7; }
inline bool all4(__m128 mask) { return _mm_movemask_ps(mask) == 15; }
inline bool any_lane(__m128 mask) { return _mm_movemask_ps(mask) != 0; }

// The lanes where lo <= p <= hi: a NaN is in no box, as the comparisons one by one say.
inline __m128 between(__m128 lo, __m128 p, __m128 hi) { return _mm_and_ps(_mm_cmple_ps(lo, p), _mm_cmple_ps(p, hi)); }

// Whether lo <= p <= hi on lanes 0-2.
inline bool within3(__m128 p, __m128 lo, __m128 hi) { return all3(between(lo, p, hi)); }

// Whether a and b are equal on lanes 0-2 (a NaN equals nothing).
inline bool same3(__m128 a, __m128 b) { return all3(_mm_cmpeq_ps(a, b)); }

// Bit k set where byte k of the sixteen from p is 0.
inline uint32_t zero_bytes(const uint8_t *p)
{
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), _mm_setzero_si128())));
}

// Four 32-bit integers from p (no alignment asked).
inline __m128i load_ints(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }

// Whether two sets of integer lanes are equal: all four, or lanes 0-2.
inline bool same_ints(__m128i a, __m128i b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xffff; }
inline bool same_ints3(__m128i a, __m128i b) { return (_mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) & 0xfff) == 0xfff; }

}  // namespace phys_detail

#endif
