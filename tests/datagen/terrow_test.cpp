// Terrow's part of the generated tree, read back with the readers the game uses: the physics' tuning
// file, the element textures under the names the look table loads (stored as their identifiers, which
// the picture cache looks up), the trt pack and the sound pack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "brondel/brcore.h"
#include "brondel/brdbfile.h"
#include "brondel/brmodel.h"
#include "brondel/brpmfile.h"
#include "brondel/brv1db.h"
#include "pannix/ffpack.h"
#include "pannix/pxbase.h"
#include "pannix/pxfont.h"
#include "pannix/pxpix.h"
#include "terrow/phys/phparams.h"
#include "vokscore/soundpack.h"
#include "vokscore/wave.h"

namespace fs = std::filesystem;

namespace {

// Every Terrow path below is built on the build's output folder.
const fs::path kRoot = VOK_BIN_DIR;

TEST(TerrowData, PhysicsFileHoldsTheDefaults)
{
    // The buffer holds one byte more than PHY_FILE_SIZE. A longer file then reads PHY_FILE_SIZE +
    // 1 bytes and fails the count, and a shorter one reads fewer.
    FILE *f = fopen((kRoot / "fw/Final.phy").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char bytes[PHY_FILE_SIZE + 1];
    EXPECT_EQ(fread(bytes, 1, sizeof bytes, f), size_t(PHY_FILE_SIZE));
    fclose(f);
    unsigned char defaults[PHY_FILE_SIZE];
    // Phy_Encode turns the default parameters into reference bytes, and the file must match them
    // byte for byte.
    Phy_Encode(Phy_Defaults(), defaults);
    EXPECT_EQ(memcmp(bytes, defaults, PHY_FILE_SIZE), 0);
}

TEST(TerrowData, EveryTextureOfTheLooksLoadsUnderItsName)
{
    // Folder-relative names as the looks, markers and shadows load them ("fw\" is the working folder).
    const char *const names[] = {
        "aq\\2lejto", "aq\\raklejt", "aq\\2utkozo", "aq\\rakutkoz", "aq\\1panel", "aq\\rakpanel", "aq\\1indito",
        "aq\\rakindit", "aq\\2allapy", "bq\\slejto", "bq\\sutkozo", "bq\\spanel", "bq\\3magnes", "bq\\sindit",
        "bq\\2tuskes", "bq\\fem1a", "bq\\sfem1a", "bq\\gumi", "bq\\sgumi", "bq\\bomba", "bq\\sbomb", "bq\\golf",
        "bq\\suveg", "bq\\eroter", "cq\\szamsav", "cq\\nomove", "cq\\nodir", "cq\\lapmagnk"};
    // The 3D library is started before any BrPixelmapLoad and ended once all pictures are freed.
    ASSERT_EQ(BrBegin(), 0);
    for (const char *name : names) {
        // Turns a name into a path: "aq\\2lejto" becomes fw/aq/2lejto.pix on disk. The identifier
        // must still read "aq\\2lejto.pix", with the backslash.
        std::string file = std::string(name) + ".pix";
        std::string path = (kRoot / "fw").string() + "/" + file;
        // Only the first backslash is replaced, which is enough here because every listed name has
        // exactly one.
        path.replace(path.find('\\'), 1, "/");
        br_pixelmap *pm = BrPixelmapLoad(path.c_str());
        ASSERT_NE(pm, nullptr) << name;
        EXPECT_STREQ(pm->identifier, file.c_str()) << "the cache finds a picture by its identifier";
        EXPECT_EQ(pm->type, BR_PMT_RGB_565) << name;
        // Names whose file starts with "s" right after the folder are left out of the width check,
        // except "bq\\slejto". So "bq\\sgumi" is unchecked, while "bq\\gumi" must be at least 32
        // wide.
        if (std::string(name).find("q\\s") == std::string::npos || std::string(name) == "bq\\slejto")
            EXPECT_GE(pm->width, 32) << name;
        BrPixelmapFree(pm);
    }
    // The shadow is loaded from bq at the root, not from fw, yet its identifier still has the
    // folder-relative backslash form.
    br_pixelmap *shadow = BrPixelmapLoad((kRoot / "bq/arny256x.pix").c_str());
    ASSERT_NE(shadow, nullptr);
    EXPECT_STREQ(shadow->identifier, "bq\\arny256x.pix");
    BrPixelmapFree(shadow);
    BrEnd();
}

// The shadow shows the picture's middle 40% across its cell, lit by the material's ambient 0.5 and
// blended at half strength: a stone s ends as s / 2 + v / 4. At the cell's corners, away from the
// ball, the stone of a lit tile (its face and its lighter frame, about 110 to 150 in a capture) stays
// nearly as it was, where a grey of 120 left it a quarter darker as a square.
TEST(TerrowData, AShadowLeavesTheStoneAtItsCellsCornersNearlyAsItWas)
{
    ASSERT_EQ(BrBegin(), 0);
    br_pixelmap *shadow = BrPixelmapLoad((kRoot / "bq/arny256x.pix").c_str());
    ASSERT_NE(shadow, nullptr);
    ASSERT_EQ(shadow->type, BR_PMT_RGB_565);
    // lo lies 30% in from the edge and hi is its mirror, marking the corners of the middle 40%. A
    // width of 256 gives lo = 76 and hi = 179, and the width serves for the rows as well.
    const int n = shadow->width, lo = n * 3 / 10, hi = n - 1 - lo;
    for (int y : {lo, hi})
        for (int x : {lo, hi}) {
            // Reads the pixel straight as a uint16 in host byte order, stepping rows by row_bytes.
            const uint16_t p = *reinterpret_cast<const uint16_t *>(static_cast<const char *>(shadow->pixels) +
                                                                    ptrdiff_t(y) * shadow->row_bytes + x * 2);
            // Scales the 6-bit green field to 0..255: 63 gives 255 and 32 gives about 129.5.
            const double v = ((p >> 5) & 63) * 255.0 / 63;
            for (double stone : {110.0, 150.0})
                EXPECT_NEAR((stone / 2 + v / 4) / stone, 1.0, 0.12) << x << "," << y << " over " << stone;
        }
    BrPixelmapFree(shadow);
    BrEnd();
}

// A magnet is mapped over its top as a whole: its sides take the picture's outermost rows and columns,
// a texel either side of the wrap. Those are one colour all round, so a side shows no speckles of the
// rim's dark grain.
TEST(TerrowData, AMagnetsPictureIsOneColourAtItsOutermostTexels)
{
    ASSERT_EQ(BrBegin(), 0);
    for (const char *name : {"fw/bq/3magnes.pix", "fw/cq/lapmagnk.pix"}) {
        br_pixelmap *pm = BrPixelmapLoad((kRoot / name).c_str());
        ASSERT_NE(pm, nullptr) << name;
        ASSERT_EQ(pm->type, BR_PMT_RGB_565);
        // Reads the texel at (x, y) as a uint16 in host order, stepping rows by row_bytes.
        auto at = [pm](int x, int y) {
            return *reinterpret_cast<const uint16_t *>(static_cast<const char *>(pm->pixels) +
                                                       ptrdiff_t(y) * pm->row_bytes + x * 2);
        };
        // The top-left texel sets the colour that the whole border must match.
        const uint16_t side = at(0, 0);
        int other = 0;
        for (int y = 0; y < pm->height; y++)
            for (int x = 0; x < pm->width; x++)
                if (std::min(std::min(x, y), std::min(pm->width - 1 - x, pm->height - 1 - y)) < 2)
                    other += at(x, y) != side;
        EXPECT_EQ(other, 0) << name;
        // Tests the 6-bit green field, which runs from 0 to 63.
        EXPECT_GT(((side >> 5) & 63), 20) << name << ": steel, not a dark rim";
        BrPixelmapFree(pm);
    }
    BrEnd();
}

// The three shade tables: a row a light level, a column a colour index; darker rows below brighter
// ones, a brighter index never darker, and each table its own tone.
TEST(TerrowData, ShadeTablesRampWithLightAndIndex)
{
    ASSERT_EQ(BrBegin(), 0);
    std::vector<uint16_t> mids;
    for (const char *name : {"a.shd", "b.shd", "c.shd"}) {
        br_pixelmap *pm = BrPixelmapLoad((kRoot / "fw/shade" / name).c_str());
        ASSERT_NE(pm, nullptr) << name;
        EXPECT_EQ(pm->type, BR_PMT_RGB_565) << name;
        EXPECT_EQ(pm->width, 256) << name;
        EXPECT_EQ(pm->height, 64) << name;
        // Indexes a row as an array of uint16, after stepping down rows by row_bytes.
        auto at = [pm](int x, int y) { return ((uint16_t *)((char *)pm->pixels + ptrdiff_t(y) * pm->row_bytes))[x]; };
        // A rough brightness: red and blue (5 bits each) are doubled and added to green (6 bits),
        // so all three weigh about alike. White 0xFFFF gives 62 + 63 + 62 = 187.
        auto level = [](uint16_t p) { return (p >> 11) * 2 + ((p >> 5) & 63) + (p & 31) * 2; };
        // At index 200 the level must never fall as the row number rises, so row 0 is the darkest.
        for (int y = 1; y < 64; y++)
            EXPECT_GE(level(at(200, y)), level(at(200, y - 1))) << name << " row " << y;
        // Along row 40 the level must never fall as the index rises.
        for (int x = 1; x < 256; x++)
            EXPECT_GE(level(at(x, 40)), level(at(x - 1, 40))) << name << " index " << x;
        // Row 0 must reach less than a quarter of row 63's level at index 255, which rules out a
        // nearly flat table.
        EXPECT_LT(level(at(255, 0)), level(at(255, 63)) / 4) << name;
        // One sample per table, at row 40 and index 180. Only neighbouring tables are compared, so
        // a and c may still match.
        mids.push_back(at(180, 40));
        BrPixelmapFree(pm);
    }
    EXPECT_NE(mids[0], mids[1]);
    EXPECT_NE(mids[1], mids[2]);
    BrEnd();
}

TEST(TerrowData, TrtPackHoldsTheGoalTheCarouselAndTheWall)
{
    // If the pack fails to open, GetLastMsgError supplies the reader's message.
    std::string name = (kRoot / "trt").string();
    FFPACKHANDLE *pack = FFOpenPack(name.c_str(), 0);
    ASSERT_NE(pack, nullptr) << GetLastMsgError();
    FFSetCurrentPack(pack);
    // Fourteen entries in all: the goal cell, palastm.pix, and frames cq\\forg0000 to
    // cq\\forg0011.
    std::vector<std::string> entries = {"cq\\cell0001.pix", "palastm.pix"};
    for (int f = 0; f < 12; f++) {
        char frame[32];
        snprintf(frame, sizeof frame, "cq\\forg%04d.pix", f);
        entries.push_back(frame);
    }
    for (const std::string &e : entries) {
        br_pixelmap *pm = FFLoadPix(e.c_str(), 1);
        ASSERT_NE(pm, nullptr) << e << ": " << GetLastMsgError();
        // Each entry must load and be at least 32 wide.
        EXPECT_GE(pm->width, 32) << e;
        PxFreePix(pm);
    }
    FFSetCurrentPack(nullptr);
    FFClosePack(pack);
}

TEST(TerrowData, SoundPackHoldsTwentyThreeDistinctWaves)
{
    vokpack::Directory *dir = vokpack::read_dir((kRoot / "fw/zenesz1.pck").c_str());
    ASSERT_NE(dir, nullptr);
    // The entry count is fixed before any entry is opened.
    ASSERT_EQ(dir->entries.size(), 23u);
    // The set holds each entry's full bytes, so identical entries collapse. A size of 23 means no
    // entry repeats another byte for byte.
    std::set<std::vector<uint8_t>> distinct;
    for (const vokpack::Entry &e : dir->entries) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(vokpack::load_entry(*dir, e.name.c_str(), data)) << e.name;
        vokpack::WaveImage w;
        ASSERT_TRUE(vokpack::parse_wave(data.data(), data.size(), w)) << e.name;
        EXPECT_EQ(w.bitsPerSample, 16);
        // More than 1000 data bytes means each wave holds real sound, not just a header.
        EXPECT_GT(w.dataSize, 1000u) << e.name;
        distinct.insert(data);
    }
    EXPECT_EQ(distinct.size(), 23u);
    vokpack::free_dir(dir);
}

}  // namespace

