// The direct writer: nearest-texel, non-decal 565, 555 and index 8 surfaces into 16-bit buffers
// that the one-pass writers leave (blended ones, maps whose sides are not powers of two), each pixel
// tested, sampled, shaded and written on its own; with AVX2 eight pixels in lanes and a whole
// triangle's rows in one call.
#include "sr_pixels.h"
#include "sr_texture.h"
#include "sr_lanes.h"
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

namespace sr {

namespace {

// A wrapped texel index; the modulo only for an index outside the side (rare on a game surface).
template <bool Pow2>
SR_INLINE int32_t wrap_index(int32_t i, int32_t size)
{
    if constexpr (Pow2) {
        return i & (size - 1);
    } else {
        if ((uint32_t)i < (uint32_t)size)
            return i;
        int32_t r = i % size;
        return r < 0 ? r + size : r;
    }
}

// The rest of a pixel of the direct writer once its depth passed and its texel is known.
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Blend>
SR_INLINE void direct_finish(const SpanIn &s, const Paint &p, int i, uint32_t nd, int32_t iu, int32_t iv, uint32_t sh)
{
    const Texture &t = p.texture;
    const uint32_t tx = decode<T>(t.pixels + (std::ptrdiff_t)iv * t.row_bytes + (std::ptrdiff_t)iu * bytes_of(T), t.palette);
    uint8_t *cp = s.crow + (std::ptrdiff_t)i * bpp<C>();
    uint32_t c = Modulate ? modulate(tx, sh) : tx & 0xffffffu;
    const uint16_t cover = cover_of(tx >> 24, Blend);
    if (cover >= 256) {
        put<C>(cp, pack<C>((int)(c >> 16), (int)((c >> 8) & 0xff), (int)(c & 0xff)));
        depth_write<D>(s.drow, i, nd);
    } else if (cover) {
        c = mix(unpack<C>(cp), c, cover);
        put<C>(cp, pack<C>((int)(c >> 16), (int)((c >> 8) & 0xff), (int)(c & 0xff)));
    }
}

#if defined(SR_HAVE_AVX2)
// texel_floor of eight positions.
SR_AVX2 SR_INLINE __m256i texel_floor8(__m256 t)
{
    const __m256 ok = less(magnitude(t), all8f(1.0e9f));
    __m256i i = trunc8(t);
    i = add32(i, as_ints(greater(float8(i), t)));
    return i & as_ints(ok);
}

// 8-bit channels of eight stored 16-bit pixels.
template <ColourType C>
SR_AVX2 SR_INLINE void expand_stored8(__m256i p, __m256i &r, __m256i &g, __m256i &b)
{
    const __m256i m5 = all8(31);
    const __m256i r5 = shr32(p, C == ColourType::RGB_565 ? 11 : 10) & m5;
    const __m256i b5 = p & m5;
    r = shl32(r5, 3) | shr32(r5, 2);
    b = shl32(b5, 3) | shr32(b5, 2);
    if constexpr (C == ColourType::RGB_565) {
        const __m256i g6 = shr32(p, 5) & all8(63);
        g = shl32(g6, 2) | shr32(g6, 4);
    } else {
        const __m256i g5 = shr32(p, 5) & m5;
        g = shl32(g5, 3) | shr32(g5, 2);
    }
}

// One shaded channel at k pixels along a row, 0..255 (the values the adding writer reaches).
SR_AVX2 SR_INLINE __m256i shade_channel8(int32_t at0, int32_t step, __m256i k)
{
    const __m256i c = add32(all8(at0), mul32(k, all8(step)));
    return min32(max32(sar32(c, 16), zero8()), all8(255));
}

// One channel of a towards b by f / 256, g = 256 - f.
SR_AVX2 SR_INLINE __m256i mix_channel8(__m256i a, __m256i b, __m256i g, __m256i f)
{
    return shr32(add32(mul32(a, g), mul32(b, f)), 8);
}

// Eight 32-bit lanes (each below 65536) into eight 16-bit values in order.
SR_AVX2 SR_INLINE __m128i narrow8(__m256i v)
{
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08));
}

