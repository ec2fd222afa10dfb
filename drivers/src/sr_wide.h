// What the wide writers share (AVX2, and AVX-512 where the processor has it): helpers that work on
// eight lanes and a triangle's rows eight at a time. Every operation is exact and none is a fused
// multiply-add, so a writer built for a wider processor gives the same values to the bit.
#ifndef SOFTREND_SR_WIDE_H
#define SOFTREND_SR_WIDE_H

#include "sr_rows.h"
#include "sr_texture.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define SR_HAVE_AVX2 1
#define SR_AVX2 __attribute__((target("avx2")))
// The same operations with 32 vector registers (and the AVX-512 forms of the 256-bit ones).
#define SR_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq")))
#ifndef SR_KEEP
// Makes a value opaque to the compiler, so a constant is kept (or spilled and read back) rather
// than built again inside a loop.
#define SR_KEEP(v) __asm__("" : "+x"(v))
#endif

namespace sr {

SR_AVX2 inline __m256i floor_wrap8(__m256 t, __m256i mask)
{
    const __m256 abs = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), t);
    const __m256i ok = _mm256_castps_si256(_mm256_cmp_ps(abs, _mm256_set1_ps(1.0e9f), _CMP_LT_OS));
    const __m256i i = _mm256_cvttps_epi32(_mm256_round_ps(t, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    return _mm256_and_si256(_mm256_and_si256(i, ok), mask);
}

// Eight signed 32-bit lanes known to fit 16 bits, as 16-bit lanes.
SR_AVX2 inline __m128i narrow16(__m256i v)
{
    return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

SR_AVX2 inline __m256i ramp8(uint32_t d)
{
    return _mm256_mullo_epi32(_mm256_set1_epi32((int)d), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// depth_at() of eight pixels: kf holds each lane's pixel count from the row's first pixel.
SR_AVX2 SR_INLINE __m256 depths8(__m256 z0, __m256 kf, __m256 vdz)
{
    return _mm256_add_ps(z0, _mm256_mul_ps(kf, vdz));
}

// 8-bit channels (16-bit lanes) modulated by `m` (already plus one) when asked, packed for the buffer.
template <ColourType C, bool Modulate>
SR_AVX2 inline __m128i shade_pack8(__m128i cr, __m128i cg, __m128i cb, __m128i mr, __m128i mg, __m128i mb)
{
    if constexpr (Modulate) {
        // A product of 8 bits by at most 256 fits 16 bits, so the shift by 8 and the packing
        // shifts fold into one shift and a mask per channel.
        const __m128i pr = _mm_mullo_epi16(cr, mr), pg = _mm_mullo_epi16(cg, mg), pb = _mm_mullo_epi16(cb, mb);
        if constexpr (C == ColourType::RGB_565)
            return _mm_or_si128(_mm_or_si128(_mm_and_si128(pr, _mm_set1_epi16((short)0xf800)),
                                             _mm_and_si128(_mm_srli_epi16(pg, 5), _mm_set1_epi16(0x07e0))),
                                _mm_srli_epi16(pb, 11));
        else
            return _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(pr, 1), _mm_set1_epi16(0x7c00)),
                                             _mm_and_si128(_mm_srli_epi16(pg, 6), _mm_set1_epi16(0x03e0))),
                                _mm_srli_epi16(pb, 11));
    }
    if constexpr (C == ColourType::RGB_565)
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(cr, 3), 11), _mm_slli_epi16(_mm_srli_epi16(cg, 2), 5)),
                            _mm_srli_epi16(cb, 3));
    else
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(cr, 3), 10), _mm_slli_epi16(_mm_srli_epi16(cg, 3), 5)),
                            _mm_srli_epi16(cb, 3));
}

// v0 + dx * fx + dy * fy lane by lane, in row_values()' order.
SR_AVX2 SR_INLINE __m256 plane8(__m256 fx, __m256 fy, float v0, float dx, float dy)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(v0), _mm256_mul_ps(_mm256_set1_ps(dx), fx)),
                         _mm256_mul_ps(_mm256_set1_ps(dy), fy));
}

// Rows jb..jb+7 of a triangle, one lane a row: their ends (row_extent() with both ends rounded and
// clamped side by side; a NaN end clamps to 0 there too, the maximum taking its second operand) and
// their first values (the same operations as row_values(), lane by lane).
struct Rows8 {
    alignas(32) int32_t e0[8], e1[8], cr[8], cg[8], cb[8];
    alignas(32) float vz[8], vq[8], vu[8], vv[8];
};