namespace {

// The models of terrow.pck, each file loaded by the 3D library's own reader from its pack entry.
class TerrowModels : public ::testing::Test {
protected:
    // SetUpTestSuite runs once before the fixture's tests and TearDownTestSuite once after them,
    // so BrBegin covers every model test.
    static void SetUpTestSuite() { ASSERT_EQ(BrBegin(), 0); }
    static void TearDownTestSuite() { BrEnd(); }

    // Extracts an entry of terrow.pck into a temporary file and loads models from it. It asks for
    // count + 1, so a file with an extra model returns count + 1 and fails the caller's size
    // check. A missing pack or entry returns an empty vector.
    static std::vector<br_model *> load(const std::string &entry, int count)
    {
        vokpack::Directory *dir = vokpack::read_dir((kRoot / "fw/terrow.pck").c_str());
        std::vector<br_model *> out;
        if (dir == nullptr)
            return out;
        std::vector<uint8_t> data;
        bool found = vokpack::load_entry(*dir, entry.c_str(), data);
        vokpack::free_dir(dir);
        if (!found)
            return out;
        // The process id in the name keeps test processes running at the same time from sharing
        // the file.
        fs::path tmp = fs::temp_directory_path() / ("trmodel" + std::to_string(getpid()) + ".mod");
        FILE *f = fopen(tmp.c_str(), "wb");
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
        // The vector is first sized to count + 1 nulls for BrModelLoadMany to fill. It is then
        // shrunk to the number that call reports.
        out.resize(size_t(count) + 1, nullptr);
        out.resize(BrModelLoadMany(tmp.c_str(), out.data(), br_uint_16(count + 1)));
        fs::remove(tmp);
        return out;
    }
    // Cross product (b - a) × (c - a) of the face's first three vertices, not normalised, so it
    // points by winding order. For a = (0,0,0), b = (1,0,0), c = (0,1,0) it gives (0,0,1).
    static br_vector3 normal(const br_model *m, int face)
    {
        const br_vector3 &a = m->vertices[m->faces[face].vertices[0]].p, &b = m->vertices[m->faces[face].vertices[1]].p,
                         &c = m->vertices[m->faces[face].vertices[2]].p;
        const float ux = b.v[0] - a.v[0], uy = b.v[1] - a.v[1], uz = b.v[2] - a.v[2];
        const float vx = c.v[0] - a.v[0], vy = c.v[1] - a.v[1], vz = c.v[2] - a.v[2];
        return {{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx}};
    }
    // Counts integers separated by whitespace, up to the first token that is not an integer or the
    // end of the file. A missing file counts 0.
    static int count_ints(const fs::path &file)
    {
        FILE *f = fopen(file.c_str(), "r");
        int n = 0, v;
        while (f != nullptr && fscanf(f, "%d", &v) == 1)
            n++;
        if (f)
            fclose(f);
        return n;
    }
};

TEST_F(TerrowModels, EveryFileHoldsItsModels)
{
    struct Case {
        const char *file;
        int count;
    } cases[] = {{"kocka.mod", 1},    {"lejto.mod", 1},    {"lejtof.mod", 1},   {"lap.mod", 1},      {"lapf.mod", 1},
                 {"tuskes.mod", 1},   {"tuskesb.mod", 1},  {"magnes.mod", 1},   {"gomb.mod", 1},     {"bomb.mod", 1},
                 {"utkozo.mod", 1},   {"nyil.mod", 1},     {"picinyil.mod", 1}, {"szamlap.mod", 1},  {"palastm.mod", 1},
                 {"palasta.mod", 1},  {"palastaf.mod", 1}, {"alap.mod", 1},     {"button.mod", 1},   {"bny.mod", 1},
                 {"negyzet.mod", 1},  {"negyzet3.mod", 1}, {"pieces_g.mod", 12}, {"pieces_k.mod", 12},
                 {"pieces_l.mod", 8}, {"pieces_m.mod", 14}, {"utkozo_r.mod", 8}};
    for (const Case &c : cases) {
        std::vector<br_model *> models = load(c.file, c.count);
        ASSERT_EQ(int(models.size()), c.count) << c.file;
        std::string stem = fs::path(c.file).stem().string();
        // Identifiers are checked only for files holding one model, and alap's model is expected
        // under "bgr_alapxx" rather than its stem.
        if (c.count == 1)
            EXPECT_STREQ(models[0]->identifier, stem == "alap" ? "bgr_alapxx" : stem.c_str())
                << "the identifier is the pack name";
        for (br_model *m : models) {
            EXPECT_GT(m->nfaces, 0) << c.file;
            BrModelFree(m);
        }
    }
    // The digit models s0.mod to s9.mod must each hold exactly one model.
    for (int d = 0; d < 10; d++) {
        std::vector<br_model *> digit = load("s" + std::to_string(d) + ".mod", 1);
        ASSERT_EQ(digit.size(), 1u) << d;
        BrModelFree(digit[0]);
    }
}

TEST_F(TerrowModels, CubeSidesComeInTheGamesOrder)
{
    std::vector<br_model *> m = load("kocka.mod", 1);
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0]->nfaces, 12);
    // Sides 4,4,3,3,1,1,2,2,0,0,5,5: +y, +x, -z, -x, +z, -y.
    const int axis[6] = {1, 0, 2, 0, 2, 1}, sign[6] = {1, 1, -1, -1, 1, -1};
    for (int f = 0; f < 12; f++) {
        br_vector3 n = normal(m[0], f);
        const int s = f / 2;
        EXPECT_GT(n.v[axis[s]] * sign[s], 0) << "face " << f;
        // The other two components must be exactly zero, so each face lies flat on its axis, with
        // no rounding in the coordinates.
        EXPECT_EQ(n.v[(axis[s] + 1) % 3], 0) << "face " << f;
        EXPECT_EQ(n.v[(axis[s] + 2) % 3], 0) << "face " << f;
    }
    BrModelFree(m[0]);
}

