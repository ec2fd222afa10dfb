/*
 * Test support for the software renderer. Frame allocates a colour buffer and an optional depth
 * buffer, each surrounded by guard bands filled with a byte pattern, and points the renderer's
 * buffers at the inner area, either top-down or bottom-up through a negative row stride; tests
 * then read pixels, count drawn ones and check that the guards are unchanged. Mesh collects
 * vertices and faces, computing each face's plane, and hands them over as an sr::Group. cube,
 * perspective and look_at build the Board scene of 121 turned cubes, which is drawn one transform
 * at a time through a shared Scratch. Texture565 and frame_rgb supply a test texture and turn
 * frames into 8-bit RGB for pictures.
 */
#include "support.h"


#include <cmath>
#include <cstdio>
#include <cstring>

namespace srtest {

Frame::Frame(int w_, int h_, sr::ColourType ct, sr::DepthType dt, bool bottom_up, int guard_)
    : w(w_), h(h_), guard(guard_)
{
    target.ctype = ct;
    target.dtype = dt;
    place(target.colour, cmem, sr::colour_bytes(ct), bottom_up);
    // The pattern copy is taken before anything is drawn, so guards_intact compares against
    // untouched bytes; with DepthType::None, dmem and dpattern_ stay empty.
    cpattern_ = cmem;
    if (dt != sr::DepthType::None) {
        place(target.depth, dmem, sr::depth_bytes(dt), bottom_up);
        dpattern_ = dmem;
    }
}

void Frame::place(sr::Buffer &b, std::vector<uint8_t> &mem, int bpp, bool bottom_up)
{
    // A row holds guard pixels on both sides, and guard rows lie above and below; with w 64, guard
    // 2 and 2 bytes a pixel, the stride is (64 + 4) * 2 = 136.
    int stride = (w + 2 * guard) * bpp;
    int rows = h + 2 * guard;
    mem.assign((size_t)stride * rows, 0);
    for (size_t i = 0; i < mem.size(); ++i)
        mem[i] = (uint8_t)(0xA5 ^ (i * 7));
    b.width = w;
    b.height = h;
    if (bottom_up) {
        b.row_bytes = -stride;
        // Bottom-up: y = 0 is the last inner row in memory, and the negative row_bytes steps each
        // further y one row back towards the start.
        b.pixels = mem.data() + (size_t)(guard + h - 1) * stride + guard * bpp;
    } else {
        b.row_bytes = stride;
        b.pixels = mem.data() + (size_t)guard * stride + guard * bpp;
    }
}

void Frame::clear(uint32_t colour_word, bool far)
{
    int cb = sr::colour_bytes(target.ctype);
    for (int y = 0; y < h; ++y) {
        uint8_t *row = target.colour.pixels + (std::ptrdiff_t)y * target.colour.row_bytes;
        // Only the first cb bytes of colour_word are copied, which on a little-endian host are its
        // low bytes.
        for (int x = 0; x < w; ++x)
            std::memcpy(row + x * cb, &colour_word, cb);
        if (target.dtype != sr::DepthType::None) {
            int db = sr::depth_bytes(target.dtype);
            uint8_t *drow = target.depth.pixels + (std::ptrdiff_t)y * target.depth.row_bytes;
            // Only the w * db inner bytes of the row are set, so the guard columns keep their
            // pattern; far fills with all ones, otherwise zeros.
            std::memset(drow, far ? 0xff : 0x00, (size_t)w * db);
        }
    }
}

bool Frame::guards_intact() const
{
    // Walks the raw memory rather than rows by y, so it works the same for both orientations and
    // skips only the inner rectangle.
    auto check = [&](const std::vector<uint8_t> &mem, const std::vector<uint8_t> &pat, const sr::Buffer &b, int bpp) {
        int stride = (w + 2 * guard) * bpp;
        for (int r = 0; r < h + 2 * guard; ++r)
            for (int c = 0; c < stride; ++c) {
                bool inside = r >= guard && r < guard + h && c >= guard * bpp && c < (guard + w) * bpp;
                size_t i = (size_t)r * stride + c;
                if (!inside && mem[i] != pat[i])
                    return false;
            }
        return true;
    };
    bool ok = check(cmem, cpattern_, target.colour, sr::colour_bytes(target.ctype));
    if (target.dtype != sr::DepthType::None)
        ok = ok && check(dmem, dpattern_, target.depth, sr::depth_bytes(target.dtype));
    return ok;
}

// Reads cb bytes into a zeroed word, so 16-bit formats give values up to 0xffff; x and y must lie
// inside the w by h frame.
uint32_t Frame::pixel(int x, int y) const
{
    int cb = sr::colour_bytes(target.ctype);
    uint32_t v = 0;
    std::memcpy(&v, target.colour.pixels + (std::ptrdiff_t)y * target.colour.row_bytes + x * cb, cb);
    return v;
}

uint32_t Frame::depth(int x, int y) const
{
    int db = sr::depth_bytes(target.dtype);
    uint32_t v = 0;
    std::memcpy(&v, target.depth.pixels + (std::ptrdiff_t)y * target.depth.row_bytes + x * db, db);
    return v;
}

int Frame::drawn(uint32_t background) const
{
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += pixel(x, y) != background;
    return n;
}

sr::Setup flat_setup(const Frame &f, uint32_t colour)
{
    sr::Setup s;
    s.target = f.target;
    s.lighting = false;
    s.colour = colour;
    s.cull = sr::CullType::None;
    s.parallel = true;
    return s;
}

// The group points into v, f, vcol and fcol, so it is valid only until the mesh changes; empty
// colour vectors are passed as null.
sr::Group Mesh::group() const
{
    sr::Group g;
    g.vertices = v.data();
    g.nvertices = (uint32_t)v.size();
    g.faces = f.data();
    g.nfaces = (uint32_t)f.size();
    g.vertex_colours = vcol.empty() ? nullptr : vcol.data();
    g.face_colours = fcol.empty() ? nullptr : fcol.data();
    uint32_t edges = 0;
    for (const auto &face : f)
        for (uint16_t e : face.edges)
            edges = e > edges ? e : edges;
    // nedges is the highest edge number plus one; a mesh whose edges are all 0 still reports one.
    g.nedges = edges + 1;
    return g;
}

void Mesh::add_vertex(float x, float y, float z, float nx, float ny, float nz)
{
    v.push_back(sr::PVertex{{x, y, z}, {0, 0}, {nx, ny, nz}});
}

void Mesh::add_face(int a, int b, int c, uint16_t e0, uint16_t e1, uint16_t e2)
{
    const float *p0 = v[a].p, *p1 = v[b].p, *p2 = v[c].p;
    float u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    float w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    // The normal is (p1 - p0) x (p2 - p0): for quad(true), face 0 1 2 gives u = (1.6, 0, 0) and w
    // = (1.6, 1.6, 0), so n = (0, 0, 2.56), which becomes (0, 0, 1) once normalised.
    float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A degenerate face keeps a zero normal instead of dividing by zero.
    if (l > 0)
        for (float &k : n)
            k /= l;
    // Indices are cast to uint16_t, and the last member is n . p0, so the face plane is n . x =
    // that value.
    sr::PFace face{{(uint16_t)a, (uint16_t)b, (uint16_t)c}, {e0, e1, e2}, {n[0], n[1], n[2]},
                   n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]};
    f.push_back(face);
}

