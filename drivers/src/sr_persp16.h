// The lean perspective pass of the wide writers, built once for each processor path that has one:
// SR_PERSP16_TARGET is its target and SR_PERSP16_NS the namespace it is put in (sr_onepass.cpp and
// sr_direct.cpp for AVX2, sr_persp16_avx512.cpp for AVX-512, where the constants it keeps fit the 32 registers).
// SR_PERSP16_MASKS 1 (AVX-512) reads and writes a group's lanes under masks and gathers its texels.
#ifndef SOFTREND_SR_PERSP16_H
#define SOFTREND_SR_PERSP16_H

#include "sr_wide.h"

#if defined(SR_HAVE_AVX2)
#include <algorithm>
#include <cstring>
#include <type_traits>

namespace sr {
namespace SR_PERSP16_NS {

// The board's common case in one lean pass: a perspective-correct 16-bit texture into a 16-bit
// buffer with 16-bit depth. The same operations as paint_fast8_avx2(), lane by lane, with what stays
// the same along the triangle worked out once and a row costing only its own values: the rows'
// short spans made the per-row set-up most of the work. With Blend (the texels are opaque, so every
// pixel that passes covers half) the colour is mixed half and half with what is there and the depth
// is left: the direct writer's values for such a surface, which small blended shapes (shadows, a
// translucent ball's faces) reach far more cheaply here.
template <ColourType C, TexelType T, bool Modulate, bool Blend>
SR_PERSP16_TARGET uint64_t paint_tri_persp16(const TriRows &rows, const Paint &paint, const uint8_t *lowest)
{
    const TriRows r = rows;
    const Paint p = paint;
    const Texture &t = p.texture;
    constexpr bool copy = !Blend && !Modulate && ((T == TexelType::RGB_565 && C == ColourType::RGB_565) ||
                                                  (T == TexelType::RGB_555 && C == ColourType::RGB_555));
    const __m256i row8 = _mm256_set1_epi32((int)t.row_bytes), first = _mm256_set1_epi32((int)(t.pixels - lowest));
    const __m256i mu = _mm256_set1_epi32(t.width - 1), mv = _mm256_set1_epi32(t.height - 1);
#if SR_PERSP16_MASKS
    // The map's bytes from the lowest row's start: gathers of 32 bits need at least two texels.
    const std::ptrdiff_t trow = t.row_bytes;
    const int64_t extent = (int64_t)(t.height - 1) * (trow < 0 ? -trow : trow) + (int64_t)t.width * 2;
    const bool gather = extent >= 4;
    const __m256i last4 = _mm256_set1_epi32((int)(extent - 4));
#endif
    // Past 64 texels a side a float position of 1e9 or more (texel_floor()'s 0) may have low bits;
    // up to 64 every such float is a multiple of 64, so the mask alone makes it texel 0.
    const bool big = t.width > 64 || t.height > 64;
    const float dz = r.dzdx;
    const __m256 vdz = _mm256_set1_ps(dz), dq = _mm256_set1_ps(r.tdx[0]), duq = _mm256_set1_ps(r.tdx[1]),
                 dvq = _mm256_set1_ps(r.tdx[2]), scale = _mm256_set1_ps(65536.0f), one = _mm256_set1_ps(1.0f),
                 eight = _mm256_set1_ps(8.0f), k0 = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const bool smooth = r.smooth;
    const __m256i sr8 = ramp8((uint32_t)r.drgb[0]), sg8 = ramp8((uint32_t)r.drgb[1]), sb8 = ramp8((uint32_t)r.drgb[2]);
    const __m256i step_r = _mm256_set1_epi32((int)(8u * (uint32_t)r.drgb[0])),
                  step_g = _mm256_set1_epi32((int)(8u * (uint32_t)r.drgb[1])),
                  step_b = _mm256_set1_epi32((int)(8u * (uint32_t)r.drgb[2]));
    const __m128i fr = _mm_set1_epi16((short)(((r.flat_rgb >> 16) & 0xff) + 1)),
                  fg = _mm_set1_epi16((short)(((r.flat_rgb >> 8) & 0xff) + 1)),
                  fb = _mm_set1_epi16((short)((r.flat_rgb & 0xff) + 1));
    __m128i flip = _mm_set1_epi16((short)0x8000);
    // The channel masks and multipliers of the texel and buffer layouts (expand8() and shade_pack8()).
    constexpr bool t565 = T == TexelType::RGB_565, c565 = C == ColourType::RGB_565;
    __m128i ermask = _mm_set1_epi16((short)(t565 ? 0xf800 : 0x7c00)), egmask = _mm_set1_epi16(t565 ? 0x07e0 : 0x03e0),
            ermul = _mm_set1_epi16(t565 ? 264 : 528), egmul = _mm_set1_epi16(t565 ? 8320 : 16896), ebmul = _mm_set1_epi16(264),
            prmask = _mm_set1_epi16((short)(c565 ? 0xf800 : 0x7c00)), pgmask = _mm_set1_epi16(c565 ? 0x07e0 : 0x03e0);
    __m256i top255 = _mm256_set1_epi16(255), one16 = _mm256_set1_epi16(1);
    // The buffer layout's masks and multipliers, for the pixels a blend mixes with.
    __m128i brmask = _mm_set1_epi16((short)(c565 ? 0xf800 : 0x7c00)), bgmask = _mm_set1_epi16(c565 ? 0x07e0 : 0x03e0),
            brmul = _mm_set1_epi16(c565 ? 264 : 528), bgmul = _mm_set1_epi16(c565 ? 8320 : 16896);
    if constexpr (Blend) {
        SR_KEEP(brmask);
        SR_KEEP(bgmask);
        SR_KEEP(brmul);
        SR_KEEP(bgmul);
    }
    // Kept as values, so the compiler loads them rather than building them again in the loops.
    SR_KEEP(flip);
    SR_KEEP(ermask);
    SR_KEEP(egmask);
    SR_KEEP(ermul);
    SR_KEEP(egmul);
    SR_KEEP(ebmul);
    SR_KEEP(prmask);
    SR_KEEP(pgmask);
    SR_KEEP(top255);
    SR_KEEP(one16);
    // The colours of eight pixels: texel positions (exact 1/w), texels, shading and packing.
    // Clamp false: the lanes' colours are known to lie in 0..255 and to carry clamp255()'s one already.
    // With Blend, old holds the pixels there.
    // Its constants are its own copies (and the lone pixels' writer, called out of line, has its
    // own copy of it): kept by reference they were in memory, reloaded after every pixel store.
    auto colour8 = [=](auto clamp, __m256 qv, __m256 uqv, __m256 vqv, __m256 kf, __m256i srv, __m256i sgv, __m256i sbv,
                       __m128i old) SR_PERSP16_TARGET __attribute__((always_inline)) {
        constexpr bool Clamp = decltype(clamp)::value;
        // Texel positions and their offsets from the lowest row.
        const __m256 w = _mm256_div_ps(one, _mm256_add_ps(qv, _mm256_mul_ps(kf, dq)));
        const __m256 tu = _mm256_mul_ps(_mm256_add_ps(uqv, _mm256_mul_ps(kf, duq)), w),
                     tv = _mm256_mul_ps(_mm256_add_ps(vqv, _mm256_mul_ps(kf, dvq)), w);
        __m256i iu, iv;
        if (big) {
            iu = floor_wrap8(tu, mu);
            iv = floor_wrap8(tv, mv);
        } else {
            iu = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_round_ps(tu, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)), mu);
            iv = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_round_ps(tv, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)), mv);
        }
        const __m256i off = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(iv, row8), first), _mm256_slli_epi32(iu, 1));
        __m128i tw;
