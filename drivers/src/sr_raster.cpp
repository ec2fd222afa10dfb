// Scanline rasteriser. Edge positions are worked out per row from the edge's own end points taken
// top first, so two triangles sharing an edge agree on it to the bit and cover each pixel once.
#include "sr_raster.h"
#include "sr_lanes.h"
#include "sr_pixels.h"
#include "sr_texture.h"
#include "sr_wide.h"
#include "sr_writers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sr {

// Picks the widest path the processor has. AVX512 needs all four of F, VL, BW and DQ, otherwise
// AVX2 is tried. The processor is only asked on x86-64 with a GNU-style compiler; elsewhere the
// answer follows from how the build was compiled (SSE2 or Scalar).
SimdPath simd_best()
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Asked from a static initialiser, possibly before the compiler runtime's own has run.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq"))
        return SimdPath::AVX512;
    if (__builtin_cpu_supports("avx2"))
        return SimdPath::AVX2;
#endif
#if defined(__SSE2__)
    return SimdPath::SSE2;
#else
    return SimdPath::Scalar;
#endif
}

// Constant-initialised, so a test may force a path before any other initialiser runs; a path the
// processor lacks is skipped at the draw.
SimdPath simd_path = SimdPath::AVX512;

// Fixed once at start-up from the processor alone, whatever `simd_path` is later set to. A draw
// checks both, so a forced path wider than the hardware falls back. The `>=` tests rely on the
// enum's order Scalar < SSE2 < AVX2 < AVX512.
const bool cpu_avx2 = simd_best() >= SimdPath::AVX2;
const bool cpu_avx512 = simd_best() == SimdPath::AVX512;

namespace {

// The writers chosen for one colour and depth pairing; `fast` stays null except for the 16-bit
// colour types.
struct Writers {
    Raster::SpanFn smooth = nullptr, flat = nullptr;
    Raster::PaintFn any = nullptr;
    const Raster::FastWriters *fast = nullptr;
};

// Every target gets the plain writers. A 16-bit colour target also gets one static table per
// colour and depth pairing, filled on first use and shared by every Raster of that format.
template <ColourType C, DepthType D>
void pick(Writers &w)
{
    plain_writers<C, D>(w.smooth, w.flat, w.any);
    if constexpr (C == ColourType::RGB_565 || C == ColourType::RGB_555) {
        static const Raster::FastWriters table = [] {
            Raster::FastWriters t{};
            onepass_writers<C, D>(t);
            direct_writers<C, D>(t);
            return t;
        }();
        w.fast = &table;
    }
}

// Turns the run-time depth type into the template argument of `pick`.
template <ColourType C>
void pick_depth(DepthType d, Writers &w)
{
    switch (d) {
    case DepthType::None:
        pick<C, DepthType::None>(w);
        break;
    case DepthType::D16:
        pick<C, DepthType::D16>(w);
        break;
    case DepthType::D32:
        pick<C, DepthType::D32>(w);
        break;
    }
}

// Orders by y, then by x on a tie, so the three compare-and-swaps in `triangle` sort any input the
// same way.
inline bool before(const SVert &a, const SVert &b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// Lane K of a register, taken in registers: a narrow load of a wide store just made waits for it.
template <int K> inline float lane(__m128 v)
{
    // `_mm_shuffle_ps` with K moves lane K into lane 0, which is then read out; K is 0..3.
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, K));
}
template <int K> inline int32_t lane(__m128i v)
{
    return _mm_cvtsi128_si32(_mm_shuffle_epi32(v, K));
}

} // namespace

// Run-time dispatch to `pack`; RGB_888 falls to the default and packs as 0x00RRGGBB, like
// RGBX_888.
uint32_t pack_colour(ColourType t, int r, int g, int b)
{
    switch (t) {
    case ColourType::RGB_555:
        return pack<ColourType::RGB_555>(r, g, b);
    case ColourType::RGB_565:
        return pack<ColourType::RGB_565>(r, g, b);
    case ColourType::RGBA_8888:
        return pack<ColourType::RGBA_8888>(r, g, b);
    default:
        return pack<ColourType::RGBX_888>(r, g, b);
    }
}

