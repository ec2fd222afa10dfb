// Pixel rows the window system works on every frame: 16-bit DIB rows widened into a window's
// 0x00RRGGBB store, and stored rows written out to the display, 1:1 or widened to a full screen.
// Each has a plain loop, an SSE2 and an AVX2 form that give the same bytes; the widest the processor
// has is used, and VokPixelPath forces another (tests compare them, benchmarks time them).
#pragma once

#include <cstddef>
#include <cstdint>
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace plat {

enum PixelPath { PixelPlain = 0, PixelSse2 = 1, PixelAvx2 = 2 };

// The path in use (capped by what the processor has).
int pixel_path();

// A 5-bit channel c widened to 8 bits is (c << 3) | (c >> 2) = 33c / 4, a 6-bit one (c << 2) | (c >> 4)
// = 65c / 16: one high-half multiply of the channel left where the word holds it.
template <bool G6>
inline void row16_plain(const uint8_t* src, uint32_t* out, int n)
{
    for (int i = 0; i < n; ++i) {
        uint32_t v = uint32_t(src[2 * i]) | uint32_t(src[2 * i + 1]) << 8;
        uint32_t r = (v >> (G6 ? 11 : 10)) & 31, b = v & 31;
        uint32_t g = G6 ? (v >> 5) & 63 : (v >> 5) & 31;
        uint32_t g8 = G6 ? (g << 2 | g >> 4) : (g << 3 | g >> 2);
        out[i] = (r << 3 | r >> 2) << 16 | g8 << 8 | (b << 3 | b >> 2);
    }
}

#ifdef __x86_64__
// 16-bit rows as the games present them every frame (5-6-5 or 5-5-5), eight pixels a step.
template <bool G6>
inline void row16_sse2(const uint8_t* src, uint32_t* out, int n)
{
    int i = 0;
    const __m128i m5 = _mm_set1_epi16(31), mg = _mm_set1_epi16(G6 ? 63 : 31);
    for (; i + 8 <= n; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        __m128i r = _mm_and_si128(_mm_srli_epi16(v, G6 ? 11 : 10), m5);
        __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), mg);
        __m128i b = _mm_and_si128(v, m5);
        r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        g = G6 ? _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4))
               : _mm_or_si128(_mm_slli_epi16(g, 3), _mm_srli_epi16(g, 2));
        b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        // 16-bit G:B beside 16-bit 0:R makes the 0x00RRGGBB words.
        __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi16(gb, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_unpackhi_epi16(gb, r));
    }
    row16_plain<G6>(src + 2 * i, out + i, n - i);
}

// Sixteen pixels a step, each channel widened by one multiply (the loop is bound by instructions,
// not by the memory: the SSE2 form is no faster than the compiler's plain loop).
template <bool G6>
__attribute__((target("avx2"))) inline void row16_avx2(const uint8_t* src, uint32_t* out, int n)
{
    int i = 0;
    const __m256i mr = _mm256_set1_epi16(short(G6 ? 0xF800 : 0x7C00)), mg = _mm256_set1_epi16(G6 ? 0x07E0 : 0x03E0);
    const __m256i kr = _mm256_set1_epi16(G6 ? 264 : 528), kg = _mm256_set1_epi16(short(G6 ? 8320 : 16896)),
                  kb = _mm256_set1_epi16(264);
    for (; i + 16 <= n; i += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
        const __m256i r = _mm256_mulhi_epu16(_mm256_and_si256(v, mr), kr);
        const __m256i g = _mm256_mulhi_epu16(_mm256_and_si256(v, mg), kg);
        const __m256i b = _mm256_mulhi_epu16(_mm256_slli_epi16(v, 11), kb);
        const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
        // Unpacking works within each 128-bit half: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i lo = _mm256_unpacklo_epi16(gb, r), hi = _mm256_unpackhi_epi16(gb, r);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    row16_sse2<G6>(src + 2 * i, out + i, n - i);
}
#endif

template <bool G6>
inline void row16(const uint8_t* src, uint32_t* out, int n, int path)
{
#ifdef __x86_64__
    if (path >= PixelAvx2) return row16_avx2<G6>(src, out, n);
    if (path >= PixelSse2) return row16_sse2<G6>(src, out, n);
#endif
    row16_plain<G6>(src, out, n);
}

// One row of pixels copied. Not memcpy: glibc copies rows of a few KB with `rep movsb`, which on
// some processors (AMD's among them) runs many times slower for some source and destination
// offsets; a frame copied row by row that way cost 15 times a memcpy of the whole frame.
inline void copy_row(uint32_t* to, const uint32_t* from, size_t n)
{
    size_t i = 0;
#ifdef __x86_64__
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 4));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 4), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 12), d);
    }
#endif
    for (; i < n; ++i) to[i] = from[i];
}

// A row widened by nearest pixel: out[i] = in[cols[i]] for n pixels, the columns never going back.
inline void widen_row_plain(const uint32_t* in, const int* cols, uint32_t* out, int n)
{
    for (int i = 0; i < n; ++i) out[i] = in[cols[i]];
}

#ifdef __x86_64__
// Eight pixels a step where they come from eight neighbours (a picture made larger): one load from
// the row and one permute. `w` is the source row's length; steps that reach further go one by one.
__attribute__((target("avx2"))) inline void widen_row_avx2(const uint32_t* in, int w, const int* cols, uint32_t* out,
                                                            int n)
{
    int i = 0;
    if (w >= 8) {
        for (; i + 8 <= n; i += 8) {
            const int base = cols[i] < w - 8 ? cols[i] : w - 8;
            if (unsigned(cols[i + 7] - base) >= 8u) {
                widen_row_plain(in, cols + i, out + i, 8);
                continue;
            }
            const __m256i at = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i)),
                                                _mm256_set1_epi32(base));
            const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + base));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(px, at));
        }
    }
    widen_row_plain(in, cols + i, out + i, n - i);
}
#endif

inline void widen_row(const uint32_t* in, int w, const int* cols, uint32_t* out, int n, int path)
{
#ifdef __x86_64__
    if (path >= PixelAvx2) return widen_row_avx2(in, w, cols, out, n);
#endif
    widen_row_plain(in, cols, out, n);
}

}  // namespace plat