#if SR_PERSP16_MASKS
        // Processors with AVX-512 gather in hardware: 32 bits from each texel's first byte (moved
        // back and shifted where that would pass the map's last byte), the low half kept.
        if (gather) {
            const __m256i at = _mm256_min_epi32(off, last4);
            tw = _mm256_cvtepi32_epi16(_mm256_srlv_epi32(_mm256_i32gather_epi32((const int *)lowest, at, 1),
                                                         _mm256_slli_epi32(_mm256_sub_epi32(off, at), 3)));
        } else
#endif
        {
        // Eight 16-bit loads cost less than a gather on processors that microcode it.
        // (Unsigned offsets need no widening; two halves put together side by side.)
        alignas(32) uint32_t at[8];
        _mm256_store_si256((__m256i *)at, off);
        auto ld = [&](int m) {
            uint16_t x;
            std::memcpy(&x, lowest + at[m], 2);
            return (int)x;
            };
            __m128i tl = _mm_cvtsi32_si128(ld(0)), th = _mm_cvtsi32_si128(ld(4));
            tl = _mm_insert_epi16(tl, ld(1), 1);
            th = _mm_insert_epi16(th, ld(5), 1);
            tl = _mm_insert_epi16(tl, ld(2), 2);
            th = _mm_insert_epi16(th, ld(6), 2);
            tl = _mm_insert_epi16(tl, ld(3), 3);
            th = _mm_insert_epi16(th, ld(7), 3);
            tw = _mm_unpacklo_epi64(tl, th);
        }
            __m128i colour;
            if constexpr (copy) {
                colour = tw;
            } else {
                __m128i mr = fr, mg = fg, mb = fb;
                if (Modulate && smooth && !Clamp) {
#if SR_PERSP16_MASKS
                    // Each channel narrowed by one instruction (its values, 1..256, fit 16 bits).
                    mr = _mm256_cvtepi32_epi16(_mm256_srli_epi32(srv, 16));
                    mg = _mm256_cvtepi32_epi16(_mm256_srli_epi32(sgv, 16));
                    mb = _mm256_cvtepi32_epi16(_mm256_srli_epi32(sbv, 16));
#else
                    const __m256i rg = _mm256_packs_epi32(_mm256_srli_epi32(srv, 16), _mm256_srli_epi32(sgv, 16)),
                                  b16 = _mm256_srli_epi32(sbv, 16), bb = _mm256_packs_epi32(b16, b16);
                    const __m256i crg = _mm256_permute4x64_epi64(rg, _MM_SHUFFLE(3, 1, 2, 0)),
                                  cbb = _mm256_permute4x64_epi64(bb, _MM_SHUFFLE(3, 1, 2, 0));
                    mr = _mm256_castsi256_si128(crg);
                    mg = _mm256_extracti128_si256(crg, 1);
                    mb = _mm256_castsi256_si128(cbb);
#endif
                } else if (Modulate && smooth) {
                    // clamp255() plus one of the three channels, two of them in one register.
                    const __m256i zero = _mm256_setzero_si256(), top = top255;
                    const __m256i rg = _mm256_packs_epi32(_mm256_srai_epi32(srv, 16), _mm256_srai_epi32(sgv, 16)),
                                  b16 = _mm256_srai_epi32(sbv, 16), bb = _mm256_packs_epi32(b16, b16);
                    const __m256i crg = _mm256_permute4x64_epi64(
                                      _mm256_add_epi16(_mm256_min_epi16(_mm256_max_epi16(rg, zero), top), one16),
                                      _MM_SHUFFLE(3, 1, 2, 0)),
                                  cbb = _mm256_permute4x64_epi64(
                                      _mm256_add_epi16(_mm256_min_epi16(_mm256_max_epi16(bb, zero), top), one16),
                                      _MM_SHUFFLE(3, 1, 2, 0));
                    mr = _mm256_castsi256_si128(crg);
                    mg = _mm256_extracti128_si256(crg, 1);
                    mb = _mm256_castsi256_si128(cbb);
                }
                const __m128i cr = _mm_mulhi_epu16(_mm_and_si128(tw, ermask), ermul),
                              cg = _mm_mulhi_epu16(_mm_and_si128(tw, egmask), egmul),
                              cb = _mm_mulhi_epu16(_mm_slli_epi16(tw, 11), ebmul);
                if constexpr (Blend) {
                    // Each channel half the new one and half the old, as mix() with a cover of 128.
                    __m128i nr = cr, ng = cg, nb = cb;
                    if constexpr (Modulate) {
                        nr = _mm_srli_epi16(_mm_mullo_epi16(cr, mr), 8);
                        ng = _mm_srli_epi16(_mm_mullo_epi16(cg, mg), 8);
                        nb = _mm_srli_epi16(_mm_mullo_epi16(cb, mb), 8);
                    }
                    const __m128i orr = _mm_mulhi_epu16(_mm_and_si128(old, brmask), brmul),
                                  og = _mm_mulhi_epu16(_mm_and_si128(old, bgmask), bgmul),
                                  ob = _mm_mulhi_epu16(_mm_slli_epi16(old, 11), ebmul);
                    nr = _mm_srli_epi16(_mm_add_epi16(nr, orr), 1);
                    ng = _mm_srli_epi16(_mm_add_epi16(ng, og), 1);
                    nb = _mm_srli_epi16(_mm_add_epi16(nb, ob), 1);
                    colour = shade_pack8<C, false>(nr, ng, nb, mr, mg, mb);
                } else if constexpr (Modulate) {
                    const __m128i pr = _mm_mullo_epi16(cr, mr), pg = _mm_mullo_epi16(cg, mg), pb = _mm_mullo_epi16(cb, mb);
                    colour = _mm_or_si128(_mm_or_si128(_mm_and_si128(c565 ? pr : _mm_srli_epi16(pr, 1), prmask),
                                                       _mm_and_si128(_mm_srli_epi16(pg, c565 ? 5 : 6), pgmask)),
                                          _mm_srli_epi16(pb, 11));
                } else {
                    colour = shade_pack8<C, false>(cr, cg, cb, mr, mg, mb);
                }
            }
            return colour;
    };
    const int room = r.w;
    uint64_t tested = 0;
    Rows8 o;
    // Single pixels (one-pixel rows and rows' last pixels), one lane each, without masks; a
    // triangle's pixels are its own, so putting them off to the end of the triangle changes nothing.
    struct Lone {
        alignas(32) float z[8], q[8], u[8], v[8], k[8];
        alignas(32) int32_t cr[8], cg[8], cb[8];
        uint8_t *cp[8], *dp[8];
    } lone; // lanes past nl are filled with zeros before the last flush (see below)
    int nl = 0;
    auto flush_lone = [&lone, &nl, scale, smooth, colour8]() SR_PERSP16_TARGET {
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i used = _mm256_cmpgt_epi32(_mm256_set1_epi32(nl), lanes);
        // Depths as depth32() >> 16, against the stored ones.
        const __m256i nd = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_load_ps(lone.z), scale)),
                             _mm256_set1_epi32(INT32_MIN)),
            16);
        alignas(32) int32_t old[8];
        alignas(16) uint16_t oldc[8] = {};
        for (int m = 0; m < 8; ++m) {
            uint16_t x = 0xffff;
            if (m < nl) {
                std::memcpy(&x, lone.dp[m], 2);
                if constexpr (Blend)
                    std::memcpy(&oldc[m], lone.cp[m], 2);
            }
            old[m] = x;
        }
        const int pm = _mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpgt_epi32(nd, _mm256_load_si256((const __m256i *)old)), used)));
        if (pm == 0)
            return;
        __m256i srv = _mm256_setzero_si256(), sgv = srv, sbv = srv;
        if (Modulate && smooth) {
            srv = _mm256_load_si256((const __m256i *)lone.cr);
            sgv = _mm256_load_si256((const __m256i *)lone.cg);
            sbv = _mm256_load_si256((const __m256i *)lone.cb);
        }
        alignas(16) uint16_t cs[8];
        alignas(32) uint32_t ds[8];
        _mm_store_si128((__m128i *)cs, colour8(std::true_type{}, _mm256_load_ps(lone.q), _mm256_load_ps(lone.u), _mm256_load_ps(lone.v),
                                               _mm256_load_ps(lone.k), srv, sgv, sbv, _mm_load_si128((const __m128i *)oldc)));
        _mm256_store_si256((__m256i *)ds, nd);
        for (unsigned bits = (unsigned)pm; bits != 0; bits &= bits - 1) {
            const int m = __builtin_ctz(bits);
            std::memcpy(lone.cp[m], &cs[m], 2);
            if constexpr (!Blend) {
                const uint16_t d = (uint16_t)ds[m];
                std::memcpy(lone.dp[m], &d, 2);
            }
        }
    };
    // A lone pixel (a one-pixel row, or a row's last) waits for seven more of other rows.
    auto add_lone = [&](int k, int i, int i0, uint8_t *crow, uint8_t *drow) SR_PERSP16_TARGET __attribute__((always_inline)) {
        const int m = nl++;
        lone.z[m] = depth_at(o.vz[k], dz, i - i0);
        lone.q[m] = o.vq[k];
        lone.u[m] = o.vu[k];
        lone.v[m] = o.vv[k];
        lone.k[m] = (float)(i - i0);
        if (Modulate && smooth) {
            const uint32_t steps = (uint32_t)(i - i0);
            lone.cr[m] = (int32_t)((uint32_t)o.cr[k] + steps * (uint32_t)r.drgb[0]);
            lone.cg[m] = (int32_t)((uint32_t)o.cg[k] + steps * (uint32_t)r.drgb[1]);
            lone.cb[m] = (int32_t)((uint32_t)o.cb[k] + steps * (uint32_t)r.drgb[2]);
        }
        lone.cp[m] = crow + (std::ptrdiff_t)i * 2;
        lone.dp[m] = drow + (std::ptrdiff_t)i * 2;
        if (nl == 8) {
            flush_lone();
            nl = 0;
        }
    };