// Eight pixels at a time of the direct writer, the scalar operations in lanes in the same order (so
// the same values): the depth test, the divided texel positions, the shading, the modulation and
// the blend; only the texel reads go one by one. Answers the first pixel left. The colour buffer
// is 16-bit.
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Blend, bool Pow2>
SR_AVX2 SR_INLINE int direct_row8(const SpanIn &s, const Paint &p)
{
    static_assert(C == ColourType::RGB_565 || C == ColourType::RGB_555);
    const Texture &tex = p.texture;
    const uint8_t *tpix = tex.pixels;
    const std::ptrdiff_t trow = tex.row_bytes;
    const uint32_t *palette = tex.palette;
    const int32_t tw = tex.width, th = tex.height;
    const __m256i lane = count8();
    const __m256 vz = all8f(s.z), vdz = all8f(s.dz), scale = all8f(65536.0f);
    const __m256 vq = all8f(s.q), vdq = all8f(s.dq), vuq = all8f(s.uq), vduq = all8f(s.duq), vvq = all8f(s.vq),
                 vdvq = all8f(s.dvq);
    const __m256 one = all8f(1.0f);
    const __m256i flip = all8((int)0x80000000u);
    const __m256i wmask = all8(tw - 1), hmask = all8(th - 1);
    const __m256i zero = zero8(), c255 = all8(255), c256 = all8(256);
    // The shade of a flat surface, a channel a register.
    __m256i sr = all8((int)((s.flat >> 16) & 0xff)), sg = all8((int)((s.flat >> 8) & 0xff)), sb = all8((int)(s.flat & 0xff));
    alignas(32) int32_t iu[8], iv[8];
    alignas(32) uint32_t tx[8];
    // A last part group is read whole where the row has room (its lanes past the end left out).
    int i = s.i0;
    for (; i + 8 <= s.i1 || (i < s.i1 && i + 8 <= s.room); i += 8) {
        const __m256i kk = add32(all8(i - s.i0), lane);
        const __m256 k = float8(kk);
        __m256i pass = gt32(all8(s.i1 - i), lane);
        __m256i d = zero, dold = zero;
        if constexpr (D != DepthType::None) {
            const __m256 z = vz + k * vdz;
            d = add32(trunc8(z * scale), flip);
            if constexpr (D == DepthType::D16) {
                d = shr32(d, 16);
                dold = widen16(s.drow + (std::ptrdiff_t)i * 2);
            } else {
                dold = load256(s.drow + (std::ptrdiff_t)i * 4);
            }
            // Unsigned "new <= old": the larger of the two is old.
            pass = pass & eq32(maxu32(d, dold), dold);
            if (none(pass))
                continue;
        }
        const __m256 w = one / (vq + k * vdq);
        __m256i u = texel_floor8((vuq + k * vduq) * w);
        __m256i v = texel_floor8((vvq + k * vdvq) * w);
        if constexpr (Pow2) {
            u = u & wmask;
            v = v & hmask;
        }
        store256a(iu, u);
        store256a(iv, v);
        // Every lane's texel is read (lanes that failed or lie past the row's end too): each
        // position is wrapped into the map.
        for (int j = 0; j < 8; ++j) {
            const int32_t a = Pow2 ? iu[j] : wrap_index<false>(iu[j], tw), b = Pow2 ? iv[j] : wrap_index<false>(iv[j], th);
            const uint8_t *at = tpix + (std::ptrdiff_t)b * trow + (std::ptrdiff_t)a * bytes_of(T);
            if constexpr (T == TexelType::Index8) {
                tx[j] = palette[*at];
            } else {
                uint16_t w16;
                std::memcpy(&w16, at, 2);
                tx[j] = w16;
            }
        }
        __m256i t = load256a(tx);
        if constexpr (T != TexelType::Index8) {
            // The 16-bit texels widened as decode widens them, opaque.
            __m256i er, eg, eb;
            expand_stored8<T == TexelType::RGB_565 ? ColourType::RGB_565 : ColourType::RGB_555>(t, er, eg, eb);
            t = (all8((int)0xff000000u) | shl32(er, 16)) | (shl32(eg, 8) | eb);
        }
        __m256i cr = shr32(t, 16) & c255, cg = shr32(t, 8) & c255, cb = t & c255;
        if constexpr (Modulate) {
            if (s.smooth) {
                sr = shade_channel8(s.rgb[0], s.drgb[0], kk);
                sg = shade_channel8(s.rgb[1], s.drgb[1], kk);
                sb = shade_channel8(s.rgb[2], s.drgb[2], kk);
            }
            const __m256i c1 = all8(1);
            cr = shr32(mul32(cr, add32(sr, c1)), 8);
            cg = shr32(mul32(cg, add32(sg, c1)), 8);
            cb = shr32(mul32(cb, add32(sb, c1)), 8);
        }
        const __m256i alpha = shr32(t, 24);
        __m256i cover = add32(alpha, shr32(alpha, 7));
        if constexpr (Blend)
            cover = shr32(cover, 1);
        const __m256i whole = gt32(cover, c255);
        const __m256i shown = pass & gt32(cover, zero);
        uint8_t *const cp = s.crow + (std::ptrdiff_t)i * 2;
        const __m256i old = widen16(cp);
        if (!within(shown, whole)) {
            // Some shown lane is part covered: it mixes with what is there.
            __m256i orr, og, ob;
            expand_stored8<C>(old, orr, og, ob);
            const __m256i g = sub32(c256, cover);
            cr = blend(whole, cr, mix_channel8(orr, cr, g, cover));
            cg = blend(whole, cg, mix_channel8(og, cg, g, cover));
            cb = blend(whole, cb, mix_channel8(ob, cb, g, cover));
        }
        __m256i packed;
        if constexpr (C == ColourType::RGB_565)
            packed = (shl32(shr32(cr, 3), 11) | shl32(shr32(cg, 2), 5)) | shr32(cb, 3);
        else
            packed = (shl32(shr32(cr, 3), 10) | shl32(shr32(cg, 3), 5)) | shr32(cb, 3);
        store128(cp, narrow8(blend(shown, packed, old)));
        if constexpr (D != DepthType::None) {
            const __m256i nd = blend(shown & whole, d, dold);
            if constexpr (D == DepthType::D16)
                store128(s.drow + (std::ptrdiff_t)i * 2, narrow8(nd));
            else
                store256(s.drow + (std::ptrdiff_t)i * 4, nd);
        }
    }
    return std::min(i, s.i1);
}