Mesh cube(float h)
{
    Mesh m;
    // Per side: normal axis and sign; corners counter-clockwise seen from outside.
    const float sides[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    // Each side takes four edge numbers, so the sides use 1 to 24, leaving 0 for the hidden
    // diagonals.
    uint16_t edge = 1;
    for (const auto &n : sides) {
        // Two axes spanning the side, so that u x v = n.
        float u[3], w[3];
        // The axes are chosen so that u x w = n; for n = (1, 0, 0), u = (0, 0, -1) and w = (0, 1,
        // 0) give (1, 0, 0).
        if (n[0] != 0) {
            u[0] = 0, u[1] = 0, u[2] = -n[0];
            w[0] = 0, w[1] = 1, w[2] = 0;
        } else if (n[1] != 0) {
            u[0] = 1, u[1] = 0, u[2] = 0;
            w[0] = 0, w[1] = 0, w[2] = -n[1];
        } else {
            u[0] = n[2], u[1] = 0, u[2] = 0;
            w[0] = 0, w[1] = 1, w[2] = 0;
        }
        int base = (int)m.v.size();
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto &c : corners) {
            m.add_vertex(h * (n[0] + c[0] * u[0] + c[1] * w[0]), h * (n[1] + c[0] * u[1] + c[1] * w[1]),
                         h * (n[2] + c[0] * u[2] + c[1] * w[2]), n[0], n[1], n[2]);
            // The whole texture on every side.
            m.v.back().map[0] = c[0] > 0 ? 1.0f : 0.0f;
            // v is 0 on the corners where c[1] > 0, so the texture's first row lies along the
            // side's +w edge.
            m.v.back().map[1] = c[1] > 0 ? 0.0f : 1.0f;
        }
        // The diagonal is hidden (edge number 0).
        m.add_face(base, base + 1, base + 2, edge, (uint16_t)(edge + 1), 0);
        m.add_face(base, base + 2, base + 3, 0, (uint16_t)(edge + 2), (uint16_t)(edge + 3));
        edge = (uint16_t)(edge + 4);
    }
    return m;
}

