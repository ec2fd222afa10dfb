// The lean perspective pass built for AVX-512: the same operations as the AVX2 one (sr_persp16.h),
// which with 32 vector registers keeps its constants in them instead of reloading them from the
// stack. Chosen at run time where the processor has it (`sr::simd_path`).
#define SR_KEEP(v) __asm__("" : "+v"(v))
#include "sr_wide.h"

#if defined(SR_HAVE_AVX2)
#define SR_PERSP16_TARGET SR_AVX512
#define SR_PERSP16_NS avx512
#define SR_PERSP16_MASKS 1
#include "sr_persp16.h"

namespace sr {
namespace avx512 {

#define SR_PERSP16_EACH(C, T)                                                                                       \
    template uint64_t paint_tri_persp16<ColourType::C, TexelType::T, false, false>(const TriRows &, const Paint &,  \
                                                                                   const uint8_t *);                \
    template uint64_t paint_tri_persp16<ColourType::C, TexelType::T, false, true>(const TriRows &, const Paint &,   \
                                                                                  const uint8_t *);                 \
    template uint64_t paint_tri_persp16<ColourType::C, TexelType::T, true, false>(const TriRows &, const Paint &,   \
                                                                                  const uint8_t *);                 \
    template uint64_t paint_tri_persp16<ColourType::C, TexelType::T, true, true>(const TriRows &, const Paint &,    \
                                                                                 const uint8_t *);
SR_PERSP16_EACH(RGB_565, RGB_565)
SR_PERSP16_EACH(RGB_565, RGB_555)
SR_PERSP16_EACH(RGB_555, RGB_565)
SR_PERSP16_EACH(RGB_555, RGB_555)

} // namespace avx512
} // namespace sr
#endif