template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Blend, bool Pow2>
SR_AVX2 __attribute__((noinline)) int direct8_avx2(const SpanIn &s, const Paint &p)
{
    return direct_row8<C, D, T, Modulate, Blend, Pow2>(s, p);
}
#endif

// Pixels i..i1-1 of the direct writer one by one.
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Blend, bool Pow2>
void direct_scalar(const SpanIn &s, const Paint &p, int i)
{
    const int32_t tw = p.texture.width, th = p.texture.height;
    for (; i < s.i1; ++i) {
        const int kk = i - s.i0;
        uint32_t nd = 0;
        if constexpr (D == DepthType::D16) {
            uint16_t old;
            nd = (uint16_t)(depth32(depth_at(s.z, s.dz, kk)) >> 16);
            std::memcpy(&old, s.drow + (std::ptrdiff_t)i * 2, 2);
            if (nd > old)
                continue;
        } else if constexpr (D == DepthType::D32) {
            uint32_t old;
            nd = depth32(depth_at(s.z, s.dz, kk));
            std::memcpy(&old, s.drow + (std::ptrdiff_t)i * 4, 4);
            if (nd > old)
                continue;
        }
        const float k = (float)kk;
        const float w = 1.0f / (s.q + k * s.dq);
        const float u = (s.uq + k * s.duq) * w, v = (s.vq + k * s.dvq) * w;
        uint32_t sh = s.flat;
        if (Modulate && s.smooth) {
            int ch[3];
            for (int q = 0; q < 3; ++q)
                ch[q] = clamp255((int32_t)((uint32_t)s.rgb[q] + (uint32_t)kk * (uint32_t)s.drgb[q]));
            sh = (uint32_t)ch[0] << 16 | (uint32_t)ch[1] << 8 | (uint32_t)ch[2];
        }
        direct_finish<C, D, T, Modulate, Blend>(s, p, i, nd, wrap_index<Pow2>(texel_floor(u), tw),
                                                wrap_index<Pow2>(texel_floor(v), th), sh);
    }
}