TEST_F(TerrowModels, BallsHaveVertexZeroOnTheirSphere)
{
    for (const char *ball : {"gomb.mod", "bomb.mod"}) {
        std::vector<br_model *> m = load(ball, 1);
        ASSERT_EQ(m.size(), 1u);
        const br_vector3 &p = m[0]->vertices[0].p;
        // Vertex 0 must lie 0.05 from the origin, within 1e-6.
        EXPECT_NEAR(std::sqrt(p.v[0] * p.v[0] + p.v[1] * p.v[1] + p.v[2] * p.v[2]), 0.05, 1e-6) << ball;
        BrModelFree(m[0]);
    }
    // The spikes stand after the block's faces: from the 15th in the block, the 5th in the plate.
    std::vector<br_model *> spikes = load("tuskes.mod", 1), flat = load("tuskesb.mod", 1);
    ASSERT_EQ(spikes.size(), 1u);
    ASSERT_EQ(flat.size(), 1u);
    // Both models carry 36 faces beyond their base: 14 base faces in the block and 4 in the plate.
    EXPECT_EQ(spikes[0]->nfaces, 14 + 36);
    EXPECT_EQ(flat[0]->nfaces, 4 + 36);
    BrModelFree(spikes[0]);
    BrModelFree(flat[0]);
}