sr::Mat4 perspective(float fov, float aspect, float hither, float yon)
{
    // c is the cotangent of half the field of view.
    float c = std::cos(fov / 2) / std::sin(fov / 2);
    sr::Mat4 m{};
    m.m[0][0] = c / aspect;
    m.m[1][1] = c;
    m.m[2][2] = (yon + hither) / (yon - hither);
    // With row vectors, -1 here makes w the negated view z, so points in front of the eye have
    // negative z; z / w comes out as +1 at z = -hither and -1 at z = -yon.
    m.m[2][3] = -1.0f;
    m.m[3][2] = 2.0f * yon * hither / (yon - hither);
    return m;
}

sr::Mat34 look_at(sr::Vec3 eye, sr::Vec3 at)
{
    auto norm = [](sr::Vec3 v) {
        float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return sr::Vec3{v.x / l, v.y / l, v.z / l};
    };
    auto cross = [](sr::Vec3 a, sr::Vec3 b) {
        return sr::Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    // Builds the camera-to-world rows right, up, back and eye, then inverts them; eye must differ
    // from at and the line between them must not be vertical, or norm divides by zero.
    sr::Vec3 back = norm({eye.x - at.x, eye.y - at.y, eye.z - at.z});
    sr::Vec3 right = norm(cross({0, 1, 0}, back));
    sr::Vec3 up = cross(back, right);
    sr::Mat34 cam{};
    cam.m[0][0] = right.x, cam.m[0][1] = right.y, cam.m[0][2] = right.z;
    cam.m[1][0] = up.x, cam.m[1][1] = up.y, cam.m[1][2] = up.z;
    cam.m[2][0] = back.x, cam.m[2][1] = back.y, cam.m[2][2] = back.z;
    cam.m[3][0] = eye.x, cam.m[3][1] = eye.y, cam.m[3][2] = eye.z;
    return sr::invert34_lp(cam);
}

Board::Board(const sr::Target &t, const sr::Texture *texture) : mesh(cube(0.38f))
{
    if (texture) {
        setup.paint.textured = true;
        setup.paint.texture = *texture;
        setup.paint.modulate = true;
    }
    setup.target = t;
    float aspect = (float)t.colour.width / (float)t.colour.height;
    // The aspect ratio is taken from the target, so the same board fits any frame size.
    setup.view_to_screen = perspective(1.0f, aspect, 0.5f, 60.0f);
    sr::Mat34 world_to_view = look_at({0.0f, 8.5f, 10.5f}, {0.0f, -0.5f, 0.5f});
    setup.model_to_view_lp = true;
    setup.smooth = true;
    setup.ka = 0.15f;
    setup.kd = 0.75f;
    setup.ks = 0.35f;
    setup.power = 16.0f;

    // A warm point light above the board and a cool direct light from the front left, both given
    // in view space as the database hands them over.
    auto to_view = [&](float x, float y, float z) {
        const float p[3] = {x, y, z};
        const sr::Mat34 &m = world_to_view;
        // Applies a row-vector transform with the translation in row 3, as the renderer's matrices
        // do.
        return sr::Vec3{p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0],
                        p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1],
                        p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2]};
    };
    sr::Light &pt = setup.lights[0];
    pt.type = sr::LightType::Point;
    pt.colour = 0xfff0d8;
    pt.att_c = 0.6f;
    pt.att_l = 0.06f;
    pt.position = to_view(1.5f, 4.0f, 1.0f);
    sr::Light &dir = setup.lights[1];
    dir.type = sr::LightType::Direct;
    dir.colour = 0x5060a0;
    sr::Vec3 o = to_view(0, 0, 0), d = to_view(-0.5f, 0.6f, 0.8f);
    // Taking the difference of two transformed points cancels the translation, leaving the
    // direction turned into view space.
    dir.direction = {d.x - o.x, d.y - o.y, d.z - o.z};

    static const uint32_t palette[] = {0xd04040, 0x40b050, 0x4070d0, 0xd0b040, 0xb050c0, 0x40c0c0};
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) {
            // Cubes sit on an 11 by 11 grid, with x and z running from -5 to 5 and heights of 0,
            // 0.1 or 0.2; each is turned about y by 0.13 * (3i + 5j) radians.
            float a = 0.13f * (float)(i * 3 + j * 5);
            float c = std::cos(a), s = std::sin(a);
            sr::Mat34 model{};
            model.m[0][0] = c, model.m[0][2] = -s;
            model.m[1][1] = 1;
            model.m[2][0] = s, model.m[2][2] = c;
            model.m[3][0] = (float)(i - 5), model.m[3][1] = 0.1f * (float)((i + j) % 3), model.m[3][2] = (float)(j - 5);
            // The model transform is applied first, then world_to_view.
            model_to_view.push_back(sr::mul34(model, world_to_view));
            colours.push_back(palette[(i + 2 * j) % 6]);
        }
}