SR_AVX2 SR_INLINE void rows8(const TriRows &r, int jb, Rows8 &o)
{
    const bool smooth = r.smooth, textured = r.textured;
    const __m256 half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps(), limit = _mm256_set1_ps((float)r.w);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 lx0 = _mm256_set1_ps(r.lng.x0), ly0 = _mm256_set1_ps(r.lng.y0), lsl = _mm256_set1_ps(r.lng.slope),
                 ux0 = _mm256_set1_ps(r.upper.x0), uy0 = _mm256_set1_ps(r.upper.y0), usl = _mm256_set1_ps(r.upper.slope),
                 wx0 = _mm256_set1_ps(r.lower.x0), wy0 = _mm256_set1_ps(r.lower.y0), wsl = _mm256_set1_ps(r.lower.slope),
                 vy1 = _mm256_set1_ps(r.y1), vx0 = _mm256_set1_ps(r.x0), vy0 = _mm256_set1_ps(r.y0);
    int32_t *const e0 = o.e0, *const e1 = o.e1, *const cr = o.cr, *const cg = o.cg, *const cb = o.cb;
    float *const vz = o.vz, *const vq = o.vq, *const vu = o.vu, *const vv = o.vv;
    const __m256 yc = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(jb), lanes)), half);
    const __m256 xs = _mm256_add_ps(lx0, _mm256_mul_ps(_mm256_sub_ps(yc, ly0), lsl));
    const __m256 xu = _mm256_add_ps(ux0, _mm256_mul_ps(_mm256_sub_ps(yc, uy0), usl)),
                 xw = _mm256_add_ps(wx0, _mm256_mul_ps(_mm256_sub_ps(yc, wy0), wsl));
    // The upper edge above the middle vertex (or where there is no lower one), else the lower.
    __m256 upper_rows = r.has_upper ? _mm256_cmp_ps(yc, vy1, _CMP_LT_OQ) : zero;
    if (!r.has_lower)
        upper_rows = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const __m256 xo = _mm256_blendv_ps(xw, xu, upper_rows);
    const __m256 xl = r.long_left ? xs : xo, xr = r.long_left ? xo : xs;
    const __m256i i0v = _mm256_cvttps_epi32(_mm256_min_ps(
                      _mm256_max_ps(_mm256_round_ps(_mm256_sub_ps(xl, half), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), zero),
                      limit)),
                  i1v = _mm256_cvttps_epi32(_mm256_min_ps(
                      _mm256_max_ps(_mm256_round_ps(_mm256_sub_ps(xr, half), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), zero),
                      limit));
    _mm256_store_si256((__m256i *)e0, i0v);
    _mm256_store_si256((__m256i *)e1, i1v);
    const __m256 fx = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(i0v), half), vx0), fy = _mm256_sub_ps(yc, vy0);
    _mm256_store_ps(vz, plane8(fx, fy, r.z0, r.dzdx, r.dzdy));
    if (textured) {
        _mm256_store_ps(vq, plane8(fx, fy, r.tv0[0], r.tdx[0], r.tdy[0]));
        _mm256_store_ps(vu, plane8(fx, fy, r.tv0[1], r.tdx[1], r.tdy[1]));
        _mm256_store_ps(vv, plane8(fx, fy, r.tv0[2], r.tdx[2], r.tdy[2]));
    }
    if (smooth) {
        const __m256 scale = _mm256_set1_ps(65536.0f);
        _mm256_store_si256((__m256i *)cr, _mm256_cvttps_epi32(_mm256_mul_ps(plane8(fx, fy, r.rgb0[0], r.drdx[0], r.drdy[0]), scale)));
        _mm256_store_si256((__m256i *)cg, _mm256_cvttps_epi32(_mm256_mul_ps(plane8(fx, fy, r.rgb0[1], r.drdx[1], r.drdy[1]), scale)));
        _mm256_store_si256((__m256i *)cb, _mm256_cvttps_epi32(_mm256_mul_ps(plane8(fx, fy, r.rgb0[2], r.drdx[2], r.drdy[2]), scale)));
    }
}

// The lean perspective pass (sr_persp16.h) built for AVX2 (in the writers that use it) and for
// AVX-512 (sr_persp16_avx512.cpp).
namespace avx2 {
template <ColourType C, TexelType T, bool Modulate, bool Blend>
SR_AVX2 uint64_t paint_tri_persp16(const TriRows &rows, const Paint &paint, const uint8_t *lowest);
}
namespace avx512 {
template <ColourType C, TexelType T, bool Modulate, bool Blend>
SR_AVX512 uint64_t paint_tri_persp16(const TriRows &rows, const Paint &paint, const uint8_t *lowest);
}

} // namespace sr

#endif

#endif