// The run writer's values for a nearest-texel surface that is not decal, with nothing set aside:
// an opaque texture of any side (the balls' 192 x 128 map) and the blended ones (shadows, glows).
// Each pixel is tested, sampled, shaded and written alone; a row writes each pixel once, so that
// order gives what the run writer's tests-first order gives.
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Blend, bool Pow2>
void paint_direct(const SpanIn &s, const Paint &p)
{
    int i = s.i0;
#if defined(SR_HAVE_AVX2)
    if (simd_path >= SimdPath::AVX2 && cpu_avx2)
        i = direct8_avx2<C, D, T, Modulate, Blend, Pow2>(s, p);
#endif
    direct_scalar<C, D, T, Modulate, Blend, Pow2>(s, p, i);
}

#if defined(SR_HAVE_AVX2)
// The direct writer over a whole triangle's rows in one call: the rows of small shapes (shadows,
// balls) are a few pixels long, and a call per row cost more than its pixels.
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Blend, bool Pow2>
SR_AVX2 uint64_t direct_tri_avx2(const TriRows &r, const Paint &p)
{
    if constexpr (Blend && Pow2 && D == DepthType::D16 && T != TexelType::Index8) {
        // Opaque texels over a power-of-two map into 16-bit depth: the lean pass, mixing.
        const Texture &t = p.texture;
        const std::ptrdiff_t trow = t.row_bytes;
        const int64_t extent = (int64_t)(t.height - 1) * (trow < 0 ? -trow : trow) + (int64_t)t.width * 2;
        if (extent <= INT32_MAX && r.dpix)
            return paint_tri_persp16<C, T, Modulate, true>(r, p, trow < 0 ? t.pixels + (std::ptrdiff_t)(t.height - 1) * trow
                                                                          : t.pixels);
    }
    SpanIn in;
    row_constants(r, in);
    uint64_t tested = 0;
    for (int j = r.j0; j < r.j1; ++j) {
        if (!row_extent(r, j, in))
            continue;
        row_values(r, j, in);
        tested += (uint64_t)(in.i1 - in.i0);
        const int i = direct_row8<C, D, T, Modulate, Blend, Pow2>(in, p);
        if (i < in.i1)
            direct_scalar<C, D, T, Modulate, Blend, Pow2>(in, p, i);
    }
    return tested;
}
#endif

template <ColourType C, DepthType D, TexelType T>
void fill_direct(Raster::PaintFn (&f)[2][2][2], Raster::FastWriters::TriFn (&tri)[2][2][2])
{
#if defined(SR_HAVE_AVX2)
    tri[0][0][0] = &direct_tri_avx2<C, D, T, false, false, false>;
    tri[0][0][1] = &direct_tri_avx2<C, D, T, false, false, true>;
    tri[0][1][0] = &direct_tri_avx2<C, D, T, false, true, false>;
    tri[0][1][1] = &direct_tri_avx2<C, D, T, false, true, true>;
    tri[1][0][0] = &direct_tri_avx2<C, D, T, true, false, false>;
    tri[1][0][1] = &direct_tri_avx2<C, D, T, true, false, true>;
    tri[1][1][0] = &direct_tri_avx2<C, D, T, true, true, false>;
    tri[1][1][1] = &direct_tri_avx2<C, D, T, true, true, true>;
#else
    for (auto &a : tri)
        for (auto &b : a)
            for (auto &c : b)
                c = nullptr;
#endif
    f[0][0][0] = &paint_direct<C, D, T, false, false, false>;
    f[0][0][1] = &paint_direct<C, D, T, false, false, true>;
    f[0][1][0] = &paint_direct<C, D, T, false, true, false>;
    f[0][1][1] = &paint_direct<C, D, T, false, true, true>;
    f[1][0][0] = &paint_direct<C, D, T, true, false, false>;
    f[1][0][1] = &paint_direct<C, D, T, true, false, true>;
    f[1][1][0] = &paint_direct<C, D, T, true, true, false>;
    f[1][1][1] = &paint_direct<C, D, T, true, true, true>;
}

} // namespace

template <ColourType C, DepthType D>
void direct_writers(Raster::FastWriters &t)
{
    fill_direct<C, D, TexelType::RGB_565>(t.direct[0], t.direct_tri[0]);
    fill_direct<C, D, TexelType::RGB_555>(t.direct[1], t.direct_tri[1]);
    fill_direct<C, D, TexelType::Index8>(t.direct[2], t.direct_tri[2]);
}

#define SR_DIRECT(C, D) template void direct_writers<ColourType::C, DepthType::D>(Raster::FastWriters &);
SR_EACH_16BIT(SR_DIRECT)

} // namespace sr
