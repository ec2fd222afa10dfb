// The one-pass writers: an opaque 565, 555 or index 8 texture whose sides are powers of two, nearest
// texel, as it is or modulated, into a 16-bit buffer, in the run writer's values. A span takes eight
// pixels at a time with AVX2 (sr_onepass_avx2.h) or SSE2, the rest one by one; with AVX2 a whole
// triangle's rows are walked in one call, the board's common case by the lean pass (sr_persp16.h).
#include "sr_onepass.h"
#include "sr_lanes.h"
#include "sr_onepass_avx2.h"
#include "sr_pixels.h"
#include "sr_texture.h"
#include "sr_wide.h"
#include "sr_writers.h"
// The lean pass built for AVX2 here, where it is used (sr_persp16_avx512.cpp builds it for AVX-512).
#define SR_PERSP16_TARGET SR_AVX2
#define SR_PERSP16_NS avx2
#define SR_PERSP16_MASKS 0
#include "sr_persp16.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sr {

namespace {

#if defined(__SSE2__)
// Eight pixels of the one-pass writer at a time. Every value is the one the pixel-by-pixel loop
// below reaches, to the bit: depths (depth_at()), texel positions, colours and the modulation are
// the same operations lane by lane.
struct Eight {
    __m128i lo, hi; // 32-bit lanes 0..3 and 4..7
};

inline __m128i lanes16(const Eight &e)
{
    return pack16(e.lo, e.hi); // values known to fit
}

// texel_floor() lane by lane, then wrapped by the mask.
inline __m128i floor_wrap(__m128 t, __m128i mask)
{
    const __m128 abs = _mm_andnot_ps(all4f(-0.0f), t);
    const __m128i ok = as_ints(less(abs, all4f(1.0e9f)));
    __m128i i = trunc4(t);
    i = add32(i, as_ints(greater(float4(i), t)));
    return i & ok & mask;
}

// clamp255() of eight 16.16 values, as 16-bit lanes.
inline __m128i clamp16(__m128i lo, __m128i hi)
{
    __m128i v = pack16(sar32(lo, 16), sar32(hi, 16));
    return min16(max16(v, _mm_setzero_si128()), all16(255));
}

// Lane K of `tw` takes the 16-bit texel numbered by lane K of `n`.
template <int K>
inline __m128i gather16(__m128i tw, __m128i n, const uint8_t *tpix)
{
    uint16_t v;
    std::memcpy(&v, tpix + (std::ptrdiff_t)_mm_extract_epi16(n, K) * 2, 2);
    return _mm_insert_epi16(tw, v, K);
}

template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Affine>
int paint_fast8(const SpanIn &s, const Paint &p, int32_t *rgbr, uint32_t &fur, uint32_t &fvr, uint32_t dfu,
                uint32_t dfv)
{
    const Texture &t = p.texture;
    const uint8_t *tpix = t.pixels;
    const std::ptrdiff_t trow = t.row_bytes;
    const uint32_t *palette = t.palette;
    const __m128i mu = all4(t.width - 1), mv = all4(t.height - 1);
    constexpr bool copy = !Modulate && ((T == TexelType::RGB_565 && C == ColourType::RGB_565) ||
                                        (T == TexelType::RGB_555 && C == ColourType::RGB_555));
    uint8_t *const crow = s.crow, *const drow = s.drow;
    const int i0 = s.i0, i1 = s.i1, room = s.room;
    const __m128 k0 = _mm_setr_ps(0, 1, 2, 3), k4 = _mm_setr_ps(4, 5, 6, 7), vz0 = all4f(s.z), vdz = all4f(s.dz),
                 scale = all4f(65536.0f);
    auto ramp_of = [](uint32_t d) { return _mm_setr_epi32(0, (int)d, (int)(2 * d), (int)(3 * d)); };
    // Smooth colour, 16.16, wrapping like the loop's additions.
    const bool smooth = s.smooth;
    __m128i sr4 = ramp_of((uint32_t)s.drgb[0]), sg4 = ramp_of((uint32_t)s.drgb[1]), sb4 = ramp_of((uint32_t)s.drgb[2]);
    const __m128i dr4 = all4((int)(4u * (uint32_t)s.drgb[0])), dg4 = all4((int)(4u * (uint32_t)s.drgb[1])),
                  db4 = all4((int)(4u * (uint32_t)s.drgb[2]));
    uint32_t r = (uint32_t)rgbr[0], g = (uint32_t)rgbr[1], b = (uint32_t)rgbr[2];
    __m128i fr = all16((short)(((s.flat >> 16) & 0xff) + 1)), fg = all16((short)(((s.flat >> 8) & 0xff) + 1)),
            fb = all16((short)((s.flat & 0xff) + 1));
    uint32_t fu = fur, fv = fvr;
    const __m128i du4 = ramp_of(dfu), dv4 = ramp_of(dfv), du4s = all4((int)(4u * dfu)), dv4s = all4((int)(4u * dfv));
    const __m128 q = all4f(s.q), dq = all4f(s.dq), uq = all4f(s.uq), duq = all4f(s.duq), vq = all4f(s.vq),
                 dvq = all4f(s.dvq);
    const __m128i one16 = all16(1);
    int ws = 0;
    while ((1 << ws) < t.width)
        ++ws;
    const bool packed = trow == (std::ptrdiff_t)t.width * bytes_of(T) && (int64_t)t.width * t.height <= 65536;
    const __m128i wshift = _mm_cvtsi32_si128(ws);
    // 8-bit channels (16-bit lanes) modulated as asked and packed for the buffer.
    auto shade_pack = [&](__m128i cr, __m128i cg, __m128i cb, __m128i sr_lo, __m128i sg_lo, __m128i sb_lo) {
        if constexpr (Modulate) {
            __m128i mr = fr, mg = fg, mb = fb;
            if (smooth) {
                mr = add16(clamp16(sr_lo, add32(sr_lo, dr4)), one16);
                mg = add16(clamp16(sg_lo, add32(sg_lo, dg4)), one16);
                mb = add16(clamp16(sb_lo, add32(sb_lo, db4)), one16);
            }
            cr = shr16(mul16(cr, mr), 8);
            cg = shr16(mul16(cg, mg), 8);
            cb = shr16(mul16(cb, mb), 8);
        }
        if constexpr (C == ColourType::RGB_565)
            return shl16(shr16(cr, 3), 11) | shl16(shr16(cg, 2), 5) | shr16(cb, 3);
        else
            return shl16(shr16(cr, 3), 10) | shl16(shr16(cg, 3), 5) | shr16(cb, 3);
    };
    int i = i0;
    // The last pixels of a row go through the same code on a copy, so nothing past the row is touched.
    alignas(16) uint8_t ctail[16] = {}, dtail[32] = {};
    constexpr int dbytes = D == DepthType::D32 ? 4 : 2;
    const __m128i lane16 = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), lane_lo = _mm_setr_epi32(0, 1, 2, 3),
                  lane_hi = _mm_setr_epi32(4, 5, 6, 7);
    for (; i < i1; i += 8) {
        const int n = std::min(8, i1 - i);
        uint8_t *cp8 = crow + (std::ptrdiff_t)i * 2, *dp8 = drow;
        if constexpr (D != DepthType::None)
            dp8 = drow + (std::ptrdiff_t)i * dbytes;
        // The last pixels of a row work on a copy unless the row goes on past them: then the
        // pixels after the span are read and written back as they are.
        const bool copied = n < 8 && i + 8 > room;
        if (copied) {
            std::memcpy(ctail, cp8, (size_t)n * 2);
            cp8 = ctail;
            if constexpr (D != DepthType::None) {
                std::memcpy(dtail, dp8, (size_t)n * dbytes);
                dp8 = dtail;
            }
        }
        // Depths: depth_at() lane by lane.
        const __m128 kb = all4f((float)(i - i0));
        const __m128 za = vz0 + (kb + k0) * vdz, zb = vz0 + (kb + k4) * vdz;
        __m128i pass16 = gt16(all16((short)n), lane16);
        __m128i pass_lo = gt32(all4(n), lane_lo), pass_hi = gt32(all4(n), lane_hi);
        __m128i nd16 = pass16;
        __m128i nd_lo = pass16, nd_hi = pass16;
        if constexpr (D != DepthType::None) {
            const __m128i zi_lo = trunc4(za * scale), zi_hi = trunc4(zb * scale);
            if constexpr (D == DepthType::D16) {
                // Upper halves, signed (top bit not yet flipped), against the stored ones flipped.
                const __m128i hs = pack16(sar32(zi_lo, 16), sar32(zi_hi, 16));
                const __m128i old = load128(dp8);
                const __m128i flip = all16((short)0x8000);
                pass16 = clear(pass16, gt16(hs, old ^ flip));
                nd16 = hs ^ flip;
            } else {
                const __m128i flip = all4((int)0x80000000u);
                const __m128i ol = load128(dp8), oh = load128(dp8 + 16);
                pass_lo = clear(pass_lo, gt32(zi_lo, ol ^ flip));
                pass_hi = clear(pass_hi, gt32(zi_hi, oh ^ flip));
                pass16 = pack16(pass_lo, pass_hi);
                nd_lo = zi_lo ^ flip;
                nd_hi = zi_hi ^ flip;
            }
        }
        // Texel positions (computed for all eight; only passing pixels are written).
        __m128i iu_lo, iu_hi, iv_lo, iv_hi;
        if constexpr (Affine) {
            const __m128i u0 = add32(all4((int)fu), du4), v0 = add32(all4((int)fv), dv4);
            iu_lo = shr32(u0, 16) & mu;
            iv_lo = shr32(v0, 16) & mv;
            iu_hi = shr32(add32(u0, du4s), 16) & mu;
            iv_hi = shr32(add32(v0, dv4s), 16) & mv;
            fu += 8u * dfu;
            fv += 8u * dfv;
        } else {
            const __m128 base = all4f((float)(i - i0));
            const __m128 ka = base + k0, kb = base + k4;
            const __m128 wa = all4f(1.0f) / (q + ka * dq);
            const __m128 wb = all4f(1.0f) / (q + kb * dq);
            iu_lo = floor_wrap((uq + ka * duq) * wa, mu);
            iu_hi = floor_wrap((uq + kb * duq) * wb, mu);
            iv_lo = floor_wrap((vq + ka * dvq) * wa, mv);
            iv_hi = floor_wrap((vq + kb * dvq) * wb, mv);
        }
        __m128i sr_lo = add32(all4((int)r), sr4), sg_lo = add32(all4((int)g), sg4), sb_lo = add32(all4((int)b), sb4);
        r += 8u * (uint32_t)s.drgb[0];
        g += 8u * (uint32_t)s.drgb[1];
        b += 8u * (uint32_t)s.drgb[2];
        const int pm = bits(pass16);
        if (pm == 0)
            continue;
        // Texel addresses: in a packed texture of at most 65,536 texels the texel number fits a
        // 16-bit lane; otherwise byte offsets are worked out lane by lane.
        __m128i colour, tw = _mm_setzero_si128();
        alignas(16) uint32_t c[8];
        if (packed) {
            // The signed pack takes -32,768..32,767: numbers are moved down into it and back.
            const __m128i h = all4(32768);
            const __m128i n =
                pack16(sub32(_mm_sll_epi32(iv_lo, wshift) | iu_lo, h), sub32(_mm_sll_epi32(iv_hi, wshift) | iu_hi, h)) ^
                all16((short)0x8000);
            if constexpr (T == TexelType::Index8) {
                c[0] = palette[tpix[_mm_extract_epi16(n, 0)]];
                c[1] = palette[tpix[_mm_extract_epi16(n, 1)]];
                c[2] = palette[tpix[_mm_extract_epi16(n, 2)]];
                c[3] = palette[tpix[_mm_extract_epi16(n, 3)]];
                c[4] = palette[tpix[_mm_extract_epi16(n, 4)]];
                c[5] = palette[tpix[_mm_extract_epi16(n, 5)]];
                c[6] = palette[tpix[_mm_extract_epi16(n, 6)]];
                c[7] = palette[tpix[_mm_extract_epi16(n, 7)]];
            } else {
                tw = gather16<0>(tw, n, tpix);
                tw = gather16<1>(tw, n, tpix);
                tw = gather16<2>(tw, n, tpix);
                tw = gather16<3>(tw, n, tpix);
                tw = gather16<4>(tw, n, tpix);
                tw = gather16<5>(tw, n, tpix);
                tw = gather16<6>(tw, n, tpix);
                tw = gather16<7>(tw, n, tpix);
            }
        } else {
            alignas(16) int32_t iu[8], iv[8];
            store128a(iu, iu_lo);
            store128a(iu + 4, iu_hi);
            store128a(iv, iv_lo);
            store128a(iv + 4, iv_hi);
            alignas(16) uint16_t w[8];
            for (int k = 0; k < 8; ++k) {
                const uint8_t *tp = tpix + (std::ptrdiff_t)iv[k] * trow + (std::ptrdiff_t)iu[k] * bytes_of(T);
                if constexpr (T == TexelType::Index8)
                    c[k] = palette[*tp];
                else
                    std::memcpy(&w[k], tp, 2);
            }
            if constexpr (T != TexelType::Index8)
                tw = load128a(w);
        }
        if constexpr (T == TexelType::Index8) {
            const __m128i lo = load128a(c), hi = load128a(c + 4);
            const __m128i ff = all4(0xff);
            Eight er{shr32(lo, 16) & ff, shr32(hi, 16) & ff};
            Eight eg{shr32(lo, 8) & ff, shr32(hi, 8) & ff};
            Eight eb{lo & ff, hi & ff};
            colour = shade_pack(lanes16(er), lanes16(eg), lanes16(eb), sr_lo, sg_lo, sb_lo);
        } else {
            if constexpr (copy) {
                colour = tw;
            } else {
                const __m128i m5 = all16(31);
                __m128i r5, g8, b5 = tw & m5;
                if constexpr (T == TexelType::RGB_565) {
                    r5 = shr16(tw, 11);
                    const __m128i g6 = shr16(tw, 5) & all16(63);
                    g8 = shl16(g6, 2) | shr16(g6, 4);
                } else {
                    r5 = shr16(tw, 10) & m5;
                    const __m128i g5 = shr16(tw, 5) & m5;
                    g8 = shl16(g5, 3) | shr16(g5, 2);
                }
                colour = shade_pack(shl16(r5, 3) | shr16(r5, 2), g8, shl16(b5, 3) | shr16(b5, 2), sr_lo, sg_lo, sb_lo);
            }
        }
        // Only the passing pixels change.
        __m128i *cp = (__m128i *)cp8;
        if (pm == 0xffff) {
            // A group that passes whole is stored as it is.
            store128(cp, colour);
            if constexpr (D == DepthType::D16) {
                store128(dp8, nd16);
            } else if constexpr (D == DepthType::D32) {
                store128(dp8, nd_lo);
                store128((__m128i *)dp8 + 1, nd_hi);
            }
        } else {
            store128(cp, pick(pass16, colour, load128(cp)));
            if constexpr (D == DepthType::D16) {
                __m128i *dp = (__m128i *)dp8;
                store128(dp, pick(pass16, nd16, load128(dp)));
        } else if constexpr (D == DepthType::D32) {
            __m128i *dp = (__m128i *)dp8;
            store128(dp, pick(pass_lo, nd_lo, load128(dp)));
            store128(dp + 1, pick(pass_hi, nd_hi, load128(dp + 1)));
        }
        }
        if (copied) {
            std::memcpy(crow + (std::ptrdiff_t)i * 2, ctail, (size_t)n * 2);
            if constexpr (D != DepthType::None)
                std::memcpy(drow + (std::ptrdiff_t)i * dbytes, dtail, (size_t)n * dbytes);
        }
    }
    rgbr[0] = (int32_t)r;
    rgbr[1] = (int32_t)g;
    rgbr[2] = (int32_t)b;
    fur = fu;
    fvr = fv;
    return i1;
}
#endif

