// The loading screen as a player sees it: a game screen chooses a level, the loading picture goes up
// over the backdrop and stays there while the game reports its progress.
#include <filesystem>

#include "../common/capture.h"
#include "loading.h"
#include "runner.h"
#include "scene_support.h"

namespace {

using vstest::solid565;

// Every part of the picture in a colour of its own (none 0: the overlays skip colour 0).
constexpr uint16_t kUnder = 0xF800;   // screenPix under the game screen (the main menu)
constexpr uint16_t kGame = 0x8410;    // the game screen's picture
constexpr uint16_t kLoad = 0xFFE0;    // "load", over the top
constexpr uint16_t kStrip = 0x07FF;   // "loading", the strip at y 368
constexpr uint16_t kBed = 0x0010;     // "+ures", the empty bar
constexpr uint16_t kTile = 0x07E0;    // "+tile", one cell of the bar
constexpr int kBarX = 115, kBarY = 51, kBarW = 410, kBarH = 376;

int game_keys(HWND, UINT msg, WPARAM key, LPARAM)
{
    if (msg == WM_KEYDOWN && key == VK_RETURN)
        VokChooseButton(nullptr, 0, 0, 1);
    return 0;
}

class LoadingScreenTest : public vstest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        vok::add_routine("loadingGameKeys", vok::kRoutineKey, reinterpret_cast<void *>(&game_keys));
        pictures = {{"bg", solid565(640, 480, kGame)}};
        write_data();
        write_pack_file("Data/mnubgr.fpk", {{"+ures", solid565(kBarW, kBarH, kBed)},
                                            {"+u", solid565(kBarW, kBarH, kTile)},
                                            {"+tile", solid565(32, 32, kTile)},
                                            {"load", solid565(640, 48, kLoad)},
                                            {"loading", solid565(640, 40, kStrip)}});
        screen = PxAllocPix(BR_PMT_RGB_565, 640, 480, nullptr, 0);
        PxFillPix(screen, kUnder);
        face->screenPix = screen;
        face->inGame = 0;
        face->gameKind = 100;
        saved = vok::runner_hooks();
        vok::runner_hooks() = vok::RunnerHooks{};
        vok::use_backdrop_hooks(vok::runner_hooks());
        replacedScreen = VokGameScreen(3);
        vok::set_screen(vok::kTableGame, 3,
                        parse("game 3\nscreenId 18\nflags keeplook\ndataPack \"t\"\nkeyHandler loadingGameKeys\n"
                              "session 18\n  background \"bg\"\n"));
    }
    void TearDown() override
    {
        vok::hold_loading({});
        vok::set_screen(vok::kTableGame, 3, replacedScreen);
        vok::runner_hooks() = saved;
        face->screenPix = nullptr;
        SceneTest::TearDown();
        PxFreePix(screen);
    }

    br_pixelmap *screen = nullptr;
    VokScene *replacedScreen = nullptr;
    vok::RunnerHooks saved;
};

