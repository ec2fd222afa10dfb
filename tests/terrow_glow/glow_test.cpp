// Glow volumes and ramps, the drawers against the depth buffer, the dirty rectangle and the present,
// the light pulse and the trace marks.
#include <vector>

#include <gtest/gtest.h>

#include <cmath>

#include "scene.h"
#include "terrow/trfx.h"
#include "terrow/trmodule.h"
#include "terrow/trplay.h"
#include "vokplat/clock.h"
#include "vokscore/vokiface.h"
#include "vokscore/vokloading.h"

using glowtest::kH;
using glowtest::kW;
using glowtest::Scene;

namespace {

// Flattens voxel coordinates into an index of a GLOW_SIDE-cubed array, with i slowest and k
// fastest.
int at3(int i, int j, int k)
{
    return (i * GLOW_SIDE + j) * GLOW_SIDE + k;
}

TEST(Volumes, CentresEdgesAndRampEnds)
{
    const uint8_t *soft = Glow_Volume(GLOW_SOFT), *halo = Glow_Volume(GLOW_HALO), *core = Glow_Volume(GLOW_CORE);
    // At the centre voxel the soft volume and the core reach 63 and the halo only 36. At the
    // corner the core still holds 2 while the other two are 0.
    EXPECT_EQ(soft[at3(16, 16, 16)], 63);
    EXPECT_EQ(halo[at3(16, 16, 16)], 36);
    EXPECT_EQ(core[at3(16, 16, 16)], 63);
    EXPECT_EQ(soft[at3(0, 0, 0)], 0);
    EXPECT_EQ(halo[at3(0, 0, 0)], 0);
    EXPECT_EQ(core[at3(0, 0, 0)], 2);
    // The core is flat out to r = 16 (d = 4 voxels), the halo ends where d reaches 16.
    EXPECT_EQ(core[at3(16, 16, 20)], 63);
    // Along k from the centre at 16, k = 0 is 16 voxels away and dark, while k = 1 is 15 away and
    // still lit.
    EXPECT_EQ(halo[at3(16, 16, 0)], 0);
    EXPECT_GT(halo[at3(16, 16, 1)], 0);

    // For each colour set, the three channel ramps (0, 1 and 2) are checked at their ends: index 0
    // is 0 in every set, and index 63 gives the set's full colour.
    struct Case {
        int set, r63, g63, b63;
    } cases[] = {{0, 1984, 1024, 512}, {1, 512, 1024, 1984}, {2, 512, 4032, 512}, {3, 1536, 0, 1984}, {4, 1984, 4032, 0}};
    for (const Case &c : cases) {
        Glow_SetColourSet(c.set);
        EXPECT_EQ(Glow_Ramp(0)[0], 0) << c.set;
        EXPECT_EQ(Glow_Ramp(0)[63], c.r63) << c.set;
        EXPECT_EQ(Glow_Ramp(1)[63], c.g63) << c.set;
        EXPECT_EQ(Glow_Ramp(2)[63], c.b63) << c.set;
    }
}

TEST_F(Scene, BlendsAtTheVolumeCentre)
{
    struct Case {
        int volume, blend;
        uint16_t from, expected;
    } cases[] = {
        {GLOW_CORE, GLOW_BLEND_WHITE, 0x0000, 0xFFFF},
        {GLOW_CORE, GLOW_BLEND_RED, 0x0000, 0xF800},
        {GLOW_CORE, GLOW_BLEND_ORANGE, 0x0000, uint16_t((31 << 11) | (31 << 5))},
        {GLOW_CORE, GLOW_BLEND_COLOUR, 0x0000, uint16_t((31 << 11) | (16 << 5) | 8)},  // set 0
        {GLOW_SOFT, GLOW_BLEND_RED, 0x07FF, 0xFFFF},
        // halo 36: (36 x 32 + 28 x 0) >> 6 = 18, green (36 x 64) >> 6 = 36
        {GLOW_HALO, GLOW_BLEND_WHITE, 0x0000, uint16_t((18 << 11) | (36 << 5) | 18)},
    };
    for (const Case &c : cases) {
        // The depth buffer is filled with the square's centre depth 0x8000, so the whole square
        // lies inside its depth window.
        BrPixelmapFill(colour, c.from);
        BrPixelmapFill(depth, 0x8000);
        // The COLOUR blend's expected value is for set 0, so the set is fixed before each draw.
        Glow_SetColourSet(0);
        const TrGlowSquare sq = {40, 30, 0x8000, 16, 64};
        Glow_DrawSquare(colour, depth, &sq, c.volume, c.blend, 0);
        EXPECT_EQ(at(40, 30), c.expected) << c.volume << " " << c.blend;
        // The square is 16 wide around (40, 30). The pixel 9 to the left and the one 10 below lie
        // outside it and keep the fill colour.
        EXPECT_EQ(at(31, 30), c.from) << "left of the square";
        EXPECT_EQ(at(40, 40), c.from) << "below the square";
    }
    // Depth outside the window [cz - D/2, cz + D/2) leaves the pixel alone.
    BrPixelmapFill(colour, 0);
    // With a depth span of 64 the window is [0x8000 - 32, 0x8000 + 32), so 0x8000 + 32 sits
    // exactly on its excluded upper end.
    BrPixelmapFill(depth, 0x8000 + 32);
    const TrGlowSquare sq = {40, 30, 0x8000, 16, 64};
    Glow_DrawSquare(colour, depth, &sq, GLOW_CORE, GLOW_BLEND_WHITE, 0);
    EXPECT_EQ(at(40, 30), 0);
}

TEST_F(Scene, GlowLightsTheVisibleSurfaceOnly)
{
    // The cube's front face is at z -5; its centre projects to the view's centre.
    const br_vector3 front = {{0, 0, 1}};
    TrGlowSquare sq;
    // The square's centre depth must match the depth buffer at the view's centre to within a
    // quarter of its depth span.
    ASSERT_EQ(Glow_Project(colour, cube, &front, camera, 0.5f, &sq), 1);
    EXPECT_NEAR(sq.cx, kW / 2, 1);
    EXPECT_NEAR(sq.cy, kH / 2, 1);
    EXPECT_GT(sq.size, 0);
    EXPECT_GT(sq.depth, 0);
    EXPECT_NEAR(sq.cz, ((const uint16_t *)depth->pixels)[(kH / 2) * (depth->row_bytes / 2) + kW / 2], sq.depth / 4);

    const std::vector<uint16_t> before = pixels();
    Glow_HaloWhite(colour, depth, cube, &front, camera, 0.5f);
    EXPECT_NE(at(kW / 2, kH / 2), before[(kH / 2) * kW + kW / 2]);
    int32_t d[4];
    // d holds the dirty rectangle as left, top, right, bottom; a glow at the centre must put the
    // centre column inside it.
    Glow_GetDirty(d);
    EXPECT_LT(d[0], kW / 2);
    EXPECT_GT(d[2], kW / 2);

    // keepsDirty marks points that project off the view or behind the camera, where the dirty
    // rectangle must stay empty. For the point hidden behind the cube only the unchanged pixels
    // are checked.
    struct Case {
        const char *what;
        br_vector3 p;
        bool keepsDirty;
    } cases[] = {
        {"behind the cube", {{0, 0, -3}}, false},
        {"right of the view", {{100, 0, 1}}, true},
        {"below the view", {{0, -100, 1}}, true},
        {"behind the camera", {{0, 0, 7}}, true},
    };
    for (const Case &c : cases) {
        // Each case starts from a freshly rendered frame and an empty dirty rectangle, so any
        // change comes from the four drawers alone.
        render();
        Glow_ClearDirty();
        const std::vector<uint16_t> clean = pixels();
        for (auto draw : {Glow_HaloWhite, Glow_CoreColour, Glow_SoftOrange, Glow_CoreRed})
            draw(colour, depth, cube, &c.p, camera, 0.5f);
        EXPECT_EQ(pixels(), clean) << c.what;
        Glow_GetDirty(d);
        if (c.keepsDirty) {
            // {1000, 1000, 0, 0} is the dirty rectangle's empty state, also seen after a present
            // below.
            const int32_t empty[4] = {1000, 1000, 0, 0};
            EXPECT_EQ(std::vector<int32_t>(d, d + 4), std::vector<int32_t>(empty, empty + 4)) << c.what;
        }
    }
}

// Records each partial hand-off as {x, y, w, h} and counts whole-frame presents. The callbacks are
// lambdas without captures, so they can only reach this through a global.
struct Presents {
    std::vector<std::vector<int32_t>> handOffs;
    int whole = 0;
};
Presents g_presents;

// Resets the record and makes sleepMs do nothing, so presents never wait.
TrOverlayHost recording_host()
{
    g_presents = {};
    TrOverlayHost h{};
    h.handOff = [](int32_t x, int32_t y, int32_t w, int32_t hh) { g_presents.handOffs.push_back({x, y, w, hh}); };
    h.presentWhole = [](br_pixelmap *) { g_presents.whole++; };
    h.sleepMs = [](uint32_t) {};
    return h;
}

TEST_F(Scene, PresentHandsOverTheUnionOnceFramesAreWanted)
{
    const TrOverlayHost h = recording_host();
    TrSetOverlayHost(&h);
    VokInterFace iface{};
    TrGetModule()->iface = &iface;

    Glow_AddDirty(10, 10, 20, 20);
    Glow_Present(colour);
    EXPECT_EQ(g_presents.whole, 1);
    EXPECT_TRUE(g_presents.handOffs.empty());
    // Without the VOK_IMG_WANTED flag the present hands over the whole frame and the partial
    // switch stays off.
    EXPECT_EQ(Glow_PartialSwitch(), 0);

    VokImgFlagsSet(&iface, VOK_IMG_WANTED);
    Glow_Present(colour);
    EXPECT_EQ(g_presents.whole, 2);
    // The first present after the flag is set is still whole; it turns the switch on, and later
    // presents hand off rectangles.
    EXPECT_EQ(Glow_PartialSwitch(), 1);

    Glow_AddDirty(10, 10, 20, 20);
    Glow_Present(colour);
    Glow_AddDirty(30, 5, 40, 15);
    Glow_Present(colour);
    Glow_Present(colour);  // nothing new: the last frame's rectangle still goes, to wipe its light
    Glow_Present(colour);  // two empty rectangles
    // AddDirty takes corners and the hand-off takes x, y, w, h: (10,10)-(20,20) gives {10, 10, 10,
    // 10}. The next present unites last frame's box with (30,5)-(40,15), giving x 10 to 40 and y 5
    // to 20, so {10, 5, 30, 15}.
    ASSERT_EQ(g_presents.handOffs.size(), 4u);
    EXPECT_EQ(g_presents.handOffs[0], (std::vector<int32_t>{10, 10, 10, 10}));
    EXPECT_EQ(g_presents.handOffs[1], (std::vector<int32_t>{10, 5, 30, 15}));
    EXPECT_EQ(g_presents.handOffs[2], (std::vector<int32_t>{30, 5, 10, 10}));
    EXPECT_EQ(g_presents.handOffs[3], (std::vector<int32_t>{0, 0, 0, 0}));
    int32_t d[4];
    Glow_GetDirty(d);
    // After a present the dirty rectangle is back to its empty state.
    EXPECT_EQ(d[0], 1000);
    // Detaches the local iface so later tests do not see a dangling pointer.
    TrGetModule()->iface = nullptr;
}

TEST_F(Scene, PulseRunsAHundredStepsOverFourHundredMs)
{
    float outer, inner;
    Glow_PulseRadii(0, &outer, &inner);
    // Halfway through, at step 50, the outer radius has grown from 0.05 to 0.25 and the inner one
    // from 0.005 to 0.045.
    EXPECT_FLOAT_EQ(outer, 0.05f);
    EXPECT_FLOAT_EQ(inner, 0.005f);
    Glow_PulseRadii(50, &outer, &inner);
    EXPECT_FLOAT_EQ(outer, 0.25f);
    EXPECT_FLOAT_EQ(inner, 0.045f);

    // The virtual clock lets PlatAdvanceClock alone decide how far the timed actions run.
    PlatSetVirtualClock(TRUE);
    // Clearing the action list makes TrActionFirst the pulse just started.
    TrActionFreeAll();
    // The pulse point sits on the cube's front face; the bomb's actor may go while it runs.
    br_actor *bomb = BrActorAdd(world, BrActorAllocate(BR_ACTOR_NONE, nullptr));
    BrMatrix34Translate(&bomb->t.t.mat, 0, 0, -5);
    Glow_Pulse(colour, depth, camera, bomb);
    BrActorFree(BrActorRemove(bomb));
    ASSERT_NE(TrActionFirst(), nullptr);
    // 100 steps over 400 ms is one step per 4 ms: 200 ms gives progress 50, 399 ms gives 99, and
    // 400 ms ends the action and removes it.
    EXPECT_EQ(TrActionFirst()->steps, 100);
    EXPECT_EQ(TrActionFirst()->span, 400);

    const std::vector<uint16_t> clean = pixels();
    PlatAdvanceClock(200);
    TrActionRunTimed();
    ASSERT_NE(TrActionFirst(), nullptr);
    EXPECT_EQ(TrActionFirst()->progress, 50);
    EXPECT_NE(pixels(), clean);

    PlatAdvanceClock(199);
    TrActionRunTimed();
    EXPECT_EQ(TrActionFirst()->progress, 99);
    PlatAdvanceClock(1);
    TrActionRunTimed();
    EXPECT_EQ(TrActionFirst(), nullptr);
    // Releases the pulse's state and gives the real clock back to later tests.
    Glow_FreePulses();
    PlatSetVirtualClock(FALSE);
}

TEST_F(Scene, TraceMarksTwentyAFrame)
{
    br_actor *parent = BrActorAdd(world, BrActorAllocate(BR_ACTOR_NONE, nullptr));
    // The marks hang under parent and use model; the third argument is left null.
    TraceMarks_Init(parent, model, nullptr);
    for (int i = 0; i < 21; i++) {
        // x runs 0, 0.1, 0.2, 0.3, 0.4 and repeats, so marks 0, 5, 10 and so on sit at x 0.
        const float p[3] = {0.1f * float(i % 5), 0.05f, 0.2f};
        TrAddTraceMark(p);
    }
    // 21 marks are added but the count stops at 20: the 21st is dropped and index 20 returns null.
    EXPECT_EQ(TraceMarks_Count(), 20);
    int linked = 0;
    for (br_actor *a = parent->children; a != nullptr; a = a->next)
        linked++;
    EXPECT_EQ(linked, 20);
    EXPECT_EQ(TraceMarks_At(20), nullptr);
    // A mark at x 0 stands upright on the wall (a quarter turn about z), one inside lies flat.
    EXPECT_NEAR(TraceMarks_At(0)->t.t.mat.m[0][0], 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(TraceMarks_At(0)->t.t.mat.m[1][0]), 1.0f, 1e-3f) << "its face turned to the wall";
    // Mark 1 at x 0.1 keeps the unrotated orientation, and its translation row carries that x.
    EXPECT_NEAR(TraceMarks_At(1)->t.t.mat.m[0][0], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(TraceMarks_At(1)->t.t.mat.m[3][0], 0.1f);

    // Clearing unlinks every mark from parent and sets the count to 0, after which marks can be
    // added again.
    TraceMarks_Clear();
    EXPECT_EQ(TraceMarks_Count(), 0);
    EXPECT_EQ(parent->children, nullptr);
    const float p[3] = {0.3f, 0.05f, 0.2f};
    TrAddTraceMark(p);
    EXPECT_EQ(TraceMarks_Count(), 1) << "a new frame takes marks again";
    // Initialising with nulls also detaches the mark added after the clear.
    TraceMarks_Init(nullptr, nullptr, nullptr);
    EXPECT_EQ(parent->children, nullptr);
}

}  // namespace