#if defined(SR_HAVE_AVX2)
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Affine>
SR_AVX2 __attribute__((noinline)) int paint_fast8_avx2_call(const SpanIn &s, const Paint &p, int32_t *rgb,
                                                            uint32_t &fu, uint32_t &fv, uint32_t dfu, uint32_t dfv)
{
    A2Consts kc;
    a2_consts<T>(s, p.texture, kc);
    return paint_fast8_avx2<C, D, T, Modulate, Affine>(s, p, kc, rgb, fu, fv, dfu, dfv);
}
#endif

// The common game surfaces in one pass: an opaque 565, 555 or index 8 texture whose sides are
// powers of two, nearest texel, as it is or modulated, into a 16-bit buffer; the same values as the
// run writer. With Affine (1/w the same all over the primitive: seen face on, or a parallel view)
// the texel position steps in fixed point instead of being divided out at every pixel. Eight pixels
// at a time where the processor allows, the rest one by one.
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Affine>
void paint_fast(const SpanIn &s, const Paint &p)
{
    uint32_t fu, fv, dfu, dfv;
    fixed_start<Affine>(s, p.texture, fu, fv, dfu, dfv);
    int32_t rgb[3] = {s.rgb[0], s.rgb[1], s.rgb[2]};
    int i = s.i0;
#if defined(SR_HAVE_AVX2)
    bool done8 = false;
    if (simd_path >= SimdPath::AVX2 && cpu_avx2) {
        const int got = paint_fast8_avx2_call<C, D, T, Modulate, Affine>(s, p, rgb, fu, fv, dfu, dfv);
        done8 = got >= 0;
        if (done8)
            i = got;
    }
#else
    const bool done8 = false;
#endif
#if defined(__SSE2__)
    // Also what a map too small for the gathers falls back to.
    if (!done8 && simd_path != SimdPath::Scalar)
        i = paint_fast8<C, D, T, Modulate, Affine>(s, p, rgb, fu, fv, dfu, dfv);
#endif
    paint_tail<C, D, T, Modulate, Affine>(s, p, i, rgb, fu, fv, dfu, dfv);
}

