// What the one-pass writers share on every path: the texel position in fixed point of an affine
// span, and a span's last pixels drawn one by one (the pixel-by-pixel loop every path matches).
#ifndef SOFTREND_SR_ONEPASS_H
#define SOFTREND_SR_ONEPASS_H

#include "sr_pixels.h"
#include "sr_texture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace sr {

// A texel position in 16.16 fixed point, wrapped into a side of `size` texels (a power of two).
inline uint32_t fixed_texel(float u, int32_t size)
{
    float f = u - (float)texel_floor(u / (float)size) * (float)size;
    if (!(f >= 0.0f && f < (float)size))
        return 0;
    return (uint32_t)(f * 65536.0f);
}

inline uint32_t fixed_step(float d)
{
    return (uint32_t)(int32_t)(std::clamp(d, -16384.0f, 16384.0f) * 65536.0f);
}

// The pixels of a span from i on, one by one.
template <ColourType C, DepthType D, TexelType T, bool Modulate, bool Affine>
SR_INLINE void paint_tail(const SpanIn &s, const Paint &p, int i, const int32_t *rgb, uint32_t fu, uint32_t fv,
                          uint32_t dfu, uint32_t dfv)
{
    const Texture &t = p.texture;
    const uint32_t mu = (uint32_t)t.width - 1, mv = (uint32_t)t.height - 1;
    constexpr bool copy = !Modulate && ((T == TexelType::RGB_565 && C == ColourType::RGB_565) ||
                                        (T == TexelType::RGB_555 && C == ColourType::RGB_555));
    uint32_t r = (uint32_t)rgb[0], g = (uint32_t)rgb[1], b = (uint32_t)rgb[2];
    uint8_t *cp = s.crow + (std::ptrdiff_t)i * bpp<C>();
    for (; i < s.i1; ++i, cp += bpp<C>()) {
        bool pass = true;
        uint32_t nd = 0;
        const float z = depth_at(s.z, s.dz, i - s.i0);
        if constexpr (D == DepthType::D16) {
            uint16_t old;
            nd = depth32(z) >> 16;
            std::memcpy(&old, s.drow + (std::ptrdiff_t)i * 2, 2);
            pass = nd <= old;
        } else if constexpr (D == DepthType::D32) {
            uint32_t old;
            nd = depth32(z);
            std::memcpy(&old, s.drow + (std::ptrdiff_t)i * 4, 4);
            pass = nd <= old;
        }
        if (pass) {
            uint32_t iu, iv;
            if constexpr (Affine) {
                iu = (fu >> 16) & mu;
                iv = (fv >> 16) & mv;
            } else {
                float k = (float)(i - s.i0);
                float w = 1.0f / (s.q + k * s.dq);
                iu = (uint32_t)texel_floor((s.uq + k * s.duq) * w) & mu;
                iv = (uint32_t)texel_floor((s.vq + k * s.dvq) * w) & mv;
            }
            const uint8_t *tp = t.pixels + (std::ptrdiff_t)iv * t.row_bytes + (std::ptrdiff_t)iu * bytes_of(T);
            if constexpr (copy) {
                std::memcpy(cp, tp, 2);
            } else {
                uint32_t c = decode<T>(tp, t.palette);
                if constexpr (Modulate) {
                    uint32_t shade = s.smooth ? (uint32_t)clamp255((int32_t)r) << 16 |
                                                    (uint32_t)clamp255((int32_t)g) << 8 | (uint32_t)clamp255((int32_t)b)
                                              : s.flat;
                    c = modulate(c, shade);
                }
                put<C>(cp, pack<C>((int)((c >> 16) & 0xff), (int)((c >> 8) & 0xff), (int)(c & 0xff)));
            }
            depth_write<D>(s.drow, i, nd);
        }
        if constexpr (Affine) {
            fu += dfu;
            fv += dfv;
        }
        r += (uint32_t)s.drgb[0];
        g += (uint32_t)s.drgb[1];
        b += (uint32_t)s.drgb[2];
    }
}

// The texel position and its step in 16.16 at the first pixel of an affine span.
template <bool Affine>
SR_INLINE void fixed_start(const SpanIn &s, const Texture &t, uint32_t &fu, uint32_t &fv, uint32_t &dfu, uint32_t &dfv)
{
    fu = fv = dfu = dfv = 0;
    if constexpr (Affine) {
        fu = fixed_texel(s.uq / s.q, t.width);
        fv = fixed_texel(s.vq / s.q, t.height);
        dfu = fixed_step(s.duq / s.q);
        dfv = fixed_step(s.dvq / s.q);
    }
}

} // namespace sr

#endif
