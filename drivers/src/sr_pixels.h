// What every writer does to a pixel and a row: colours packed for and read from the buffer, depth
// values, and a triangle's rows (their ends and first values) as Raster::triangle and the wide
// writers' row walkers work them out.
#ifndef SOFTREND_SR_PIXELS_H
#define SOFTREND_SR_PIXELS_H

#include "sr_raster.h"
#include "sr_rows.h"
#include "sr_texture.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace sr {

template <ColourType C>
inline uint32_t pack(int r, int g, int b)
{
    if constexpr (C == ColourType::RGB_565)
        return (uint32_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    else if constexpr (C == ColourType::RGB_555)
        return (uint32_t)(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    else if constexpr (C == ColourType::RGBA_8888)
        return 0xff000000u | (uint32_t)(r << 16) | (uint32_t)(g << 8) | (uint32_t)b;
    else
        return (uint32_t)(r << 16) | (uint32_t)(g << 8) | (uint32_t)b;
}

template <ColourType C>
inline void put(uint8_t *p, uint32_t v)
{
    if constexpr (C == ColourType::RGB_565 || C == ColourType::RGB_555) {
        uint16_t w = (uint16_t)v;
        std::memcpy(p, &w, 2);
    } else if constexpr (C == ColourType::RGB_888) {
        p[0] = (uint8_t)v;
        p[1] = (uint8_t)(v >> 8);
        p[2] = (uint8_t)(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

template <ColourType C>
constexpr int bpp()
{
    return C == ColourType::RGB_888 ? 3 : (C == ColourType::RGB_565 || C == ColourType::RGB_555) ? 2 : 4;
}

inline int clamp255(int32_t v)
{
    v >>= 16;
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// 32-bit depth of a screen z that lies within (-32768, 32768).
inline uint32_t depth32(float z)
{
    return (uint32_t)(int32_t)(z * 65536.0f) + 0x80000000u;
}

inline Edge make_edge(const SVert &top, const SVert &bottom)
{
    return Edge{top.x, top.y, (bottom.x - top.x) / (bottom.y - top.y)};
}

inline float edge_x(const Edge &e, float yc)
{
    return e.x0 + (yc - e.y0) * e.slope;
}

// First pixel index whose centre is at or after v, clamped to [0, limit].
inline int first_at_or_after(float v, int limit)
{
    float f = std::ceil(v - 0.5f);
    if (!(f > 0.0f))
        return 0;
    if (f > (float)limit)
        return limit;
    return (int)f;
}

// Pixels i0..i1-1 of row j; false when the row has none.
SR_INLINE bool row_extent(const TriRows &t, int j, SpanIn &in)
{
    const float yc = (float)j + 0.5f;
    const float xs = edge_x(t.lng, yc);
    const float xo = (yc < t.y1 && t.has_upper) ? edge_x(t.upper, yc)
                     : t.has_lower              ? edge_x(t.lower, yc)
                                                : edge_x(t.upper, yc);
    const float xl = t.long_left ? xs : xo, xr = t.long_left ? xo : xs;
    in.i0 = first_at_or_after(xl, t.w);
    in.i1 = first_at_or_after(xr, t.w);
    return in.i0 < in.i1;
}

// The values at the first pixel of row j (its extent already set).
SR_INLINE void row_values(const TriRows &t, int j, SpanIn &in)
{
    const float yc = (float)j + 0.5f;
    const float fx = (float)in.i0 + 0.5f - t.x0, fy = yc - t.y0;
    in.z = t.z0 + t.dzdx * fx + t.dzdy * fy;
    if (t.smooth)
        for (int k = 0; k < 3; ++k)
            in.rgb[k] = (int32_t)((t.rgb0[k] + t.drdx[k] * fx + t.drdy[k] * fy) * 65536.0f);
    in.crow = t.cpix + (std::ptrdiff_t)j * t.cstride;
    in.drow = t.dpix ? t.dpix + (std::ptrdiff_t)j * t.dstride : nullptr;
    if (t.textured) {
        in.q = t.tv0[0] + t.tdx[0] * fx + t.tdy[0] * fy;
        in.uq = t.tv0[1] + t.tdx[1] * fx + t.tdy[1] * fy;
        in.vq = t.tv0[2] + t.tdx[2] * fx + t.tdy[2] * fy;
    }
}

// The parts of a row that stay the same along the triangle.
SR_INLINE void row_constants(const TriRows &t, SpanIn &in)
{
    in.z = 0;
    in.dz = t.dzdx;
    for (int k = 0; k < 3; ++k) {
        in.rgb[k] = 0;
        in.drgb[k] = t.drgb[k];
    }
    in.smooth = t.smooth;
    in.flat = t.flat_rgb;
    in.q = in.uq = in.vq = 0;
    in.dq = in.duq = in.dvq = 0;
    if (t.textured) {
        in.dq = t.tdx[0];
        in.duq = t.tdx[1];
        in.dvq = t.tdx[2];
    }
    in.room = t.w;
}

template <DepthType D>
inline void depth_write(uint8_t *drow, int i, uint32_t d)
{
    if constexpr (D == DepthType::D16) {
        uint16_t v = (uint16_t)d;
        std::memcpy(drow + (std::ptrdiff_t)i * 2, &v, 2);
    } else if constexpr (D == DepthType::D32) {
        std::memcpy(drow + (std::ptrdiff_t)i * 4, &d, 4);
    }
}

// 8-bit channels of a stored pixel.
template <ColourType C>
inline uint32_t unpack(const uint8_t *p)
{
    if constexpr (C == ColourType::RGB_565 || C == ColourType::RGB_555) {
        uint16_t w;
        std::memcpy(&w, p, 2);
        return C == ColourType::RGB_565 ? expand565(w) : expand555(w);
    } else if constexpr (C == ColourType::RGB_888) {
        return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    } else {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return w & 0xffffffu;
    }
}

inline uint32_t modulate(uint32_t t, uint32_t c)
{
    uint32_t r = (((t >> 16) & 0xff) * (((c >> 16) & 0xff) + 1)) >> 8;
    uint32_t g = (((t >> 8) & 0xff) * (((c >> 8) & 0xff) + 1)) >> 8;
    uint32_t b = ((t & 0xff) * ((c & 0xff) + 1)) >> 8;
    return r << 16 | g << 8 | b;
}

// a towards b by f / 256 (f 0..256), three channels.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t f)
{
    uint32_t g = 256 - f;
    uint32_t rb = (((a & 0xff00ffu) * g + (b & 0xff00ffu) * f) >> 8) & 0xff00ffu;
    uint32_t gg = (((a & 0xff00u) * g + (b & 0xff00u) * f) >> 8) & 0xff00u;
    return rb | gg;
}

// 8-bit alpha to cover 0..256, halved for a blended surface.
inline uint16_t cover_of(uint32_t alpha, bool blend)
{
    uint32_t c = alpha + (alpha >> 7);
    return (uint16_t)(blend ? c >> 1 : c);
}

} // namespace sr

#endif