#if defined(SR_HAVE_AVX2)
// A whole triangle with the AVX2 writer: the rows' values are the ones Raster::triangle works out
// for each span, and the writer's constants are prepared once (the copies below are the loop's own,
// so the compiler keeps them out of it).
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Affine>
SR_AVX2 uint64_t paint_tri_avx2(const TriRows &rows, const Paint &paint)
{
    if constexpr (!Affine && D == DepthType::D16 && T != TexelType::Index8) {
        // Texel offsets are worked out in 32 bits.
        const Texture &t = paint.texture;
        const std::ptrdiff_t trow = t.row_bytes;
        const int64_t extent = (int64_t)(t.height - 1) * (trow < 0 ? -trow : trow) + (int64_t)t.width * 2;
        if (extent <= INT32_MAX && rows.dpix)
            return paint_tri_persp16<C, T, Modulate, false>(rows, paint,
                                                     trow < 0 ? t.pixels + (std::ptrdiff_t)(t.height - 1) * trow : t.pixels);
    }
    const TriRows r = rows;
    const Paint p = paint;
    SpanIn in;
    row_constants(r, in);
    A2Consts kc;
    a2_consts<T>(in, p.texture, kc);
    const bool smooth = r.smooth, textured = r.textured;
    uint64_t tested = 0;
    Rows8 o;
    const int32_t *const e0 = o.e0, *const e1 = o.e1, *const cr = o.cr, *const cg = o.cg, *const cb = o.cb;
    const float *const vz = o.vz, *const vq = o.vq, *const vu = o.vu, *const vv = o.vv;
    for (int jb = r.j0; jb < r.j1; jb += 8) {
        rows8(r, jb, o);
        const int rows = std::min(8, r.j1 - jb);
        for (int k = 0; k < rows; ++k) {
            const int j = jb + k;
            in.i0 = e0[k];
            in.i1 = e1[k];
            if (in.i0 >= in.i1)
                continue;
            in.z = vz[k];
            if (textured) {
                in.q = vq[k];
                in.uq = vu[k];
                in.vq = vv[k];
            }
            if (smooth) {
                in.rgb[0] = cr[k];
                in.rgb[1] = cg[k];
                in.rgb[2] = cb[k];
            }
            in.crow = r.cpix + (std::ptrdiff_t)j * r.cstride;
            in.drow = r.dpix ? r.dpix + (std::ptrdiff_t)j * r.dstride : nullptr;
            tested += (uint64_t)(in.i1 - in.i0);
            uint32_t fu, fv, dfu, dfv;
            fixed_start<Affine>(in, p.texture, fu, fv, dfu, dfv);
            int32_t rgb[3] = {in.rgb[0], in.rgb[1], in.rgb[2]};
            const int i = paint_fast8_avx2<C, D, T, Modulate, Affine>(in, p, kc, rgb, fu, fv, dfu, dfv);
            if (i < 0) {
                // A copy: the loop's own values must not escape, or they are kept in memory.
                const SpanIn once = in;
                paint_fast<C, D, T, Modulate, Affine>(once, paint);
            } else
                paint_tail<C, D, T, Modulate, Affine>(in, p, i, rgb, fu, fv, dfu, dfv);
        }
    }
    return tested;
}
#endif

