// What the wide writers share (AVX2, and AVX-512 where the processor has it): helpers that work on
// eight lanes and a triangle's rows eight at a time. Every operation is exact and none is a fused
// multiply-add, so a writer built for a wider processor gives the same values to the bit.
#ifndef SOFTREND_SR_WIDE_H
#define SOFTREND_SR_WIDE_H

#include "sr_lanes.h"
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
    const __m256 abs = _mm256_andnot_ps(all8f(-0.0f), t);
    const __m256i ok = as_ints(_mm256_cmp_ps(abs, all8f(1.0e9f), _CMP_LT_OS));
    const __m256i i = trunc8(_mm256_round_ps(t, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    return i & ok & mask;
}

// Eight signed 32-bit lanes known to fit 16 bits, as 16-bit lanes.
SR_AVX2 inline __m128i narrow16(__m256i v)
{
    return pack16(low_half(v), high_half(v));
}

SR_AVX2 inline __m256i ramp8(uint32_t d)
{
    return mul32(all8((int)d), count8());
}

// depth_at() of eight pixels: kf holds each lane's pixel count from the row's first pixel.
SR_AVX2 SR_INLINE __m256 depths8(__m256 z0, __m256 kf, __m256 vdz)
{
    return z0 + kf * vdz;
}

// 8-bit channels (16-bit lanes) modulated by `m` (already plus one) when asked, packed for the buffer.
template <ColourType C, bool Modulate>
SR_AVX2 inline __m128i shade_pack8(__m128i cr, __m128i cg, __m128i cb, __m128i mr, __m128i mg, __m128i mb)
{
    if constexpr (Modulate) {
        // A product of 8 bits by at most 256 fits 16 bits, so the shift by 8 and the packing
        // shifts fold into one shift and a mask per channel.
        const __m128i pr = mul16(cr, mr), pg = mul16(cg, mg), pb = mul16(cb, mb);
        if constexpr (C == ColourType::RGB_565)
            return (pr & all16((short)0xf800)) | (shr16(pg, 5) & all16(0x07e0)) | shr16(pb, 11);
        else
            return (shr16(pr, 1) & all16(0x7c00)) | (shr16(pg, 6) & all16(0x03e0)) | shr16(pb, 11);
    }
    if constexpr (C == ColourType::RGB_565)
        return shl16(shr16(cr, 3), 11) | shl16(shr16(cg, 2), 5) | shr16(cb, 3);
    else
        return shl16(shr16(cr, 3), 10) | shl16(shr16(cg, 3), 5) | shr16(cb, 3);
}

// v0 + dx * fx + dy * fy lane by lane, in row_values()' order.
SR_AVX2 SR_INLINE __m256 plane8(__m256 fx, __m256 fy, float v0, float dx, float dy)
{
    return all8f(v0) + all8f(dx) * fx + all8f(dy) * fy;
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
    const __m256 half = all8f(0.5f), zero = _mm256_setzero_ps(), limit = all8f((float)r.w);
    const __m256i lanes = count8();
    const __m256 lx0 = all8f(r.lng.x0), ly0 = all8f(r.lng.y0), lsl = all8f(r.lng.slope), ux0 = all8f(r.upper.x0),
                 uy0 = all8f(r.upper.y0), usl = all8f(r.upper.slope), wx0 = all8f(r.lower.x0), wy0 = all8f(r.lower.y0),
                 wsl = all8f(r.lower.slope), vy1 = all8f(r.y1), vx0 = all8f(r.x0), vy0 = all8f(r.y0);
    int32_t *const e0 = o.e0, *const e1 = o.e1, *const cr = o.cr, *const cg = o.cg, *const cb = o.cb;
    float *const vz = o.vz, *const vq = o.vq, *const vu = o.vu, *const vv = o.vv;
    const __m256 yc = float8(add32(all8(jb), lanes)) + half;
    const __m256 xs = lx0 + (yc - ly0) * lsl;
    const __m256 xu = ux0 + (yc - uy0) * usl, xw = wx0 + (yc - wy0) * wsl;
    // The upper edge above the middle vertex (or where there is no lower one), else the lower.
    __m256 upper_rows = r.has_upper ? less(yc, vy1) : zero;
    if (!r.has_lower)
        upper_rows = as_floats(all8(-1));
    const __m256 xo = blend(upper_rows, xu, xw);
    const __m256 xl = r.long_left ? xs : xo, xr = r.long_left ? xo : xs;
    const __m256i i0v = trunc8(minf(maxf(ceil8(xl - half), zero), limit)),
                  i1v = trunc8(minf(maxf(ceil8(xr - half), zero), limit));
    store256a(e0, i0v);
    store256a(e1, i1v);
    const __m256 fx = float8(i0v) + half - vx0, fy = yc - vy0;
    store256a(vz, plane8(fx, fy, r.z0, r.dzdx, r.dzdy));
    if (textured) {
        store256a(vq, plane8(fx, fy, r.tv0[0], r.tdx[0], r.tdy[0]));
        store256a(vu, plane8(fx, fy, r.tv0[1], r.tdx[1], r.tdy[1]));
        store256a(vv, plane8(fx, fy, r.tv0[2], r.tdx[2], r.tdy[2]));
    }
    if (smooth) {
        const __m256 scale = all8f(65536.0f);
        store256a(cr, trunc8(plane8(fx, fy, r.rgb0[0], r.drdx[0], r.drdy[0]) * scale));
        store256a(cg, trunc8(plane8(fx, fy, r.rgb0[1], r.drdx[1], r.drdy[1]) * scale));
        store256a(cb, trunc8(plane8(fx, fy, r.rgb0[2], r.drdx[2], r.drdy[2]) * scale));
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