TEST_F(TerrowModels, UvMapsHoldSixIntegersAFaceWithinTheGrid)
{
    struct Case {
        const char *uvd, *model;
    } cases[] = {{"kocka.uvd", "kocka.mod"}, {"lap.uvd", "lap.mod"}, {"lejto.uvd", "lejto.mod"},
                 {"lejto.uvd", "utkozo.mod"}, {"szoges.uvd", "tuskes.mod"}};
    for (const Case &c : cases) {
        std::vector<br_model *> m = load(c.model, 1);
        ASSERT_EQ(m.size(), 1u);
        // Each face takes six integers. lejto.uvd is checked against both lejto and utkozo, so
        // those two must have the same number of faces.
        EXPECT_EQ(count_ints(kRoot / "fw" / c.uvd), 6 * m[0]->nfaces) << c.uvd << " on " << c.model;
        BrModelFree(m[0]);
    }
    FILE *f = fopen((kRoot / "fw/kocka.uvd").c_str(), "r");
    ASSERT_NE(f, nullptr);
    int v, i = 0;
    // i counts every integer in the file, so parity alone decides U or V. This stays in step with
    // the faces because six per face is even.
    while (fscanf(f, "%d", &v) == 1) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, i % 2 == 0 ? 5 : 3) << "U indices 0..5, V indices 0..3";
        i++;
    }
    fclose(f);
}

}  // namespace

