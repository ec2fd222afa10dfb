// The one-pass writer's eight pixels with AVX2 (sr_onepass.cpp's SSE2 group beside it), inlined
// both where a span is drawn alone and where a whole triangle's rows are walked.
#ifndef SOFTREND_SR_ONEPASS_AVX2_H
#define SOFTREND_SR_ONEPASS_AVX2_H

#include "sr_lanes.h"
#include "sr_onepass.h"
#include "sr_wide.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#if defined(SR_HAVE_AVX2)
namespace sr {

// The same eight pixels with the 32-bit work in one 256-bit register instead of two, and the texels
// fetched by gathers. Every operation is the SSE2 writer's, lane by lane, so the values are the
// same to the bit (no fused multiply-add: only AVX2 is asked for).
// 8-bit channels of 16-bit texels: a 5-bit channel c becomes (c << 3) | (c >> 2) = 33c / 4 and a
// 6-bit one (c << 2) | (c >> 4) = 65c / 16, each one high-half multiply of the channel in place.
template <TexelType T>
SR_AVX2 SR_INLINE void expand8(__m128i tw, __m128i &cr, __m128i &cg, __m128i &cb)
{
    if constexpr (T == TexelType::RGB_565) {
        cr = mulhi16(tw & all16((short)0xf800), all16(264));
        cg = mulhi16(tw & all16(0x07e0), all16(8320));
    } else {
        cr = mulhi16(tw & all16(0x7c00), all16(528));
        cg = mulhi16(tw & all16(0x03e0), all16(16896));
    }
    cb = mulhi16(shl16(tw, 11), all16(264));
}

template <TexelType T>
SR_AVX2 SR_INLINE void expand16w(__m256i tw, __m256i &cr, __m256i &cg, __m256i &cb)
{
    if constexpr (T == TexelType::RGB_565) {
        cr = mulhi16(tw & all16x16((short)0xf800), all16x16(264));
        cg = mulhi16(tw & all16x16(0x07e0), all16x16(8320));
    } else {
        cr = mulhi16(tw & all16x16(0x7c00), all16x16(528));
        cg = mulhi16(tw & all16x16(0x03e0), all16x16(16896));
    }
    cb = mulhi16(shl16(tw, 11), all16x16(264));
}

// What the AVX2 writer works out from the map and from a primitive's steps along a row: the same
// for every span of a triangle, so its rows share one copy.
struct A2Consts {
    __m256i last4, row8, first, mu, mv, sr8, sg8, sb8, step_r, step_g, step_b;
    __m256 vdz, dq, duq, dvq;
    __m128i fr, fg, fb;
    const uint8_t *lowest;
    int64_t extent;
};

template <TexelType T>
SR_AVX2 SR_INLINE void a2_consts(const SpanIn &s, const Texture &t, A2Consts &k)
{
    constexpr int tb = bytes_of(T);
    // The texels are fetched 32 bits at a time from within the map's own bytes: the lowest row's
    // start is the base, and a fetch that would run past the last byte is moved back and shifted.
    const std::ptrdiff_t trow = t.row_bytes;
    k.lowest = trow < 0 ? t.pixels + (std::ptrdiff_t)(t.height - 1) * trow : t.pixels;
    k.extent = (int64_t)(t.height - 1) * (trow < 0 ? -trow : trow) + (int64_t)t.width * tb;
    k.last4 = all8((int)(k.extent - 4));
    k.row8 = all8((int)trow);
    k.first = all8((int)(t.pixels - k.lowest));
    k.mu = all8(t.width - 1);
    k.mv = all8(t.height - 1);
    k.vdz = all8f(s.dz);
    k.sr8 = ramp8((uint32_t)s.drgb[0]);
    k.sg8 = ramp8((uint32_t)s.drgb[1]);
    k.sb8 = ramp8((uint32_t)s.drgb[2]);
    k.step_r = all8((int)(8u * (uint32_t)s.drgb[0]));
    k.step_g = all8((int)(8u * (uint32_t)s.drgb[1]));
    k.step_b = all8((int)(8u * (uint32_t)s.drgb[2]));
    k.fr = all16((short)(((s.flat >> 16) & 0xff) + 1));
    k.fg = all16((short)(((s.flat >> 8) & 0xff) + 1));
    k.fb = all16((short)((s.flat & 0xff) + 1));
    k.dq = all8f(s.dq);
    k.duq = all8f(s.duq);
    k.dvq = all8f(s.dvq);
}

template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Affine>
SR_AVX2 SR_INLINE int paint_fast8_avx2(const SpanIn &s, const Paint &p, const A2Consts &kc, int32_t *rgbr,
                                       uint32_t &fur, uint32_t &fvr, uint32_t dfu, uint32_t dfv)
{
    const Texture &t = p.texture;
    constexpr int tb = bytes_of(T);
    const std::ptrdiff_t trow = t.row_bytes;
    const uint8_t *const lowest = kc.lowest;
    const int64_t extent = kc.extent;
    if (extent < 4 || extent > INT32_MAX)
        return -1; // the SSE2 or the plain loop takes it
    const __m256i last4 = kc.last4, row8 = kc.row8, first = kc.first;
    const __m256i mu = kc.mu, mv = kc.mv;
    const uint32_t *palette = t.palette;
    constexpr bool copy = !Modulate && ((T == TexelType::RGB_565 && C == ColourType::RGB_565) ||
                                        (T == TexelType::RGB_555 && C == ColourType::RGB_555));
    uint8_t *const crow = s.crow, *const drow = s.drow;
    const int i0 = s.i0, i1 = s.i1, room = s.room;
    const float dz = s.dz;
    const __m256 k0 = count8f(), k8 = _mm256_setr_ps(8, 9, 10, 11, 12, 13, 14, 15), vdz = kc.vdz, vz0 = all8f(s.z),
                 scale = all8f(65536.0f);
    const bool smooth = s.smooth;
    uint32_t r = (uint32_t)rgbr[0], g = (uint32_t)rgbr[1], b = (uint32_t)rgbr[2];
    // The smooth colour at the group's eight pixels, stepped a group at a time (wrapping like the
    // loop's additions); only the modulation reads it.
    __m256i cr8 = zero8(), cg8 = cr8, cb8 = cr8, step_r = cr8, step_g = cr8, step_b = cr8;
    if constexpr (Modulate) {
        cr8 = add32(all8((int)r), kc.sr8);
        cg8 = add32(all8((int)g), kc.sg8);
        cb8 = add32(all8((int)b), kc.sb8);
        step_r = kc.step_r;
        step_g = kc.step_g;
        step_b = kc.step_b;
    }
    const __m128i fr = kc.fr, fg = kc.fg, fb = kc.fb;
    uint32_t fu = fur, fv = fvr;
    const __m256i du8 = ramp8(dfu), dv8 = ramp8(dfv);
    const __m256 q = all8f(s.q), dq = kc.dq, uq = all8f(s.uq), duq = kc.duq, vq = all8f(s.vq), dvq = kc.dvq,
                 one = all8f(1.0f);
    const __m128i lane16 = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lane32 = count8();
    int i = i0;
    // A span along one texel row (v does not step) at most a texel a pixel: its row's offset.
    bool row_case = false;
    int row_off = 0;
    if constexpr (Affine && tb == 2) {
        row_case = dfv == 0 && dfu <= 65536u;
        row_off = (int)(((fv >> 16) & (uint32_t)(t.height - 1)) * trow + (t.pixels - lowest));
    }
    alignas(16) uint8_t ctail[16], dtail[32];
    constexpr int dbytes = D == DepthType::D32 ? 4 : 2;
    for (; i < i1; i += 8) {
        // A last pixel costs less alone than as a group (the loop after gives the same values).
        if (i1 - i < 2)
            break;
        // Sixteen pixels along one texel row in one pass where the colour needs no per-pixel
        // shade: the same operations as the eight-pixel pass below, two groups side by side.
        if constexpr (Affine && tb == 2 && D == DepthType::D16) {
            bool any = false;
            const __m256i zf16 = sar32(trunc8(vz0 * scale), 16);
            const __m256i hs_flat = pack16(zf16, zf16);
            while (row_case && (!Modulate || !smooth) && i + 16 <= i1) {
                const uint32_t u0 = fu, b0 = u0 >> 16, bu = b0 & (uint32_t)(t.width - 1);
                const int off0 = row_off + (int)bu * 2;
                if (!(((u0 + 15u * dfu) >> 16) - b0 <= 15u && (int)bu + 16 <= t.width && off0 + 32 <= extent))
                    break;
                {
                    uint8_t *const cp = crow + (std::ptrdiff_t)i * 2, *const dp = drow + (std::ptrdiff_t)i * 2;
                    __m256i hs;
                    if (dz == 0.0f) {
                        // Depth the same all along (a face seen square on): z0 plus a zero product.
                        hs = hs_flat;
                    } else {
                        const __m256 kb = all8f((float)(i - i0));
                        const __m256 za = depths8(vz0, kb + k0, vdz), zb = depths8(vz0, kb + k8, vdz);
                        const __m256i za16 = sar32(trunc8(za * scale), 16), zb16 = sar32(trunc8(zb * scale), 16);
                        hs = in_order(pack16(za16, zb16));
                    }
                    const __m256i flip = all16x16((short)0x8000);
                    const __m256i pass = gt16(hs, load256(dp) ^ flip) ^ all8(-1);
                    const __m256i nd = hs ^ flip;
                    const uint32_t pm16 = (uint32_t)bits(pass);
                    if (pm16) {
                        // Each half takes its eight texels from one load at its own first texel.
                        const uint32_t bh = (u0 + 8u * dfu) >> 16;
                        const __m256i ua = shr32(add32(all8((int)u0), du8), 16),
                                      ub = shr32(add32(all8((int)(u0 + 8u * dfu)), du8), 16);
                        const __m256i d = in_order(pack16(sub32(ua, all8((int)b0)), sub32(ub, all8((int)bh))));
                        const __m256i idx = add16(mul16(d, all16x16(0x0202)), all16x16(0x0100));
                        const __m256i src = _mm256_inserti128_si256(_mm256_castsi128_si256(load128(lowest + off0)),
                                                                    load128(lowest + off0 + 2 * (int)(bh - b0)), 1);
                        const __m256i tw = _mm256_shuffle_epi8(src, idx);
                        __m256i colour;
                        if constexpr (copy) {
                            colour = tw;
                        } else {
                            __m256i cr, cg, cb;
                            expand16w<T>(tw, cr, cg, cb);
                            if constexpr (Modulate) {
                                const __m256i pr = mul16(cr, _mm256_broadcastsi128_si256(fr)),
                                              pg = mul16(cg, _mm256_broadcastsi128_si256(fg)),
                                              pb = mul16(cb, _mm256_broadcastsi128_si256(fb));
                                if constexpr (C == ColourType::RGB_565)
                                    colour = (pr & all16x16((short)0xf800)) | (shr16(pg, 5) & all16x16(0x07e0)) |
                                             shr16(pb, 11);
                                else
                                    colour = (shr16(pr, 1) & all16x16(0x7c00)) | (shr16(pg, 6) & all16x16(0x03e0)) |
                                             shr16(pb, 11);
                            } else if constexpr (C == ColourType::RGB_565)
                                colour = shl16(shr16(cr, 3), 11) | shl16(shr16(cg, 2), 5) | shr16(cb, 3);
                            else
                                colour = shl16(shr16(cr, 3), 10) | shl16(shr16(cg, 3), 5) | shr16(cb, 3);
                        }
                        if (pm16 == 0xffffffffu) {
                            store256(cp, colour);
                            store256(dp, nd);
                        } else {
                            store256(cp, blend(pass, colour, load256(cp)));
                            store256(dp, blend(pass, nd, load256(dp)));
                        }
                    }
                    fu += 16u * dfu;
                    if constexpr (Modulate) {
                        cr8 = add32(cr8, add32(step_r, step_r));
                        cg8 = add32(cg8, add32(step_g, step_g));
                        cb8 = add32(cb8, add32(step_b, step_b));
                    }
                    i += 16;
                    any = true;
                }
            }
            if (any) {
                i -= 8; // the loop's step brings it back
                continue;
            }
        }
        const int n = std::min(8, i1 - i);
        uint8_t *cp8 = crow + (std::ptrdiff_t)i * 2, *dp8 = drow;
        if constexpr (D != DepthType::None)
            dp8 = drow + (std::ptrdiff_t)i * dbytes;
        // The last pixels of a row work on a copy unless the row goes on past them: then the
        // pixels after the span are read and written back as they are.
        const bool copied = n < 8 && i + 8 > room;
        if (copied) {
            std::memset(ctail, 0, sizeof ctail);
            std::memset(dtail, 0, sizeof dtail);
            std::memcpy(ctail, cp8, (size_t)n * 2);
            cp8 = ctail;
            if constexpr (D != DepthType::None) {
                std::memcpy(dtail, dp8, (size_t)n * dbytes);
                dp8 = dtail;
            }
        }
        __m128i pass16 = gt16(all16((short)n), lane16);
        __m256i pass32 = gt32(all8(n), lane32);
        __m128i nd16 = pass16;
        __m256i nd32 = pass32;
        if constexpr (D != DepthType::None) {
            // Depths as the SSE2 writer makes them.
            const __m256 zv = depths8(vz0, all8f((float)(i - i0)) + k0, vdz);
            const __m256i zi = trunc8(zv * scale);
            if constexpr (D == DepthType::D16) {
                const __m128i hs = narrow16(sar32(zi, 16));
                const __m128i old = load128(dp8);
                const __m128i flip = all16((short)0x8000);
                pass16 = clear(pass16, gt16(hs, old ^ flip));
                nd16 = hs ^ flip;
            } else {
                const __m256i flip = all8((int)0x80000000u);
                const __m256i old = load256(dp8);
                pass32 = clear(pass32, gt32(zi, old ^ flip));
                pass16 = narrow16(pass32);
                nd32 = zi ^ flip;
            }
        }
        // One texel row (the common affine case): the eight texels are at most eight apart and do
        // not wrap, so one load from the first and a byte shuffle put each in its lane. Otherwise
        // the positions are worked out lane by lane and the texels gathered.
        __m128i row_texels = _mm_setzero_si128();
        bool in_row = false;
        if constexpr (Affine && tb == 2) {
            if (row_case) {
                const uint32_t u0 = fu, b0 = u0 >> 16, bu = b0 & (uint32_t)(t.width - 1);
                const int off0 = row_off + (int)bu * 2;
                if (((u0 + 7u * dfu) >> 16) - b0 <= 7u && (int)bu + 8 <= t.width && off0 + 16 <= extent) {
                    const __m128i d = narrow16(sub32(shr32(add32(all8((int)u0), du8), 16), all8((int)b0)));
                    const __m128i idx = add16(mul16(d, all16(0x0202)), all16(0x0100));
                    row_texels = _mm_shuffle_epi8(load128(lowest + off0), idx);
                    in_row = true;
                }
            }
        }
        __m256i iu = zero8(), iv = zero8();
        if (!in_row) {
            if constexpr (Affine) {
                iu = shr32(add32(all8((int)fu), du8), 16) & mu;
                iv = shr32(add32(all8((int)fv), dv8), 16) & mv;
            } else {
                const __m256 k = all8f((float)(i - i0)) + k0;
                const __m256 w = one / (q + k * dq);
                iu = floor_wrap8((uq + k * duq) * w, mu);
                iv = floor_wrap8((vq + k * dvq) * w, mv);
            }
        }
        if constexpr (Affine) {
            fu += 8u * dfu;
            fv += 8u * dfv;
        }
        const __m256i srv = cr8, sgv = cg8, sbv = cb8;
        if constexpr (Modulate) {
            cr8 = add32(cr8, step_r);
            cg8 = add32(cg8, step_g);
            cb8 = add32(cb8, step_b);
        }
        const int pm = bits(pass16);
        if (pm == 0)
            continue;
        __m256i raw = zero8();
        __m128i fetched = _mm_setzero_si128();
        if (!in_row) {
            // Byte offsets from the lowest row, each fetch kept inside the map.
            const __m256i off = add32(add32(mul32(iv, row8), first), tb == 2 ? shl32(iu, 1) : iu);
            if constexpr (tb == 2) {
                // Eight 16-bit loads cost less than a gather on processors that microcode it.
                alignas(32) int32_t o[8];
                store256a(o, off);
                uint16_t t0;
                std::memcpy(&t0, lowest + o[0], 2);
                __m128i v = _mm_cvtsi32_si128(t0);
                auto ld = [&](int k) { uint16_t x; std::memcpy(&x, lowest + o[k], 2); return (int)x; };
                v = _mm_insert_epi16(v, ld(1), 1);
                v = _mm_insert_epi16(v, ld(2), 2);
                v = _mm_insert_epi16(v, ld(3), 3);
                v = _mm_insert_epi16(v, ld(4), 4);
                v = _mm_insert_epi16(v, ld(5), 5);
                v = _mm_insert_epi16(v, ld(6), 6);
                v = _mm_insert_epi16(v, ld(7), 7);
                fetched = v;
            } else {
                const __m256i at = min32(off, last4);
                raw = _mm256_srlv_epi32(_mm256_i32gather_epi32((const int *)lowest, at, 1), shl32(sub32(off, at), 3));
            }
        }
        __m128i colour;
        __m128i mr = fr, mg = fg, mb = fb;
        if constexpr (Modulate) {
            if (smooth) {
                // clamp255() plus one of the three channels, two of them in one register.
                const __m256i zero = zero8(), top = all16x16(255), one = all16x16(1);
                const __m256i rg = pack16(sar32(srv, 16), sar32(sgv, 16)), b16 = sar32(sbv, 16), bb = pack16(b16, b16);
                const __m256i crg = in_order(add16(min16(max16(rg, zero), top), one)),
                              cbb = in_order(add16(min16(max16(bb, zero), top), one));
                mr = low_half(crg);
                mg = high_half(crg);
                mb = low_half(cbb);
            }
        }
        if constexpr (T == TexelType::Index8) {
            const __m256i c = _mm256_i32gather_epi32((const int *)palette, raw & all8(0xff), 4);
            const __m256i ff = all8(0xff);
            colour = shade_pack8<C, Modulate>(narrow16(shr32(c, 16) & ff), narrow16(shr32(c, 8) & ff), narrow16(c & ff),
                                              mr, mg, mb);
        } else {
            // The low 16 bits of each lane, in order.
            const __m256i lo16 = in_order(
                _mm256_shuffle_epi8(raw, _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0,
                                                          1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1)));
            const __m128i tw = in_row ? row_texels : tb == 2 ? fetched : low_half(lo16);
            if constexpr (copy) {
                colour = tw;
            } else {
                __m128i cr, cg, cb;
                expand8<T>(tw, cr, cg, cb);
                colour = shade_pack8<C, Modulate>(cr, cg, cb, mr, mg, mb);
            }
        }
        // Only the passing pixels change; a group that passes whole is stored as it is.
        __m128i *cp = (__m128i *)cp8;
        if (pm == 0xffff) {
            store128(cp, colour);
            if constexpr (D == DepthType::D16)
                store128(dp8, nd16);
            else if constexpr (D == DepthType::D32)
                store256(dp8, nd32);
        } else {
            store128(cp, blend(pass16, colour, load128(cp)));
            if constexpr (D == DepthType::D16) {
                __m128i *dp = (__m128i *)dp8;
                store128(dp, blend(pass16, nd16, load128(dp)));
            } else if constexpr (D == DepthType::D32) {
                __m256i *dp = (__m256i *)dp8;
                store256(dp, blend(pass32, nd32, load256(dp)));
            }
        }
        if (copied) {
            std::memcpy(crow + (std::ptrdiff_t)i * 2, ctail, (size_t)n * 2);
            if constexpr (D != DepthType::None)
                std::memcpy(drow + (std::ptrdiff_t)i * dbytes, dtail, (size_t)n * dbytes);
        }
    }
    if constexpr (Modulate) {
        r = (uint32_t)_mm256_cvtsi256_si32(cr8);
        g = (uint32_t)_mm256_cvtsi256_si32(cg8);
        b = (uint32_t)_mm256_cvtsi256_si32(cb8);
    }
    rgbr[0] = (int32_t)r;
    rgbr[1] = (int32_t)g;
    rgbr[2] = (int32_t)b;
    fur = fu;
    fvr = fv;
    return std::min(i, i1);
}

} // namespace sr
#endif

#endif