// Starting with minx INT_MAX and maxx INT_MIN makes the tracked bounds empty. Width and height are
// limited to the depth buffer too, so a row index fits both buffers. Every early return leaves
// `span_smooth_` null, so `usable()` is false.
Raster::Raster(const Target &t) : t_(t)
{
    minx = miny = INT_MAX;
    maxx = maxy = INT_MIN;
    w_ = std::max(0, t.colour.width);
    h_ = std::max(0, t.colour.height);
    cbpp_ = colour_bytes(t.ctype);
    dbpp_ = depth_bytes(t.dtype);
    if (t.dtype != DepthType::None) {
        if (!t.depth.pixels)
            return;
        w_ = std::min(w_, t.depth.width);
        h_ = std::min(h_, t.depth.height);
    }
    if (!t.colour.pixels || w_ <= 0 || h_ <= 0)
        return;
    Writers w;
    switch (t.ctype) {
    case ColourType::RGB_555:
        pick_depth<ColourType::RGB_555>(t.dtype, w);
        break;
    case ColourType::RGB_565:
        pick_depth<ColourType::RGB_565>(t.dtype, w);
        break;
    case ColourType::RGB_888:
        pick_depth<ColourType::RGB_888>(t.dtype, w);
        break;
    case ColourType::RGBX_888:
        pick_depth<ColourType::RGBX_888>(t.dtype, w);
        break;
    case ColourType::RGBA_8888:
        pick_depth<ColourType::RGBA_8888>(t.dtype, w);
        break;
    }
    span_smooth_ = w.smooth;
    span_flat_ = w.flat;
    paint_any_ = w.any;
    fast_ = w.fast;
}

// With neither texture nor blend, `painter_` stays null and the plain span writers draw.
void Raster::set_paint(const Paint &p)
{
    paint_ = p;
    const Texture &tx = p.texture;
    // A texture with no pixels or no size is drawn as untextured.
    if (paint_.textured && !(tx.pixels && tx.width > 0 && tx.height > 0))
        paint_.textured = false;
    fast_persp_ = fast_affine_ = nullptr;
    tri_persp_ = tri_affine_ = tri_direct_ = nullptr;
    if (!paint_.textured && !paint_.blend) {
        painter_ = nullptr;
        return;
    }
    painter_ = paint_any_;
    if (paint_.textured && tx.type == TexelType::Index8 && !tx.palette)
        paint_.texture.palette = grey_ramp();
    auto pow2 = [](int32_t n) { return (n & (n - 1)) == 0; };
    // Row index into the FastWriters tables; -1 (other texel types) leaves only the run writer.
    int layout = tx.type == TexelType::RGB_565 ? 0 : tx.type == TexelType::RGB_555 ? 1 : tx.type == TexelType::Index8 ? 2 : -1;
    // Opaque, point-sampled, power-of-two textures get the one-pass writers. For example, a 64x32
    // 565 texture with modulation uses f[0][1][*].
    if (fast_ && paint_.textured && layout >= 0 && !paint_.decal && !paint_.bilinear && !paint_.blend &&
        pow2(tx.width) && pow2(tx.height)) {
        fast_persp_ = fast_->f[layout][paint_.modulate][0];
        fast_affine_ = fast_->f[layout][paint_.modulate][1];
        tri_persp_ = fast_->tri[layout][paint_.modulate][0];
        tri_affine_ = fast_->tri[layout][paint_.modulate][1];
    } else if (fast_ && paint_.textured && layout >= 0 && !paint_.decal && !paint_.bilinear) {
        const bool p2 = pow2(tx.width) && pow2(tx.height);
        painter_ = fast_->direct[layout][paint_.modulate][paint_.blend][p2];
        tri_direct_ = fast_->direct_tri[layout][paint_.modulate][paint_.blend][p2];
    }
}

