// The writers' tables: each kind of writer fills its entries where it is built, for one colour
// and depth layout (sr_spans.cpp, sr_onepass.cpp, sr_direct.cpp); Raster picks them by its target.
#ifndef SOFTREND_SR_WRITERS_H
#define SOFTREND_SR_WRITERS_H

#include "sr_raster.h"
#include "sr_wide.h"

namespace sr {

// What the processor has: a forced path it lacks is skipped at the draw.
extern const bool cpu_avx2, cpu_avx512;

// The plain writers (smooth and flat, untextured) and the run writer, which takes every other paint.
template <ColourType C, DepthType D>
void plain_writers(Raster::SpanFn &smooth, Raster::SpanFn &flat, Raster::PaintFn &any);

// Of a 16-bit buffer: the one-pass writers (f, tri) and the direct writers (direct, direct_tri).
template <ColourType C, DepthType D>
void onepass_writers(Raster::FastWriters &t);
template <ColourType C, DepthType D>
void direct_writers(Raster::FastWriters &t);

#if defined(SR_HAVE_AVX2)
// The lean pass on the path asked for: with AVX-512 where the processor has it.
template <ColourType C, TexelType T, bool Modulate, bool Blend>
SR_AVX2 SR_INLINE uint64_t paint_tri_persp16(const TriRows &rows, const Paint &paint, const uint8_t *lowest)
{
    if (simd_path == SimdPath::AVX512 && cpu_avx512)
        return avx512::paint_tri_persp16<C, T, Modulate, Blend>(rows, paint, lowest);
    return avx2::paint_tri_persp16<C, T, Modulate, Blend>(rows, paint, lowest);
}
#endif

// The depth layouts of a writer's table, and the 16-bit colour layouts of the wide writers.
#define SR_EACH_DEPTH(F, C) F(C, None) F(C, D16) F(C, D32)
#define SR_EACH_16BIT(F) SR_EACH_DEPTH(F, RGB_565) SR_EACH_DEPTH(F, RGB_555)

} // namespace sr

#endif
