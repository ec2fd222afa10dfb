// The SSE lanes of the physics' vectors: a vector's x, y and z as lanes 0-2 of a __m128, and the few
// tests made on three lanes at once. Each lane makes the float operation the vector arithmetic
// makes, so a sum or a test taken here comes out as the one taken axis by axis.
#ifndef TERROW_PHYS_PHLANES_H
#define TERROW_PHYS_PHLANES_H

#include <emmintrin.h>

#include "terrow/phys/phmath.h"

namespace phys_detail {

// v's components in lanes 0-2 (lane 3: 0).
inline __m128 lanes_of(const FV3 &v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }

// A vector of a ball's record followed by another field, as lanes 0-2 (lane 3: 0): one load of the
// four floats from its x, the fourth (the next field's first bytes) cleared.
inline __m128 ball_lanes(const FV3 &v)
{
    return _mm_and_ps(_mm_loadu_ps(&v.x), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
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

// Whether lanes 0-2 of a comparison's mask are all set (lane 3 is not looked at).
inline bool all3(__m128 mask) { return (_mm_movemask_ps(mask) & 7) == 7; }

// Whether lo <= p <= hi on lanes 0-2: a NaN is in no box, as the comparisons one by one say.
inline bool within3(__m128 p, __m128 lo, __m128 hi) { return all3(_mm_and_ps(_mm_cmple_ps(lo, p), _mm_cmple_ps(p, hi))); }

// Whether a and b are equal on lanes 0-2 (a NaN equals nothing).
inline bool same3(__m128 a, __m128 b) { return all3(_mm_cmpeq_ps(a, b)); }

}  // namespace phys_detail

#endif