void Board::render(sr::Scratch &scratch)
{
    // The group is built once, since the mesh is shared; only the transform and colour change
    // between cubes, and the Scratch is reused across calls.
    sr::Group g = mesh.group();
    for (size_t k = 0; k < model_to_view.size(); ++k) {
        setup.model_to_view = model_to_view[k];
        setup.colour = colours[k];
        sr::render_group(setup, g, sr::Primitive::Triangle, scratch, nullptr);
    }
}


Texture565::Texture565(int n) : words((size_t)n * n)
{
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Rings and a diagonal stripe: every texel counts, neighbours differ.
            int r = ((x - n / 2) * (x - n / 2) + (y - n / 2) * (y - n / 2)) * 40 / (n * n / 4 + 1);
            int c0 = (r & 1) ? 200 : 90, c1 = ((x + y) / 4 & 1) ? 230 : 120;
            // Red switches between rings by parity, green switches in diagonal bands four texels
            // wide, and blue ramps with x, packed as 5, 6 and 5 bits.
            words[(size_t)y * n + x] = (uint16_t)(((c0 >> 3) << 11) | ((c1 >> 2) << 5) | ((x * 255 / n) >> 3));
        }
    texture.type = sr::TexelType::RGB_565;
    texture.width = texture.height = n;
    texture.row_bytes = n * 2;
    // The texture points into words, so it is valid only while this object lives.
    texture.pixels = (const uint8_t *)words.data();
}

std::vector<uint8_t> frame_rgb(const Frame &f)
{
    std::vector<uint8_t> out;
    out.reserve((size_t)f.w * f.h * 3);
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            uint32_t p = f.pixel(x, y);
            uint8_t r, g, b;
            switch (f.target.ctype) {
            case sr::ColourType::RGB_565:
                // Channels are widened by * 255 / max, so a 5-bit 31 gives 255 and 16 gives 131.
                r = (uint8_t)(((p >> 11) & 31) * 255 / 31), g = (uint8_t)(((p >> 5) & 63) * 255 / 63),
                b = (uint8_t)((p & 31) * 255 / 31);
                break;
            case sr::ColourType::RGB_555:
                r = (uint8_t)(((p >> 10) & 31) * 255 / 31), g = (uint8_t)(((p >> 5) & 31) * 255 / 31),
                b = (uint8_t)((p & 31) * 255 / 31);
                break;
            default:
                // Other formats are read as 8-bit channels in bits 16 to 23, 8 to 15 and 0 to 7.
                r = (uint8_t)(p >> 16), g = (uint8_t)(p >> 8), b = (uint8_t)p;
                break;
            }
            out.insert(out.end(), {r, g, b});
        }
    return out;
}

std::vector<sr::SimdPath> paths_to_compare()
{
    // The scalar path always comes first; the others follow in enum order up to simd_best, which
    // relies on that order ranking the paths.
    std::vector<sr::SimdPath> paths = {sr::SimdPath::Scalar};
    for (sr::SimdPath p : {sr::SimdPath::SSE2, sr::SimdPath::AVX2, sr::SimdPath::AVX512})
        if (p <= sr::simd_best())
            paths.push_back(p);
    return paths;
}

} // namespace srtest
