// The lane arithmetic of the wide writers, by name: float lanes take the built-in operators (+, -,
// * and / on __m128 and __m256 are what GCC's intrinsics are written as, and the build's
// -ffp-contract=off keeps a * b + c two roundings either way), integer lanes the
// helpers below, which say the lanes' width (32 or 16 bits) that the integer types leave out. Each
// is the instructions it wraps, inlined, so a writer reads as its arithmetic and compiles as before.
#ifndef SOFTREND_SR_LANES_H
#define SOFTREND_SR_LANES_H

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

#define SR_LANE __attribute__((always_inline)) inline

namespace sr {

// Four float lanes, four 32-bit and eight 16-bit integer lanes (SSE2).
SR_LANE __m128 all4f(float v) { return _mm_set1_ps(v); }
SR_LANE __m128i all4(int32_t v) { return _mm_set1_epi32(v); }
SR_LANE __m128i all16(int v) { return _mm_set1_epi16((short)v); }

SR_LANE __m128i add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
SR_LANE __m128i sub32(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
SR_LANE __m128i shr32(__m128i a, int n) { return _mm_srli_epi32(a, n); }
SR_LANE __m128i sar32(__m128i a, int n) { return _mm_srai_epi32(a, n); }
SR_LANE __m128i shl32(__m128i a, int n) { return _mm_slli_epi32(a, n); }
SR_LANE __m128i gt32(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
SR_LANE __m128i trunc4(__m128 v) { return _mm_cvttps_epi32(v); }
SR_LANE __m128 float4(__m128i v) { return _mm_cvtepi32_ps(v); }

// Float comparisons as masks, and a mask's bits as integers.
SR_LANE __m128 less(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
SR_LANE __m128 greater(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
SR_LANE __m128i as_ints(__m128 v) { return _mm_castps_si128(v); }

SR_LANE __m128i add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
SR_LANE __m128i mul16(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
SR_LANE __m128i shr16(__m128i a, int n) { return _mm_srli_epi16(a, n); }
SR_LANE __m128i shl16(__m128i a, int n) { return _mm_slli_epi16(a, n); }
SR_LANE __m128i gt16(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
SR_LANE __m128i min16(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
SR_LANE __m128i max16(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }

// Bits of a where the mask is clear (andnot reads the other way round).
SR_LANE __m128i clear(__m128i a, __m128i mask) { return _mm_andnot_si128(mask, a); }
// Lane by lane a where the mask is set, else b.
SR_LANE __m128i pick(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
SR_LANE __m128 pick(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Eight 32-bit lanes known to fit 16 bits, as 16-bit lanes (signed saturation; two halves).
SR_LANE __m128i pack16(__m128i lo, __m128i hi) { return _mm_packs_epi32(lo, hi); }

// A byte of every lane's mask as bits.
SR_LANE int bits(__m128i mask) { return _mm_movemask_epi8(mask); }

SR_LANE __m128i load128(const void *p) { return _mm_loadu_si128((const __m128i *)p); }
SR_LANE void store128(void *p, __m128i v) { _mm_storeu_si128((__m128i *)p, v); }
// The same at 16-byte aligned places (the writers' own lane arrays).
SR_LANE __m128i load128a(const void *p) { return _mm_load_si128((const __m128i *)p); }
SR_LANE void store128a(void *p, __m128i v) { _mm_store_si128((__m128i *)p, v); }

} // namespace sr
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define SR_LANE8 __attribute__((target("avx2"), always_inline)) inline

namespace sr {

// Eight float and eight 32-bit integer lanes (AVX2), and sixteen 16-bit ones.
SR_LANE8 __m256 all8f(float v) { return _mm256_set1_ps(v); }
SR_LANE8 __m256i all8(int32_t v) { return _mm256_set1_epi32(v); }
SR_LANE8 __m256i all16x16(int v) { return _mm256_set1_epi16((short)v); }
SR_LANE8 __m256i zero8() { return _mm256_setzero_si256(); }
// Lanes numbered 0..7.
SR_LANE8 __m256i count8() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
SR_LANE8 __m256 count8f() { return _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7); }

// Float comparisons (quiet: a NaN compares false) as masks, and a mask or a float's bits as integers.
SR_LANE8 __m256 less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
SR_LANE8 __m256 greater(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
SR_LANE8 __m256i as_ints(__m256 v) { return _mm256_castps_si256(v); }
SR_LANE8 __m256 as_floats(__m256i v) { return _mm256_castsi256_ps(v); }
SR_LANE8 __m256 minf(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
SR_LANE8 __m256 maxf(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
// Rounded up, as a whole float.
SR_LANE8 __m256 ceil8(__m256 v) { return _mm256_round_ps(v, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC); }
// Each lane's magnitude (the sign bit cleared).
SR_LANE8 __m256 magnitude(__m256 v) { return _mm256_and_ps(v, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff))); }

SR_LANE8 __m256i add32(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
SR_LANE8 __m256i sub32(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
SR_LANE8 __m256i mul32(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
SR_LANE8 __m256i shr32(__m256i a, int n) { return _mm256_srli_epi32(a, n); }
SR_LANE8 __m256i sar32(__m256i a, int n) { return _mm256_srai_epi32(a, n); }
SR_LANE8 __m256i shl32(__m256i a, int n) { return _mm256_slli_epi32(a, n); }
SR_LANE8 __m256i min32(__m256i a, __m256i b) { return _mm256_min_epi32(a, b); }
SR_LANE8 __m256i max32(__m256i a, __m256i b) { return _mm256_max_epi32(a, b); }
SR_LANE8 __m256i maxu32(__m256i a, __m256i b) { return _mm256_max_epu32(a, b); }
SR_LANE8 __m256i gt32(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
SR_LANE8 __m256i eq32(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
SR_LANE8 __m256i trunc8(__m256 v) { return _mm256_cvttps_epi32(v); }
SR_LANE8 __m256 float8(__m256i v) { return _mm256_cvtepi32_ps(v); }

SR_LANE8 __m256i add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
SR_LANE8 __m256i mul16(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
SR_LANE8 __m256i shr16(__m256i a, int n) { return _mm256_srli_epi16(a, n); }
SR_LANE8 __m256i shl16(__m256i a, int n) { return _mm256_slli_epi16(a, n); }
SR_LANE8 __m256i gt16(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
SR_LANE8 __m256i min16(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
SR_LANE8 __m256i max16(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
// The high half of each 16-bit product, unsigned.
SR_LANE8 __m128i mulhi16(__m128i a, __m128i b) { return _mm_mulhi_epu16(a, b); }
SR_LANE8 __m256i mulhi16(__m256i a, __m256i b) { return _mm256_mulhi_epu16(a, b); }

SR_LANE8 __m256i clear(__m256i a, __m256i mask) { return _mm256_andnot_si256(mask, a); }
// pick() in one instruction, byte by byte of the mask (a lane's mask is all ones or all zeros).
SR_LANE8 __m128i blend(__m128i mask, __m128i a, __m128i b) { return _mm_blendv_epi8(b, a, mask); }
SR_LANE8 __m256i blend(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }
SR_LANE8 __m256 blend(__m256 mask, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, mask); }

// Whether no lane of the mask is set; whether every lane set in `some` is set in `all`.
SR_LANE8 bool none(__m256i mask) { return _mm256_testz_si256(mask, mask); }
SR_LANE8 bool within(__m256i some, __m256i all) { return _mm256_testc_si256(all, some); }
SR_LANE8 uint32_t bits(__m256i mask) { return (uint32_t)_mm256_movemask_epi8(mask); }

// The two 128-bit halves of a register in the order 0, 2, 1, 3 of its 64-bit quarters: a pack's
// lanes back in order.
SR_LANE8 __m256i in_order(__m256i v) { return _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)); }
SR_LANE8 __m256i pack16(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
SR_LANE8 __m128i low_half(__m256i v) { return _mm256_castsi256_si128(v); }
SR_LANE8 __m128i high_half(__m256i v) { return _mm256_extracti128_si256(v, 1); }

SR_LANE8 __m256i load256(const void *p) { return _mm256_loadu_si256((const __m256i *)p); }
SR_LANE8 void store256(void *p, __m256i v) { _mm256_storeu_si256((__m256i *)p, v); }
// The same at 32-byte aligned places (the writers' own lane arrays).
SR_LANE8 __m256i load256a(const void *p) { return _mm256_load_si256((const __m256i *)p); }
SR_LANE8 void store256a(void *p, __m256i v) { _mm256_store_si256((__m256i *)p, v); }
SR_LANE8 void store256a(float *p, __m256 v) { _mm256_store_ps(p, v); }
// Eight 16-bit values widened to 32-bit lanes.
SR_LANE8 __m256i widen16(const void *p) { return _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i *)p)); }

} // namespace sr
#endif

#endif
