// The pixel-by-pixel textured writer (any side, blended or opaque, a 565, 555 or index 8 map into a
// 16-bit buffer) against the run writer: the same map handed over as 32-bit texels takes the run
// writer's path, and both must leave the same bytes in colour and depth, on every processor path.
#include "sr_raster.h"
#include "sr_texture.h"
#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace srtest;

namespace {

struct Rand {
    uint32_t seed;
    uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
    float unit() { return (float)(next() >> 8) / 16777216.0f; }
};

// A map in a layout the direct writer takes and the same texels as RGBA 8888.
struct Twin {
    std::vector<uint8_t> small;
    std::vector<uint32_t> wide;
    uint32_t palette[256];
    sr::Texture tex, ref;
};

Twin make_map(sr::TexelType type, int w, int h, uint32_t seed)
{
    Twin m;
    Rand r{seed};
    // Palette alphas of every kind: none, whole and in between (a glow's soft edge).
    for (int i = 0; i < 256; ++i) {
        const uint32_t a = i % 4 == 0 ? 0u : i % 4 == 1 ? 255u : (r.next() >> 24);
        m.palette[i] = a << 24 | (r.next() >> 8);
    }
    const int bytes = type == sr::TexelType::Index8 ? 1 : 2;
    m.small.resize((size_t)w * h * bytes);
    for (uint8_t &b : m.small)
        b = (uint8_t)(r.next() >> 24);
    m.wide.resize((size_t)w * h);
    for (int k = 0; k < w * h; ++k) {
        const uint8_t *p = m.small.data() + (size_t)k * bytes;
        m.wide[k] = type == sr::TexelType::Index8  ? sr::decode<sr::TexelType::Index8>(p, m.palette)
                    : type == sr::TexelType::RGB_565 ? sr::decode<sr::TexelType::RGB_565>(p, nullptr)
                                                     : sr::decode<sr::TexelType::RGB_555>(p, nullptr);
    }
    m.tex.type = type;
    m.tex.width = w;
    m.tex.height = h;
    m.tex.row_bytes = w * bytes;
    m.tex.pixels = m.small.data();
    m.tex.palette = type == sr::TexelType::Index8 ? m.palette : nullptr;
    m.ref = m.tex;
    m.ref.type = sr::TexelType::RGBA_8888;
    m.ref.row_bytes = w * 4;
    m.ref.pixels = (uint8_t *)m.wide.data();
    m.ref.palette = nullptr;
    return m;
}

struct Tri {
    sr::SVert v[3];
    float flat[3];
};

// Overlapping triangles in perspective whose texel positions run several sides out either way
// (so they wrap), some wide enough for whole groups, some a few pixels across, some reaching the
// buffer's right side.
std::vector<Tri> scene(int fw, int fh, int tw, int th)
{
    Rand r{31};
    std::vector<Tri> tris;
    for (int k = 0; k < 60; ++k) {
        Tri t;
        const float cx = r.unit() * (fw + 20) - 10, cy = r.unit() * (fh + 20) - 10;
        const float size = k % 3 == 0 ? 3 + r.unit() * 6 : 10 + r.unit() * 60;
        for (sr::SVert &v : t.v) {
            v.x = cx + (r.unit() - 0.5f) * 2 * size;
            v.y = cy + (r.unit() - 0.5f) * 2 * size;
            v.z = r.unit() * 60000 - 30000;
            for (float &c : v.rgb)
                c = r.unit() * 300 - 20;
            v.w = 0.5f + r.unit() * 8;
            v.q = 1 / v.w;
            v.uq = (r.unit() * 6 - 3) * (float)tw * v.q;
            v.vq = (r.unit() * 6 - 3) * (float)th * v.q;
        }
        for (float &c : t.flat)
            c = r.unit() * 255;
        tris.push_back(t);
    }
    return tris;
}

struct Case {
    sr::TexelType type;
    int tw, th;
    bool blend, modulate;
};

TEST(DirectWriter, SameBytesAsTheRunWriterOnEveryPath)
{
    const Case cases[] = {
        {sr::TexelType::RGB_565, 192, 128, false, true}, // the balls' map: sides not powers of two
        {sr::TexelType::RGB_565, 192, 128, false, false},
        {sr::TexelType::RGB_565, 64, 64, true, true},    // shadows
        {sr::TexelType::RGB_555, 24, 40, true, false},
        {sr::TexelType::RGB_565, 128, 64, true, true},   // a translucent ball's skin, past 64 texels a side
        {sr::TexelType::RGB_555, 32, 16, true, false},
        {sr::TexelType::Index8, 128, 64, true, true},    // glows, their palette's alpha
        {sr::TexelType::Index8, 48, 20, false, true},
        {sr::TexelType::Index8, 40, 32, false, false},
    };
    constexpr int FW = 150, FH = 90;
    BestPathAfter restore;
    for (const Case &c : cases) {
        const Twin map = make_map(c.type, c.tw, c.th, 7u + (uint32_t)c.tw);
        const std::vector<Tri> tris = scene(FW, FH, c.tw, c.th);
        for (sr::ColourType ct : {sr::ColourType::RGB_565, sr::ColourType::RGB_555})
            for (sr::DepthType dt : {sr::DepthType::None, sr::DepthType::D16, sr::DepthType::D32})
                for (bool smooth : {false, true}) {
                    auto draw = [&](const sr::Texture &tex) {
                        Frame f(FW, FH, ct, dt);
                        f.clear(0x5a5a);
                        sr::Raster ra(f.target);
                        sr::Paint p;
                        p.textured = true;
                        p.texture = tex;
                        p.blend = c.blend;
                        p.modulate = c.modulate;
                        ra.set_paint(p);
                        for (const Tri &t : tris)
                            ra.triangle(t.v[0], t.v[1], t.v[2], smooth, t.flat);
                        EXPECT_TRUE(f.guards_intact());
                        return std::make_pair(f.cmem, f.dmem);
                    };
                    sr::simd_path = sr::SimdPath::Scalar;
                    const auto ref = draw(map.ref);
                    for (sr::SimdPath path : paths_to_compare()) {
                        sr::simd_path = path;
                        const auto got = draw(map.tex);
                        const std::string at = "texels " + std::to_string((int)c.type) + " " + std::to_string(c.tw) + "x" +
                                               std::to_string(c.th) + (c.blend ? " blended" : "") +
                                               (c.modulate ? " modulated" : "") + " colour " + std::to_string((int)ct) +
                                               " depth " + std::to_string((int)dt) + (smooth ? " smooth" : " flat") +
                                               " path " + std::to_string((int)path);
                        EXPECT_TRUE(got.first == ref.first) << at;
                        EXPECT_TRUE(got.second == ref.second) << at;
                    }
                }
    }
}

} // namespace