namespace {

TEST_F(TerrowModels, ClosedBlocksFaceOutwards)
{
    for (const char *file : {"kocka.mod", "lap.mod", "lejto.mod", "utkozo.mod"}) {
        std::vector<br_model *> m = load(file, 1);
        ASSERT_EQ(m.size(), 1u);
        // The centre is the mean of all vertices, found by dividing each coordinate by the count
        // as it is added.
        float centre[3] = {0, 0, 0};
        for (int i = 0; i < m[0]->nvertices; i++)
            for (int k = 0; k < 3; k++)
                centre[k] += m[0]->vertices[i].p.v[k] / m[0]->nvertices;
        for (int f = 0; f < m[0]->nfaces; f++) {
            br_vector3 n = normal(m[0], f);
            const br_vector3 &a = m[0]->vertices[m[0]->faces[f].vertices[0]].p;
            float out = 0;
            for (int k = 0; k < 3; k++)
                out += n.v[k] * (a.v[k] - centre[k]);
            EXPECT_GT(out, 0) << file << " face " << f << " faces inwards (it would not be drawn)";
        }
        BrModelFree(m[0]);
    }
}

}  // namespace

namespace {

TEST(TerrowData, FontSetHasItsFiveStyles)
{
    // The set must hold five styles. GetLastMsgError explains a failed load.
    PXFONTSET *set = PxLoadFontset((kRoot / "Data/terrow").c_str(), 0, nullptr);
    ASSERT_NE(set, nullptr) << GetLastMsgError();
    EXPECT_EQ(set->count, 5);
    int previous = 0;
    // Styles 4, 0 and 2 must each be taller than the one before. previous starts at 0, so style 4
    // needs a nonzero height, and styles 1 and 3 are not ordered.
    for (int style : {4, 0, 2}) {
        ASSERT_NE(PxSelectFont(set, style), nullptr) << style;
        EXPECT_GT(PxGetTextHeight1(), previous) << "style " << style << " is larger than the one before";
        previous = PxGetTextHeight1();
    }
    PxKillAllFontset(set);
}

}  // namespace