// i1 is exclusive, hence i1 - 1.
void Raster::note(int i0, int i1, int j)
{
    minx = std::min(minx, i0);
    maxx = std::max(maxx, i1 - 1);
    miny = std::min(miny, j);
    maxy = std::max(maxy, j);
}

void Raster::grow(ScreenBounds &b) const
{
    // Nothing was noted, so the bounds stay as they are.
    if (minx > maxx)
        return;
    b.min[0] = std::min(b.min[0], (float)minx);
    b.min[1] = std::min(b.min[1], (float)miny);
    b.max[0] = std::max(b.max[0], (float)maxx);
    b.max[1] = std::max(b.max[1], (float)maxy);
}

SR_AVX2_CLONES void Raster::triangle(const SVert &a, const SVert &b, const SVert &c, bool smooth, const float *flat)
{
    if (!usable())
        return;
    // After these three swaps v0 is the top vertex and v2 the bottom one.
    const SVert *v0 = &a, *v1 = &b, *v2 = &c;
    if (before(*v1, *v0))
        std::swap(v0, v1);
    if (before(*v2, *v1))
        std::swap(v1, v2);
    if (before(*v1, *v0))
        std::swap(v0, v1);

    float dx1 = v1->x - v0->x, dy1 = v1->y - v0->y;
    float dx2 = v2->x - v0->x, dy2 = v2->y - v0->y;
    // Twice the signed area. `!(area != 0)` also rejects NaN, so degenerate and non-finite
    // triangles draw nothing.
    float area = dx1 * dy2 - dx2 * dy1;
    if (!(area != 0.0f) || !std::isfinite(area))
        return;

    // Rows whose centre lies in [v0.y, v2.y). For example, y from 2.3 to 5.5 gives ceil(1.8) = 2
    // and ceil(5.0) = 5, so rows 2..4. Row 5's centre at 5.5 is left to the triangle below.
    int j0 = first_at_or_after(v0->y, h_);
    int j1 = first_at_or_after(v2->y, h_);
    if (j0 >= j1)
        return;

    // Steps of a value along x and y from its values at the three vertices,
    // ((a1 - a0) dy2 - (a2 - a0) dy1) / area and ((a2 - a0) dx1 - (a1 - a0) dx2) / area, four
    // values at a time a lane each: depth and colour, then 1/w and the texel position over w. The
    // lanes are put together value by value: the vertices were just written field by field, and a
    // wide load of those stores waits for them to reach the cache.
    const __m128 vinv = all4f(1.0f / area), vdx1 = all4f(dx1), vdy1 = all4f(dy1), vdx2 = all4f(dx2), vdy2 = all4f(dy2);
    auto steps = [&](__m128 a0, __m128 a1, __m128 a2, __m128 &sx, __m128 &sy) {
        const __m128 d1 = a1 - a0, d2 = a2 - a0;
        sx = (d1 * vdy2 - d2 * vdy1) * vinv;
        sy = (d2 * vdx1 - d1 * vdx2) * vinv;
    };
    auto shade = [](const SVert *v) { return _mm_setr_ps(v->z, v->rgb[0], v->rgb[1], v->rgb[2]); };
    auto texel = [](const SVert *v) { return _mm_setr_ps(v->q, v->uq, v->vq, 0.0f); };
    __m128 zx, zy;
    steps(shade(v0), shade(v1), shade(v2), zx, zy);
    TriRows tr;
    tr.dzdx = lane<0>(zx);
    tr.dzdy = lane<0>(zy);
    uint32_t flat_pixel = 0, flat_rgb = 0;
    SpanFn fn;
    if (smooth) {
        // Colour steps per pixel in 16.16, truncated toward zero.
        const __m128i d = trunc4(zx * all4f(65536.0f));
        tr.drdx[0] = lane<1>(zx), tr.drdx[1] = lane<2>(zx), tr.drdx[2] = lane<3>(zx);
        tr.drdy[0] = lane<1>(zy), tr.drdy[1] = lane<2>(zy), tr.drdy[2] = lane<3>(zy);
        tr.drgb[0] = lane<1>(d), tr.drgb[1] = lane<2>(d), tr.drgb[2] = lane<3>(d);
        fn = span_smooth_;
    } else {
        // Clamps to 0..255 and truncates. The colour is kept both packed for the target (plain
        // writers) and as 0x00RRGGBB (painters).
        auto to8 = [](float v) { return v <= 0.0f ? 0 : v >= 255.0f ? 255 : (int)v; };
        flat_pixel = pack_colour(t_.ctype, to8(flat[0]), to8(flat[1]), to8(flat[2]));
        flat_rgb = (uint32_t)to8(flat[0]) << 16 | (uint32_t)to8(flat[1]) << 8 | (uint32_t)to8(flat[2]);
        for (int k = 0; k < 3; ++k) {
            tr.drdx[k] = tr.drdy[k] = 0;
            tr.drgb[k] = 0;
        }
        fn = span_flat_;
    }
    const float dzdx = tr.dzdx;
    const int32_t *drgb = tr.drgb;
    // 1/w and the texel position over w, for textures.
    const bool textured = painter_ && paint_.textured;
    tr.smooth = smooth;
    tr.textured = textured;
    tr.x0 = v0->x;
    tr.y0 = v0->y;
    tr.z0 = v0->z;
    tr.y1 = v1->y;
    for (int k = 0; k < 3; ++k)
        tr.rgb0[k] = v0->rgb[k];
    tr.flat_rgb = flat_rgb;
    if (textured) {
        __m128 tx, ty;
        steps(texel(v0), texel(v1), texel(v2), tx, ty);
        tr.tv0[0] = v0->q, tr.tv0[1] = v0->uq, tr.tv0[2] = v0->vq;
        tr.tdx[0] = lane<0>(tx), tr.tdx[1] = lane<1>(tx), tr.tdx[2] = lane<2>(tx);
        tr.tdy[0] = lane<0>(ty), tr.tdy[1] = lane<1>(ty), tr.tdy[2] = lane<2>(ty);
    } else {
        for (int k = 0; k < 3; ++k)
            tr.tv0[k] = tr.tdx[k] = tr.tdy[k] = 0;
    }

    PaintFn painter = painter_;
    FastWriters::TriFn tri = nullptr;
    if (textured && fast_persp_) {
        // When 1/w does not change across the triangle, the fixed-point affine writers are used,
        // with no divide per pixel.
        const bool affine = tr.tdx[0] == 0.0f && tr.tdy[0] == 0.0f;
        painter = affine ? fast_affine_ : fast_persp_;
        tri = affine ? tri_affine_ : tri_persp_;
    } else if (textured) {
        tri = tri_direct_;
    }

    // The long edge runs v0 to v2. An upper or lower edge is made only when its height is
    // positive, so `make_edge` never divides by zero.
    tr.lng = make_edge(*v0, *v2);
    tr.upper = tr.lower = Edge{};
    tr.has_upper = v1->y > v0->y;
    tr.has_lower = v2->y > v1->y;
    if (tr.has_upper)
        tr.upper = make_edge(*v0, *v1);
    if (tr.has_lower)
        tr.lower = make_edge(*v1, *v2);
    // y grows downward, so a positive area puts v1 right of the long edge. For example, v0 (0,0),
    // v1 (1,1), v2 (0,2) gives area 2, and the long edge is on the left.
    tr.long_left = area > 0.0f;
    tr.j0 = j0;
    tr.j1 = j1;
    tr.w = w_;
    tr.cpix = t_.colour.pixels;
    tr.cstride = t_.colour.row_bytes;
    tr.dpix = dbpp_ ? t_.depth.pixels : nullptr;
    tr.dstride = dbpp_ ? t_.depth.row_bytes : 0;

    // The whole-triangle writer skips the row loop, so it is used only when rows need not be noted
    // or held back, and only where AVX2 is both allowed and present.
    if (tri && !track && !dry && simd_path >= SimdPath::AVX2 && cpu_avx2) {
        tested += tri(tr, paint_);
        return;
    }
    SpanIn in;
    // Steps along x are the same on every row, so they are set once; `row_values` then fills each
    // row's start.
    row_constants(tr, in);
    for (int j = j0; j < j1; ++j) {
        if (!row_extent(tr, j, in))
            continue;
        if (track)
            note(in.i0, in.i1, j);
        if (dry)
            continue;
        row_values(tr, j, in);
        // Every pixel of the span is counted, whether or not it then passes the depth test.
        tested += (uint64_t)(in.i1 - in.i0);
        if (!painter_) {
            // The plain writers take z and colour at i0 and step them along the row themselves.
            fn(in.crow, in.drow, in.i0, in.i1, in.z, dzdx, in.rgb, drgb, flat_pixel);
            continue;
        }
        painter(in, paint_);
    }
}