#if !SR_PERSP16_MASKS
    alignas(16) uint8_t ctail[16], dtail[16];
    // The first n lanes of eight, from first_n + 8 - n.
    static const uint16_t first_n[16] = {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff};
#endif
    // Row addresses step along the rows rather than being multiplied out each row.
    const std::ptrdiff_t cstride = r.cstride, dstride = r.dstride;
    uint8_t *crow = r.cpix + (std::ptrdiff_t)r.j0 * cstride, *drow = r.dpix + (std::ptrdiff_t)r.j0 * dstride;
    // A row whose colours stay inside 0..255 needs no clamp: its values step by whole numbers, so
    // every one lies between its first and its last, and both are checked. The last is worked out
    // in 32 bits, exact while a step times the buffer width stays well inside them (else every row
    // is clamped).
    auto steep = [&](int32_t d) { return (int64_t)(d < 0 ? -(int64_t)d : d) * (r.w + 1) >= (1ll << 30); };
    const bool range_rows = Modulate && smooth && !steep(r.drgb[0]) && !steep(r.drgb[1]) && !steep(r.drgb[2]);
    const __m256i vdr = _mm256_set1_epi32(r.drgb[0]), vdg = _mm256_set1_epi32(r.drgb[1]), vdb = _mm256_set1_epi32(r.drgb[2]);
    // clamp255()'s one carried in the values of the rows that need no clamp.
    const __m256i onec = _mm256_set1_epi32(65536);
    const __m256i lanes8 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i sr8p = _mm256_add_epi32(sr8, onec), sg8p = _mm256_add_epi32(sg8, onec), sb8p = _mm256_add_epi32(sb8, onec);
    for (int jb = r.j0; jb < r.j1; jb += 8) {
        rows8(r, jb, o);
        const int nrows = std::min(8, r.j1 - jb);
        const __m256i e0v = _mm256_load_si256((const __m256i *)o.e0), e1v = _mm256_load_si256((const __m256i *)o.e1);
        // The pixels tested: the rows' widths summed (an empty row's is 0).
        {
            const __m256i width = _mm256_and_si256(_mm256_max_epi32(_mm256_sub_epi32(e1v, e0v), _mm256_setzero_si256()),
                                                   _mm256_cmpgt_epi32(_mm256_set1_epi32(nrows), lanes8));
            __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(width), _mm256_extracti128_si256(width, 1));
            sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
            sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
            tested += (uint64_t)(uint32_t)_mm_cvtsi128_si32(sum);
        }
        unsigned in_range = 0;
        if (range_rows) {
            const __m256i len1 = _mm256_sub_epi32(_mm256_sub_epi32(e1v, e0v), _mm256_set1_epi32(1));
            const __m256i r0 = _mm256_load_si256((const __m256i *)o.cr), g0 = _mm256_load_si256((const __m256i *)o.cg),
                          b0 = _mm256_load_si256((const __m256i *)o.cb);
            const __m256i all = _mm256_or_si256(
                _mm256_or_si256(_mm256_or_si256(r0, _mm256_add_epi32(r0, _mm256_mullo_epi32(len1, vdr))),
                                _mm256_or_si256(g0, _mm256_add_epi32(g0, _mm256_mullo_epi32(len1, vdg)))),
                _mm256_or_si256(b0, _mm256_add_epi32(b0, _mm256_mullo_epi32(len1, vdb))));
            // Only rows whose last group stays inside the buffer (see below) take the lean pass.
            const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(room - 7 + 1), e1v);
            in_range = (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(
                _mm256_and_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(all, 24), _mm256_setzero_si256()), inside)));
        }
        for (int k = 0; k < nrows; ++k, crow += cstride, drow += dstride) {
            const int i0 = o.e0[k], i1 = o.e1[k];
            if (i0 >= i1)
                continue;
            // Rows of one or two pixels cost less as lone pixels than as a group of their own,
            // except where a group's lanes are read and written under masks.
            if (!SR_PERSP16_MASKS && i1 - i0 == 1) {
                add_lone(k, i0, i0, crow, drow);
                continue;
            }
            if (!SR_PERSP16_MASKS && i1 - i0 == 2) {
                add_lone(k, i0, i0, crow, drow);
                add_lone(k, i0 + 1, i0, crow, drow);
                continue;
            }
            const __m256 z0 = _mm256_set1_ps(o.vz[k]);
            const __m256 q = _mm256_set1_ps(o.vq[k]), uq = _mm256_set1_ps(o.vu[k]), vq = _mm256_set1_ps(o.vv[k]);
            // Clamp: the colours may leave 0..255; Edge: the row's last group may reach past the
            // buffer's right side (only then are its last pixels worked on a copy).
            auto row = [&](auto clamp, auto edge) SR_PERSP16_TARGET __attribute__((always_inline)) {
                constexpr bool Clamp = decltype(clamp)::value, Edge = decltype(edge)::value;
                __m256i cr8 = _mm256_setzero_si256(), cg8 = cr8, cb8 = cr8;
                if (Modulate && smooth) {
                    cr8 = _mm256_add_epi32(_mm256_set1_epi32(o.cr[k]), Clamp ? sr8 : sr8p);
                    cg8 = _mm256_add_epi32(_mm256_set1_epi32(o.cg[k]), Clamp ? sg8 : sg8p);
                    cb8 = _mm256_add_epi32(_mm256_set1_epi32(o.cb[k]), Clamp ? sb8 : sb8p);
                }
                // One group of up to eight pixels from i on: kf holds the lanes' pixel counts from i0.
                // n: the group's pixels, 1..8.
                auto group = [&](int i, int n, __m256 kf, __m256i srv, __m256i sgv, __m256i sbv) SR_PERSP16_TARGET __attribute__((always_inline)) {
                    uint8_t *cp8 = crow + (std::ptrdiff_t)i * 2, *dp8 = drow + (std::ptrdiff_t)i * 2;
#if SR_PERSP16_MASKS
                    // The group's own lanes only, read and written under a mask (which touches
                    // nothing past them: no copy at the buffer's side).
                    static_cast<void>(Edge);
                    const __mmask8 lanes = (__mmask8)((1u << n) - 1);
                    const __m256 zv = depths8(z0, kf, vdz);
                    const __m128i hs =
                        _mm256_cvtepi32_epi16(_mm256_srai_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(zv, scale)), 16));
                    const __mmask8 pass =
                        _mm_mask_cmple_epi16_mask(lanes, hs, _mm_xor_si128(_mm_maskz_loadu_epi16(lanes, dp8), flip));
                    if (pass == 0)
                        return;
                    const __m128i old = Blend ? _mm_maskz_loadu_epi16(lanes, cp8) : _mm_setzero_si128();
                    _mm_mask_storeu_epi16(cp8, pass, colour8(clamp, q, uq, vq, kf, srv, sgv, sbv, old));
                    if constexpr (!Blend)
                        _mm_mask_storeu_epi16(dp8, pass, _mm_xor_si128(hs, flip));
#else
                    // The last pixels of a row work on a copy unless the row goes on past them.
                    const bool copied = Edge && i + 8 > room && n < 8;
                    if (copied) {
                        std::memset(ctail, 0, sizeof ctail);
                        std::memset(dtail, 0, sizeof dtail);
                        std::memcpy(ctail, cp8, (size_t)n * 2);
                        std::memcpy(dtail, dp8, (size_t)n * 2);
                        cp8 = ctail;
                        dp8 = dtail;
                    }
                    const __m256 zv = depths8(z0, kf, vdz);
                    const __m128i hs = narrow16(_mm256_srai_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(zv, scale)), 16));
                    const __m128i pass16 = _mm_andnot_si128(
                        _mm_cmpgt_epi16(hs, _mm_xor_si128(_mm_loadu_si128((const __m128i *)dp8), flip)),
                        _mm_loadu_si128((const __m128i *)(first_n + 8 - n)));
                    const int pm = _mm_movemask_epi8(pass16);
                    if (pm == 0)
                        return;
                    const __m128i nd16 = _mm_xor_si128(hs, flip);
                    const __m128i old = Blend ? _mm_loadu_si128((const __m128i *)cp8) : _mm_setzero_si128();
                    const __m128i colour = colour8(clamp, q, uq, vq, kf, srv, sgv, sbv, old);
                    // Only the passing pixels change; a group that passes whole is stored as it is.
                    if constexpr (Blend) {
                        _mm_storeu_si128((__m128i *)cp8, pm == 0xffff ? colour : _mm_blendv_epi8(old, colour, pass16));
                    } else if (pm == 0xffff) {
                        _mm_storeu_si128((__m128i *)cp8, colour);
                        _mm_storeu_si128((__m128i *)dp8, nd16);
                    } else {
                        _mm_storeu_si128((__m128i *)cp8, _mm_blendv_epi8(_mm_loadu_si128((const __m128i *)cp8), colour, pass16));
                        _mm_storeu_si128((__m128i *)dp8, _mm_blendv_epi8(_mm_loadu_si128((const __m128i *)dp8), nd16, pass16));
                    }
                    if (copied) {
                        std::memcpy(crow + (std::ptrdiff_t)i * 2, ctail, (size_t)n * 2);
                        std::memcpy(drow + (std::ptrdiff_t)i * 2, dtail, (size_t)n * 2);
                    }
