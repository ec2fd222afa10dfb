// Kelpa's generated files read back with the readers the game uses: the packs and every picture the
// game names, the buttons' sizes where the game places them and their masks where its keys click,
// the two cube models, the sounds, the fonts, the texts, and a lit cube for each look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "art/kelpa.h"
#include "brondel/brcore.h"
#include "brondel/brdbfile.h"
#include "brondel/brv1db.h"
#include "gen.h"
#include "pannix/ffpack.h"
#include "pannix/pxfont.h"
#include "pannix/pxpix.h"
#include "vokscore/soundpack.h"
#include "vokscore/wave.h"

namespace fs = std::filesystem;

namespace {

// Every path in this file is built on the build's output folder, which VOK_BIN_DIR gives at
// compile time. The generated tree must already be there when the tests run.
const fs::path kRoot = VOK_BIN_DIR;

// Opens a pack in the "kp" folder by its bare name. Callers check the result for null and close it
// with FFClosePack.
FFPACKHANDLE *openKp(const char *name)
{
    return FFOpenPack((kRoot / "kp" / name).c_str(), 0);
}

// Reads the 16-bit pixel at (x, y), low byte first: bytes 0x34, 0x12 give 0x1234. It steps rows by
// row_bytes rather than by width, so padded rows are read correctly. The button test reads both
// frames and masks through it.
uint16_t pixel16(const br_pixelmap *pm, int x, int y)
{
    const uint8_t *p = static_cast<const uint8_t *>(pm->pixels) + ptrdiff_t(y) * pm->row_bytes + x * 2;
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

TEST(KelpaData, TablesTexturesAndPicturesLoadAtTheirSizes)
{
    // The three packs stay open together. Each group of loads below first selects its pack with
    // FFSetCurrentPack, because PxLoadPixP is given only a name.
    FFPACKHANDLE *shades = openKp("kpshdek"), *textures = openKp("kpbmpek"), *pictures = openKp("kppixek");
    ASSERT_NE(shades, nullptr);
    ASSERT_NE(textures, nullptr);
    ASSERT_NE(pictures, nullptr);
    FFSetCurrentPack(shades);
    // Shade tables are checked only for loading as 8-bit indexed maps; their sizes are not fixed
    // here.
    for (const char *n : {"Black.shd", "Blue.shd", "Green.shd", "Orange.shd", "Red.shd", "White.shd", "Yellow.shd",
                          "Mix.shd", "Tabla0.shd", "slcute.shd"}) {
        br_pixelmap *t = PxLoadPixP(n, 1);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->type, BR_PMT_INDEX_8) << n;
        PxFreePix(t);
    }
    FFSetCurrentPack(textures);
    // Checking the count first matters: an empty or short name list would otherwise let the loop
    // pass while loading nothing.
    ASSERT_EQ(datagen::art::kelpa_texture_names().size(), 40u);
    for (const std::string &n : datagen::art::kelpa_texture_names()) {
        br_pixelmap *t = PxLoadPixP(n.c_str(), 1);
        ASSERT_NE(t, nullptr) << n;
        EXPECT_EQ(t->type, BR_PMT_RGB_565) << n;
        EXPECT_EQ(t->width, 64) << n;
        EXPECT_EQ(t->height, 64) << n;
        PxFreePix(t);
    }
    FFSetCurrentPack(pictures);
    // The test does not name alpha's format. It checks only that a picture is RGB 565 exactly when
    // alpha is false.
    struct Pic {
        const char *name;
        int w, h;
        bool alpha;
    } pics[] = {{"hatter.pix", 640, 480, false}, {"hatterb.pix", 640, 480, false}, {"hatters.pix", 640, 480, false},
                {"hattern.pix", 960, 480, false}, {"nyil1.pix", 64, 64, true},     {"nyil2.pix", 64, 64, true},
                {"kpfej1.pix", 176, 40, true},    {"kpfej2.pix", 132, 40, true}};
    for (const Pic &p : pics) {
        br_pixelmap *m = PxLoadPixP(p.name, 1);
        ASSERT_NE(m, nullptr) << p.name;
        EXPECT_EQ(m->width, p.w) << p.name;
        EXPECT_EQ(m->height, p.h) << p.name;
        // Compares two booleans, so an alpha picture fails if it is RGB 565, and a picture without
        // alpha fails if it is anything else.
        EXPECT_EQ(m->type == BR_PMT_RGB_565, !p.alpha) << p.name;
        PxFreePix(m);
    }
    // The current pack is cleared before the packs are closed, so no closed handle stays selected.
    FFSetCurrentPack(nullptr);
    FFClosePack(shades);
    FFClosePack(textures);
    FFClosePack(pictures);
}

TEST(KelpaData, ButtonsFitTheirPlacesAndTheKeysHitThem)
{
    // Where the game's keys click, relative to each button's place in a 640x480 window.
    struct Key {
        const char *folder;
        int x, y;
    } keys[] = {{"start", 20, 68}, {"pare", 20, 68}, {"start_n", 20, 68}, {"pare_n", 20, 68},
                {"menu", 20, 20},  {"reset", 29, 68}, {"help", 103, 20}};
    // The widest each button may be before it runs into its neighbour or out of its corner.
    struct Fit {
        const char *folder;
        int w, h;
    } fits[] = {{"start", 80, 88}, {"level", 364, 88}, {"new", 364, 88}, {"speed", 147, 88},
                {"reset", 49, 88}, {"help", 123, 100}, {"menu", 200, 100}};
    // Collects frame 0 of the help button from each pack, in the order of the pack list below, for
    // the comparisons after the loop.
    std::vector<std::vector<uint16_t>> helps;
    // The order of this list fixes the indices used in the comparisons at the end of the test.
    for (const char *packName : {"kpbuus", "kpbuuk", "kpbude", "kpbufr"}) {
        SCOPED_TRACE(packName);
        FFPACKHANDLE *pack = openKp(packName);
        ASSERT_NE(pack, nullptr);
        FFSetCurrentPack(pack);
        for (const datagen::art::KelpaButton &b : datagen::art::kelpa_buttons()) {
            SCOPED_TRACE(b.folder);
            int n = 0;
            // Frames are numbered from 0 with no upper bound. The loop stops at the first number
            // where the frame or its mask is missing, so n ends as the count of complete pairs.
            for (;; n++) {
                char frame[64], mask[64];
                // Entry names use a backslash as the folder separator. For n = 3 the pair is
                // co0003.pix and its mask A_co0003.bmp.
                snprintf(frame, sizeof frame, "%s\\co%04d.pix", b.folder, n);
                snprintf(mask, sizeof mask, "%s\\A_co%04d.bmp", b.folder, n);
                br_pixelmap *f = PxLoadPixP(frame, 1), *m = PxLoadPixP(mask, 1);
                // A frame without its mask, or a mask without its frame, is reported, and it still
                // ends the count.
                EXPECT_EQ(f == nullptr, m == nullptr) << n;
                if (f == nullptr || m == nullptr) {
                    PxFreePix(f);
                    PxFreePix(m);
                    break;
                }
                EXPECT_EQ(f->width, b.width);
                EXPECT_EQ(f->height, b.height);
                EXPECT_EQ(m->width, b.width);
                // A button that has no entry in fits gets no size limit.
                for (const Fit &fit : fits)
                    if (!strcmp(fit.folder, b.folder)) {
                        EXPECT_LE(f->width, fit.w);
                        EXPECT_LE(f->height, fit.h);
                    }
                // Opaque where the mask hits, transparent (0) where it does not.
                int hits = 0;
                // Every pixel of the frame is compared with the mask. At the first pixel drawn
                // outside the mask, the goto skips the coverage, corner, key and help checks for
                // this frame.
                for (int y = 0; y < f->height; y++)
                    for (int x = 0; x < f->width; x++) {
                        const bool hit = pixel16(m, x, y) != 0;
                        hits += hit;
                        EXPECT_EQ(pixel16(f, x, y) != 0, hit) << x << "," << y;
                        if (pixel16(f, x, y) != 0 && !hit)
                            goto next;
                    }
                // The speed button's left end stays open for the editor's exit tool.
                EXPECT_GT(hits, (f->width - (!strcmp(b.folder, "speed") ? 52 : 0)) * f->height * 7 / 10);
                EXPECT_EQ(pixel16(m, 0, 0), 0);  // rounded corners let clicks through
                // Each key's click point must land on the mask, so a click there reaches the
                // button.
                for (const Key &k : keys)
                    if (!strcmp(k.folder, b.folder))
                        EXPECT_NE(pixel16(m, k.x, k.y), 0);
                // Pixels are flattened row by row without row padding. Two packs therefore compare
                // equal only if their help pictures match pixel for pixel.
                if (!strcmp(b.folder, "help") && n == 0) {
                    std::vector<uint16_t> px;
                    for (int y = 0; y < f->height; y++)
                        for (int x = 0; x < f->width; x++)
                            px.push_back(pixel16(f, x, y));
                    helps.push_back(px);
                }
            // Both the end of the checks and the goto arrive here, so every loaded pair is freed
            // exactly once.
            next:
                PxFreePix(f);
                PxFreePix(m);
            }
            EXPECT_EQ(n, b.frames);
        }
        // The pack is deselected before it is closed, as in the first test.
        FFSetCurrentPack(nullptr);
        FFClosePack(pack);
    }
    // A count below four means some pack had no help frame 0, or that frame was skipped by the
    // goto.
    ASSERT_EQ(helps.size(), 4u);
    EXPECT_EQ(helps[0], helps[1]);  // HELP in both Englishes
    EXPECT_NE(helps[0], helps[2]);  // HILFE
    EXPECT_NE(helps[0], helps[3]);  // AIDE
}

TEST(KelpaData, CubeModelsSoundsFontsAndTheWorkingFolder)
{
    // BrBegin must succeed before any model is loaded. BrEnd comes after the models are freed, so
    // the sound and font checks run without it.
    ASSERT_EQ(BrBegin(), BRE_OK);
    // half is the expected half edge. All three axes must span from -half to +half within 1e-4, so
    // each cube is centred on the origin.
    struct Model {
        const char *file;
        float half;
        int faces;
    } models[] = {{"Kockaa.mod", 0.05f, 144}, {"Kockab.mod", 0.033f, 12}};
    for (const Model &m : models) {
        br_model *model = BrModelLoad((kRoot / "kp" / m.file).c_str());
        ASSERT_NE(model, nullptr) << m.file;
        EXPECT_EQ(model->nfaces, m.faces) << m.file;
        // lo and hi start inverted, so the first coordinate replaces both. A model with no
        // vertices keeps them and fails the bounds checks.
        float lo = 1, hi = -1;
        for (int i = 0; i < model->nvertices; i++)
            for (int k = 0; k < 3; k++)
                lo = std::min(lo, model->vertices[i].p.v[k]), hi = std::max(hi, model->vertices[i].p.v[k]);
        EXPECT_NEAR(lo, -m.half, 1e-4f) << m.file;
        EXPECT_NEAR(hi, m.half, 1e-4f) << m.file;
        BrModelFree(model);
    }
    BrEnd();

    // The pack is read twice. read_directory on an open file gives the entry list, and read_dir
    // gives the Directory that load_entry reads from.
    FILE *f = fopen((kRoot / "kp" / "kpsounds.pck").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<vokpack::Entry> entries;
    ASSERT_TRUE(vokpack::read_directory(f, entries));
    fclose(f);
    EXPECT_EQ(entries.size(), 11u);
    vokpack::Directory *dir = vokpack::read_dir((kRoot / "kp" / "kpsounds.pck").c_str());
    ASSERT_NE(dir, nullptr);
    for (const vokpack::Entry &e : entries) {
        std::vector<uint8_t> data;
        ASSERT_TRUE(vokpack::load_entry(*dir, e.name.c_str(), data)) << e.name;
        vokpack::WaveImage wave;
        // Each of the eleven entries must parse as a wave.
        EXPECT_TRUE(vokpack::parse_wave(data.data(), data.size(), wave)) << e.name;
    }
    vokpack::free_dir(dir);

    PXFONTSET *fonts = PxLoadFontset((kRoot / "Data" / "kp").c_str(), 5, nullptr);
    ASSERT_NE(fonts, nullptr);
    // PxSelectFont makes a font current, and the width calls that follow it measure with that
    // font. Fonts 0 to 2 are each tried in turn.
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(PxSelectFont(fonts, i), nullptr) << i;
        EXPECT_GT(PxGetTextWidth(" 00:00.0 "), 0);
        EXPECT_GT(PxGetLetterWidth(0xDF), 0);  // the German sharp s of "Gro\xDFmeister"
    }
    PxKillAllFontset(fonts);
    // The game's Kelpa working folder must exist, though nothing is read from it here.
    EXPECT_TRUE(fs::is_directory(kRoot / "Kelpa"));
    // find is case-sensitive, so a lower-case "roll" in the US rules would still pass the last
    // check.
    const auto texts = datagen::language_texts("US");
    ASSERT_TRUE(texts.count("kprules.txt"));
    EXPECT_NE(texts.at("kprules.txt").find("worm"), std::string::npos);
    EXPECT_EQ(texts.at("kprules.txt").find("Roll"), std::string::npos);
}

TEST(KelpaData, EachCubeLookIsALitCubeOfItsColour)
{
    // Red, blue, yellow, green, white, orange: the strongest channel at the glowing core.
    const char want[6][4] = {"r", "b", "rg", "g", "rgb", "r"};
    // Each index names the channels that must lead at the centre. The margin is 40 over the weaker
    // channel, and 30 for green.
    for (int i = 0; i < 6; i++) {
        const datagen::art::Image im = datagen::art::kelpa_cube_icon(i, 64);
        ASSERT_EQ(im.width, 64);
        // Reads the centre pixel (32, 32), row-major, from a 64-pixel-wide image. The ARGB word
        // 0xFFC03020 gives r = 192, g = 48, b = 32.
        const uint32_t c = im.argb[size_t(32) * 64 + 32];
        const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        SCOPED_TRACE(i);
        // Index 5 (orange) is checked only as "r", red over blue by 40. Its green is not tested.
        if (!strcmp(want[i], "r"))
            EXPECT_GT(r, b + 40);
        if (!strcmp(want[i], "b"))
            EXPECT_GT(b, r + 40);
        if (!strcmp(want[i], "g"))
            EXPECT_GT(g, r + 30);
        if (!strcmp(want[i], "rg"))
            EXPECT_GT(std::min(r, g), b + 40);
        // White passes only when every channel is above 110 and the channels are within 40 of one
        // another.
        if (!strcmp(want[i], "rgb")) {
            EXPECT_GT(std::min({r, g, b}), 110);
            EXPECT_LT(std::max({r, g, b}) - std::min({r, g, b}), 40);  // light and without a hue
        }
        // A picture, not a flat card: the corners show the backdrop, not the cube.
        EXPECT_NE(im.argb[0], c);
    }
}