void Raster::plot(int i, int j, float z, const float *rgb)
{
    // Clips each pixel to the area inside both buffers.
    if (i < 0 || j < 0 || i >= w_ || j >= h_)
        return;
    if (track)
        note(i, i + 1, j);
    if (dry)
        return;
    int32_t c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = (int32_t)(std::clamp(rgb[k], 0.0f, 255.0f) * 65536.0f);
    uint8_t *crow = t_.colour.pixels + (std::ptrdiff_t)j * t_.colour.row_bytes;
    uint8_t *drow = dbpp_ ? t_.depth.pixels + (std::ptrdiff_t)j * t_.depth.row_bytes : nullptr;
    if (paint_.blend) {
        // Points and lines are never textured, but a translucent surface's blend holds for them too.
        Paint p;
        p.blend = true;
        // A one-pixel span with zero steps. The Paint here has only `blend` set by this code, so
        // the run writer shades it with the given colour at half cover.
        SpanIn in{crow, drow, i, i + 1, z, 0.0f, {c[0], c[1], c[2]}, {0, 0, 0}, true, 0, 1, 0, 0, 0, 0, 0};
        paint_any_(in, p);
        return;
    }
    int32_t none[3] = {0, 0, 0};
    // Opaque: the plain smooth writer does the depth test and writes one pixel.
    span_smooth_(crow, drow, i, i + 1, z, 0.0f, c, none, 0);
}