// Kelpa's screen chooses a level; the game reports 100 at once, and the hold a test asks for keeps
// the bar at 50 while the input script takes the window's picture.
TEST_F(LoadingScreenTest, HeldAtHalfTheLoadingPictureShowsHalfTheSpiral)
{
    const std::filesystem::path shot = dir / "loading50.png";
    face->gameId = VOK_GAME_KELPA;
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(VokPopupIFScreen(18), 1) << GetLastMsgError();
    ASSERT_EQ(face->popupResult, 1);
    ASSERT_NE(vok::backdrop_scene(), nullptr) << "the backdrop stays up for the game";
    EXPECT_EQ(VokGetCurScene(), vok::backdrop_scene()) << "the game screen has ended";
    EXPECT_EQ(vok::loading_drawn(), 1);

    vok::hold_loading({50, 200});
    ASSERT_TRUE(VokLoadInputScriptText(("100 capture " + shot.string() + "\n").c_str()));
    UpdateLoadingProgressBar(100);
    EXPECT_EQ(vok::loading_drawn(), vok::kLoadingTiles) << "the bar goes on after the hold";

    capture::Shot s;
    ASSERT_TRUE(capture::load(shot, s)) << shot;
    ASSERT_EQ(s.w, 640);
    ASSERT_EQ(s.h, 480);
    auto is = [&](int x, int y, uint16_t c) {
        uint32_t want = vstest::rgb_of(c);
        const uint8_t *p = s.at(x, y);
        return (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) == want;
    };
    auto all = [&](int x0, int y0, int x1, int y1, uint16_t c) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                n += !is(x, y, c);
        return n;
    };
    // "load" across the top, the strip beside the bar, the game screen's picture around them.
    EXPECT_EQ(all(0, 0, 640, 48, kLoad), 0) << "load";
    EXPECT_EQ(all(0, 368, kBarX, 408, kStrip), 0) << "strip, left";
    EXPECT_EQ(all(kBarX + kBarW, 368, 640, 408, kStrip), 0) << "strip, right";
    EXPECT_EQ(all(0, 48, kBarX, 368, kGame), 0) << "game screen, left";
    EXPECT_EQ(all(kBarX + kBarW, 48, 640, 368, kGame), 0) << "game screen, right";
    EXPECT_EQ(all(0, kBarY + kBarH, 640, 480, kGame), 0) << "game screen, below";
    // The bar: the first half of the spiral tiled (its start too), the rest still the empty bar.
    int tiled = 0, empty = 0;
    for (int i = 0; i < vok::kLoadingTiles; i++) {
        int x, y;
        vok::tile_position(i, &x, &y);
        x += kBarX + 10, y += kBarY + 6;
        bool tile = all(x, y, x + 32, y + 32, kTile) == 0;
        bool bed = all(x, y, x + 32, y + 32, kBed) == 0;
        EXPECT_TRUE(i < 66 ? tile : bed) << "cell " << i;
        tiled += tile, empty += bed;
    }
    EXPECT_EQ(tiled, 66);
    EXPECT_EQ(empty, 66);
    EXPECT_EQ(all(kBarX, kBarY, kBarX + kBarW, kBarY + 6, kBed), 0) << "the bar's frame";
    EXPECT_EQ(FadeInGame(), 1);
}

}  // namespace

namespace {

// The hold never moves the bar back: a report past the hold draws up to the hold first and on after
// it, a later smaller report draws nothing, and a hold below what is drawn keeps the bar as it is.
TEST_F(LoadingScreenTest, TheHoldNeverMovesTheBarBack)
{
    face->gameId = VOK_GAME_KELPA;
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(VokPopupIFScreen(18), 1) << GetLastMsgError();
    ASSERT_EQ(vok::loading_drawn(), 1);
    struct Step {
        int hold;  // -1: none asked at this step
        unsigned percent;
        int drawn;
    } steps[] = {
        {50, 60, 60 * 132 / 100},  // past the hold: up to it, then on
        {-1, 40, 60 * 132 / 100},  // backwards
        {30, 70, 70 * 132 / 100},  // a hold below the bar
        {-1, 250, 132},            // above 100 counts as 100
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.percent);
        if (s.hold >= 0)
            vok::hold_loading({s.hold, 0});
        UpdateLoadingProgressBar(s.percent);
        EXPECT_EQ(vok::loading_drawn(), s.drawn);
    }
    EXPECT_EQ(FadeInGame(), 1);
}

// A level chosen while a game is up starts no loading: the backdrop's scene is kept (not popped)
// until the game's FadeInGame ends it.
TEST_F(LoadingScreenTest, InAGameTheChoiceKeepsTheBackdropForTheGame)
{
    face->gameId = VOK_GAME_KELPA;
    face->inGame = 1;
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_EQ(VokPopupIFScreen(18), 1) << GetLastMsgError();
    ASSERT_EQ(face->popupResult, 1);
    ASSERT_NE(vok::backdrop_scene(), nullptr);
    EXPECT_EQ(VokGetCurScene(), vok::backdrop_scene()) << "kept for the game";
    EXPECT_EQ(vok::loading_drawn(), 0) << "no loading while a game is up";
    EXPECT_EQ(FadeInGame(), 1);
    EXPECT_EQ(VokGetCurScene(), nullptr);
    EXPECT_EQ(FadeInGame(), 0) << "ended once";
    face->inGame = 0;
}

}  // namespace