template <ColourType C, DepthType D, TexelType T>
void fill_fast(Raster::PaintFn (&f)[2][2], Raster::FastWriters::TriFn (&tri)[2][2])
{
    f[0][0] = &paint_fast<C, D, T, false, false>;
    f[0][1] = &paint_fast<C, D, T, false, true>;
    f[1][0] = &paint_fast<C, D, T, true, false>;
    f[1][1] = &paint_fast<C, D, T, true, true>;
#if defined(SR_HAVE_AVX2)
    tri[0][0] = &paint_tri_avx2<C, D, T, false, false>;
    tri[0][1] = &paint_tri_avx2<C, D, T, false, true>;
    tri[1][0] = &paint_tri_avx2<C, D, T, true, false>;
    tri[1][1] = &paint_tri_avx2<C, D, T, true, true>;
#else
    tri[0][0] = tri[0][1] = tri[1][0] = tri[1][1] = nullptr;
#endif
}

} // namespace

template <ColourType C, DepthType D>
void onepass_writers(Raster::FastWriters &t)
{
    fill_fast<C, D, TexelType::RGB_565>(t.f[0], t.tri[0]);
    fill_fast<C, D, TexelType::RGB_555>(t.f[1], t.tri[1]);
    fill_fast<C, D, TexelType::Index8>(t.f[2], t.tri[2]);
}

#define SR_ONEPASS(C, D) template void onepass_writers<ColourType::C, DepthType::D>(Raster::FastWriters &);
SR_EACH_16BIT(SR_ONEPASS)

} // namespace sr