void Raster::point(const SVert &a)
{
    // The negated comparisons also reject NaN coordinates.
    if (!usable() || !(a.x >= 0.0f) || !(a.y >= 0.0f) || !(a.x < (float)w_) || !(a.y < (float)h_))
        return;
    plot((int)a.x, (int)a.y, a.z, a.rgb);
}

void Raster::line(const SVert &a, const SVert &b, bool smooth)
{
    if (!usable())
        return;
    // Both ends are at their vertex pixels (what a truncated projection gives); the steps between
    // follow the longer axis.
    float ax = std::floor(a.x), ay = std::floor(a.y), bx = std::floor(b.x), by = std::floor(b.y);
    // One sum catches a NaN or infinite end in any of the four coordinates.
    if (!std::isfinite(ax + ay + bx + by))
        return;
    float dx = bx - ax, dy = by - ay;
    // Steps along the longer axis; the loop draws n + 1 pixels, one when both ends share a pixel
    // (inv is then 0). For example, (1.7, 2.2) to (5.1, 3.9) floors to (1, 2) to (5, 3), so n = 4.
    // At k = 2 that gives pixel (3, 3).
    int n = (int)std::max(std::fabs(dx), std::fabs(dy));
    if (n > 4 * (w_ + h_) + 16)
        return; // cannot happen for clipped input; keeps the loop bounded
    float inv = n ? 1.0f / (float)n : 0.0f;
    float rgb[3];
    for (int k = 0; k <= n; ++k) {
        float t = (float)k * inv;
        int i = (int)std::floor(ax + dx * t + 0.5f);
        int j = (int)std::floor(ay + dy * t + 0.5f);
        float z = a.z + (b.z - a.z) * t;
        for (int q = 0; q < 3; ++q)
            rgb[q] = smooth ? a.rgb[q] + (b.rgb[q] - a.rgb[q]) * t : a.rgb[q];
        plot(i, j, z, rgb);
    }
}

} // namespace sr