namespace {

TEST(TerrowData, StatusStripsAndBallSequences)
{
    ASSERT_EQ(BrBegin(), 0);
    // All four strips are loaded from the root, not from fw, and each must be 29 pixels tall.
    for (const char *strip : {"toolbar", "toolures", "toollezar", "celtool"}) {
        br_pixelmap *pm = BrPixelmapLoad((kRoot / (std::string(strip) + ".pix")).c_str());
        ASSERT_NE(pm, nullptr) << strip;
        EXPECT_EQ(pm->height, 29) << strip << ": the status line's height";
        BrPixelmapFree(pm);
    }
    // 178 + 22.5 x 12 balls: the left strip reaches past the last marker place.
    br_pixelmap *left = BrPixelmapLoad((kRoot / "toolbar.pix").c_str());
    ASSERT_NE(left, nullptr);
    EXPECT_GE(left->width, 448);
    BrPixelmapFree(left);
    for (const char *folder : {"fem", "golf", "bomb", "laszti"}) {
        int frames = 0;
        // Frames are counted up to the first missing colour picture. On disk the names use forward
        // slashes and a lower-case a_ mask prefix, while the identifier keeps the backslash form.
        for (;; frames++) {
            char name[64];
            snprintf(name, sizeof name, "%s/co%04d.pix", folder, frames);
            br_pixelmap *colour = BrPixelmapLoad((kRoot / name).c_str());
            if (colour == nullptr)
                break;
            snprintf(name, sizeof name, "%s\\co%04d.pix", folder, frames);
            EXPECT_STREQ(colour->identifier, name);
            snprintf(name, sizeof name, "%s/a_co%04d.bmp", folder, frames);
            // The mask is read as a BMP, must be 8-bit indexed, and must match its colour frame in
            // size.
            br_pixelmap *alpha = BrFmtBMPLoad((kRoot / name).c_str(), 0);
            ASSERT_NE(alpha, nullptr) << name;
            EXPECT_EQ(alpha->width, colour->width) << name;
            EXPECT_EQ(alpha->height, colour->height) << name;
            EXPECT_EQ(alpha->type, BR_PMT_INDEX_8) << name;
            BrPixelmapFree(alpha);
            BrPixelmapFree(colour);
        }
        // Each sequence must have exactly 15 frames.
        EXPECT_EQ(frames, 15) << folder;
    }
    BrEnd();
}

}  // namespace

