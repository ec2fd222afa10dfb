// The plain writers (a smooth or flat colour, untextured) and the run writer, which takes every
// textured or blended paint the one-pass and direct writers leave: bilinear, decal, any texel layout,
// any buffer.
#include "sr_pixels.h"
#include "sr_texture.h"
#include "sr_writers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace sr {

namespace {

// Writes pixels i0..i1-1 of one row. The depth test is "new <= stored", so re-drawing the same
// geometry over a restored depth buffer passes.
template <ColourType C, DepthType D, bool Smooth>
void span(uint8_t *crow, uint8_t *drow, int i0, int i1, float z, float dz, const int32_t *rgb, const int32_t *drgb,
          uint32_t flat)
{
    uint8_t *cp = crow + (std::ptrdiff_t)i0 * bpp<C>();
    int32_t r = 0, g = 0, b = 0;
    if constexpr (Smooth) {
        r = rgb[0];
        g = rgb[1];
        b = rgb[2];
    }
    for (int i = i0; i < i1; ++i, cp += bpp<C>()) {
        bool pass = true;
        const float zi = depth_at(z, dz, i - i0);
        if constexpr (D == DepthType::D16) {
            uint8_t *dp = drow + (std::ptrdiff_t)i * 2;
            uint16_t old, nd = (uint16_t)(depth32(zi) >> 16);
            std::memcpy(&old, dp, 2);
            pass = nd <= old;
            if (pass)
                std::memcpy(dp, &nd, 2);
        } else if constexpr (D == DepthType::D32) {
            uint8_t *dp = drow + (std::ptrdiff_t)i * 4;
            uint32_t old, nd = depth32(zi);
            std::memcpy(&old, dp, 4);
            pass = nd <= old;
            if (pass)
                std::memcpy(dp, &nd, 4);
        }
        if (pass) {
            if constexpr (Smooth)
                put<C>(cp, pack<C>(clamp255(r), clamp255(g), clamp255(b)));
            else
                put<C>(cp, flat);
        }
        if constexpr (Smooth) {
            r += drgb[0];
            g += drgb[1];
            b += drgb[2];
        }
    }
}

// The textured and blended writers work a row in runs: the depth test picks the pixels that pass,
// then only those are sampled, shaded and written.
constexpr int RUN = 64;

struct Run {
    int n = 0;            // pixels that passed
    uint8_t at[RUN];      // their places in the run
    uint32_t depth[RUN];  // their new depth values
    uint32_t colour[RUN]; // 0x00RRGGBB
    uint16_t cover[RUN];  // 0..256: 256 replaces what is there (and writes depth), 0 leaves it
};

template <DepthType D>
inline void depth_test(const SpanIn &s, int k0, int n, Run &r)
{
    r.n = 0;
    for (int k = 0; k < n; ++k) {
        const float z = depth_at(s.z, s.dz, k0 + k - s.i0);
        if constexpr (D == DepthType::D16) {
            uint16_t old, nd = (uint16_t)(depth32(z) >> 16);
            std::memcpy(&old, s.drow + (std::ptrdiff_t)(k0 + k) * 2, 2);
            if (nd <= old) {
                r.at[r.n] = (uint8_t)k;
                r.depth[r.n++] = nd;
            }
        } else if constexpr (D == DepthType::D32) {
            uint32_t old, nd = depth32(z);
            std::memcpy(&old, s.drow + (std::ptrdiff_t)(k0 + k) * 4, 4);
            if (nd <= old) {
                r.at[r.n] = (uint8_t)k;
                r.depth[r.n++] = nd;
            }
        } else {
            r.at[r.n++] = (uint8_t)k;
        }
    }
}

// Texel positions of the passing pixels: (u/w, v/w) over 1/w, exact at every pixel.
inline void texel_positions(const SpanIn &s, int off, const Run &r, float *u, float *v)
{
    for (int j = 0; j < r.n; ++j) {
        float k = (float)(off + r.at[j]);
        float w = 1.0f / (s.q + k * s.dq);
        u[j] = (s.uq + k * s.duq) * w;
        v[j] = (s.vq + k * s.dvq) * w;
    }
}

// The shaded colour of the passing pixels, 0x00RRGGBB.
inline void shaded(const SpanIn &s, int off, const Run &r, uint32_t *out)
{
    if (!s.smooth) {
        for (int j = 0; j < r.n; ++j)
            out[j] = s.flat;
        return;
    }
    for (int j = 0; j < r.n; ++j) {
        uint32_t k = (uint32_t)(off + r.at[j]);
        // The same values the plain writer reaches by adding the steps (wrapping alike).
        int c[3];
        for (int q = 0; q < 3; ++q)
            c[q] = clamp255((int32_t)((uint32_t)s.rgb[q] + k * (uint32_t)s.drgb[q]));
        out[j] = (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | (uint32_t)c[2];
    }
}

// Colour and cover of the passing pixels of one run.
void paint_run(const SpanIn &s, const Paint &p, int off, Run &r)
{
    uint32_t shade[RUN];
    shaded(s, off, r, shade);
    if (!p.textured) {
        uint16_t c = cover_of(255, p.blend);
        for (int j = 0; j < r.n; ++j) {
            r.colour[j] = shade[j];
            r.cover[j] = c;
        }
        return;
    }
    float u[RUN], v[RUN];
    uint32_t texel[RUN];
    texel_positions(s, off, r, u, v);
    sample(p.texture, p.bilinear, u, v, r.n, texel);
    for (int j = 0; j < r.n; ++j) {
        uint32_t t = texel[j], a = t >> 24;
        if (p.decal) {
            r.colour[j] = mix(shade[j], t & 0xffffffu, a + (a >> 7));
            a = 255;
        } else if (p.modulate) {
            r.colour[j] = modulate(t, shade[j]);
        } else {
            r.colour[j] = t & 0xffffffu;
        }
        r.cover[j] = cover_of(a, p.blend);
    }
}

template <ColourType C, DepthType D>
void paint_span(const SpanIn &s, const Paint &p)
{
    Run r;
    for (int k0 = s.i0; k0 < s.i1; k0 += RUN) {
        int n = std::min(RUN, s.i1 - k0);
        depth_test<D>(s, k0, n, r);
        if (!r.n)
            continue;
        paint_run(s, p, k0 - s.i0, r);
        for (int j = 0; j < r.n; ++j) {
            int i = k0 + r.at[j];
            uint8_t *cp = s.crow + (std::ptrdiff_t)i * bpp<C>();
            uint32_t c = r.colour[j];
            if (r.cover[j] >= 256) {
                put<C>(cp, pack<C>((int)(c >> 16), (int)((c >> 8) & 0xff), (int)(c & 0xff)));
                depth_write<D>(s.drow, i, r.depth[j]);
            } else if (r.cover[j]) {
                c = mix(unpack<C>(cp), c, r.cover[j]);
                put<C>(cp, pack<C>((int)(c >> 16), (int)((c >> 8) & 0xff), (int)(c & 0xff)));
            }
        }
    }
}

} // namespace

template <ColourType C, DepthType D>
void plain_writers(Raster::SpanFn &smooth, Raster::SpanFn &flat, Raster::PaintFn &any)
{
    smooth = &span<C, D, true>;
    flat = &span<C, D, false>;
    any = &paint_span<C, D>;
}

#define SR_PLAIN(C, D)                                                                                              \
    template void plain_writers<ColourType::C, DepthType::D>(Raster::SpanFn &, Raster::SpanFn &, Raster::PaintFn &);
SR_EACH_DEPTH(SR_PLAIN, RGB_555)
SR_EACH_DEPTH(SR_PLAIN, RGB_565)
SR_EACH_DEPTH(SR_PLAIN, RGB_888)
SR_EACH_DEPTH(SR_PLAIN, RGBX_888)
SR_EACH_DEPTH(SR_PLAIN, RGBA_8888)

} // namespace sr