#endif
                };
                // Most rows fit one group: no loop and no lone pixel after it.
                if (i1 - i0 <= 8) {
                    group(i0, i1 - i0, k0, cr8, cg8, cb8);
                    return;
                }
                __m256 kf = k0;
                int i = i0;
                // A last pixel costs less alone than as a group (under masks it does not).
                for (; i1 - i >= (SR_PERSP16_MASKS ? 1 : 2); i += 8, kf = _mm256_add_ps(kf, eight)) {
                    // min(8, i1 - i) without a branch: the row widths vary too much to predict it.
                    const int left = i1 - i;
                    group(i, 8 + ((left - 8) & ((left - 8) >> 31)), kf, cr8, cg8, cb8);
                    if (Modulate && smooth) {
                        cr8 = _mm256_add_epi32(cr8, step_r);
                        cg8 = _mm256_add_epi32(cg8, step_g);
                        cb8 = _mm256_add_epi32(cb8, step_b);
                    }
                }
                if (i < i1)
                    add_lone(k, i, i0, crow, drow);
            };
            // The last group starts at i1 - 1 at most, so with i1 + 7 <= room its reads stay in the row.
            if ((in_range >> k) & 1)
                row(std::false_type{}, std::false_type{});
            else
                row(std::true_type{}, std::true_type{});
        }
    }
    if (nl > 0) {
        // Only the last flush has lanes never filled: zeros, which read texel 0 (positions are
        // wrapped by the masks), rather than clearing the whole set for every triangle.
        for (int m = nl; m < 8; ++m) {
            lone.z[m] = lone.q[m] = lone.u[m] = lone.v[m] = lone.k[m] = 0.0f;
            lone.cr[m] = lone.cg[m] = lone.cb[m] = 0;
        }
        flush_lone();
    }
    return tested;
}

} // namespace SR_PERSP16_NS
} // namespace sr

#endif

#endif