namespace {

TEST(TerrowData, ButtonPacksHoldFramesAndMasksInEveryLanguage)
{
    const char *const buttons[] = {"start", "left", "right", "reset", "repos", "fm0", "fm1", "fm2", "fm3",
                                   "fm4", "help", "quit", "back", "build", "change", "delete", "supply"};
    // Collects frame 0 of fm1 from each trb pack as raw bytes, row padding included, in the order
    // trb, trb_ge, trb_fr.
    std::vector<std::vector<uint8_t>> words;
    for (const char *pack_name : {"trb", "trb_ge", "trb_fr", "trt_ge", "trt_fr"}) {
        FFPACKHANDLE *pack = FFOpenPack((kRoot / pack_name).c_str(), 0);
        ASSERT_NE(pack, nullptr) << pack_name << ": " << GetLastMsgError();
        FFSetCurrentPack(pack);
        // rfind at position 0 tests for the "trt" prefix. The trt packs are checked only for the
        // goal cell, and the button loop stops at once for them.
        if (std::string(pack_name).rfind("trt", 0) == 0) {
            br_pixelmap *goal = FFLoadPix("cq\\cell0001.pix", 1);
            EXPECT_NE(goal, nullptr) << pack_name;
            if (goal)
                PxFreePix(goal);
        }
        for (const char *b : buttons) {
            if (std::string(pack_name).rfind("trt", 0) == 0)
                break;
            int frames = 0;
            // At most 20 frames are tried, stopping at the first missing picture. The count must
            // come out at exactly 13.
            for (; frames < 20; frames++) {
                char name[64];
                snprintf(name, sizeof name, "%s\\co%04d.pix", b, frames);
                br_pixelmap *pic = FFLoadPix(name, 1);
                if (pic == nullptr)
                    break;
                snprintf(name, sizeof name, "%s\\a_co%04d.bmp", b, frames);
                br_pixelmap *mask = FFLoadPix(name, 1);
                ASSERT_NE(mask, nullptr) << pack_name << ":" << name;
                EXPECT_EQ(mask->type, BR_PMT_INDEX_8) << name;
                EXPECT_EQ(mask->width, pic->width) << name;
                // The mask covers the button's middle and leaves its corner.
                const uint8_t *rows = static_cast<const uint8_t *>(mask->pixels);
                // The byte at the middle of the mask must be set and the first byte left clear.
                // Rows are stepped by row_bytes.
                EXPECT_NE(rows[(mask->height / 2) * mask->row_bytes + mask->width / 2], 0) << name;
                EXPECT_EQ(rows[0], 0) << name;
                if (std::string(b) == "fm1" && frames == 0)
                    words.emplace_back(static_cast<uint8_t *>(pic->pixels),
                                       static_cast<uint8_t *>(pic->pixels) + pic->row_bytes * pic->height);
                PxFreePix(mask);
                PxFreePix(pic);
            }
            EXPECT_EQ(frames, 13) << pack_name << ":" << b << " (the tools need 13 frames)";
        }
        FFSetCurrentPack(nullptr);
        FFClosePack(pack);
    }
    // Three entries, one from each trb pack. The trt packs add none, since their button loop never
    // runs.
    ASSERT_EQ(words.size(), 3u);
    EXPECT_NE(words[0], words[1]) << "the German pack's button has its own word";
    EXPECT_NE(words[0], words[2]) << "the French pack's button has its own word";
}

}  // namespace
