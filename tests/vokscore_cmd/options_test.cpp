// The options screens over plain pictures: working copies written back only by OK, the nested
// screens, a reset that stays after Cancel, the CD track wrapping and heard, key capture.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "controls.h"
#include "runner.h"
#include "scene_support.h"
#include "texts.h"
#include "vokplat/sound.h"
#include "vokplat/window.h"
#include "vokscore/vokmedia.h"
#include "vokscore/wave.h"

namespace {

using vstest::solid565;

// Steps of a run, one on each tick of a window timer: each step's clicks and keys are taken before
// the next one is posted, also by the screens the steps open.
std::vector<std::function<void()>> g_steps;
size_t g_next = 0;

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_next < g_steps.size())
        g_steps[g_next++]();
}

class Options : public vstest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The screens' fonts: gn, and gn12 of the key fields.
        for (const char *file : {"Data/gn.fnp", "Data/gn12.fnp"}) {
            std::ifstream in(std::string(VOK_DATA_TREE) + "/" + file, std::ios::binary);
            std::stringstream font;
            font << in.rdbuf();
            ASSERT_FALSE(font.str().empty()) << file;
            write(file, font.str());
        }
        std::map<std::string, std::string> pics;
        for (size_t i = 0; i < vok::kEmbeddedScreenCount; i++) {
            const vok::EmbeddedScreen &e = vok::kEmbeddedScreens[i];
            std::string error;
            auto d = vok::parse_screen(e.name, e.text, e.size, error);
            if (!d || d->table != vok::kTableInterface || d->entry < 60 || d->entry > 65)
                continue;
            std::vector<vok::AssetUse> uses;
            vok::list_assets(*d, uses);
            for (const vok::AssetUse &u : uses)
                if (u.kind == "picture")
                    pics[u.name] = solid565(u.width > 0 ? (u.width + 1) & ~1 : 40, u.height > 0 ? u.height : 20,
                                            uint16_t(0x1000 + pics.size()));
        }
        std::vector<std::pair<std::string, std::string>> list(pics.begin(), pics.end());
        write_pack_file("Data/options.fpk", list);
        for (const char *lang : {"US", "UK", "GE", "FR", "HU"})
            write_pack_file(std::string("Data/") + lang + "/options.fpk", list);
        screen = PxAllocPix(BR_PMT_RGB_565, 640, 480, nullptr, 0);
        face->screenPix = screen;
        g_steps.clear();
        g_next = 0;
    }
    void TearDown() override
    {
        face->screenPix = nullptr;
        PxFreePix(screen);
        SceneTest::TearDown();
    }

    void click(int x, int y)
    {
        PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y));
        PostMessageA(window, WM_LBUTTONUP, 0, at(x, y));
    }
    std::function<void()> clicking(int x, int y)
    {
        return [this, x, y] { click(x, y); };
    }
    std::function<void()> key(int vk)
    {
        return [this, vk] { PostMessageA(window, WM_KEYDOWN, WPARAM(vk), 0); };
    }
    // Runs screen `id` through the steps; what VokPopupIFScreen answered.
    int run(int id, std::vector<std::function<void()>> steps)
    {
        g_steps = std::move(steps);
        g_next = 0;
        UINT_PTR t = SetTimer(window, 0x7701, 100, tick);
        int shown = VokPopupIFScreen(unsigned(id));
        KillTimer(window, t);
        EXPECT_EQ(g_next, g_steps.size()) << "steps left over";
        return shown;
    }
    static const char *shown_text(int session, int ikon)
    {
        VokSession *s = FindSession(session);
        VokIkon *k = s ? FindIkon(s, ikon) : nullptr;
        return k && k->shownText ? k->shownText : "";
    }
    static TrSettings &terrow() { return *static_cast<TrSettings *>(vok::general().gameBlocks[2]); }
    static KpSettings &kelpa() { return *static_cast<KpSettings *>(vok::general().gameBlocks[3]); }

    br_pixelmap *screen = nullptr;
};

// Places on the screens (the panel lies at 20, 20).
constexpr int kRowY = 422, kOkX = 450;
int step_x(int level) { return 218 + level * 22 + 10; }
// The general screen's tabs: only the games of this collection, Terrow (2) and Kelpa (3).
int tab_x(int game) { return 67 + (game - 2) * 58; }

TEST_F(Options, NestedScreenOkReturnsAndTheOuterOkWritesBoth)
{
    face->gameId = VOK_GAME_BASE + 0;
    vok::general().cdMusic = 2;
    kelpa().soundEffects = 1;
    kelpa().speed = 2;
    vok::general().texts[0][0] = 0;
    EXPECT_EQ(run(44, {clicking(step_x(1), 120),                 // music level 1
                       clicking(286, 217), [this] { PostMessageA(window, WM_CHAR, 'h', 0); PostMessageA(window, WM_CHAR, 'i', 0); },
                       clicking(tab_x(3), 335),                   // Kelpa's screen over the general one
                       [this] { EXPECT_EQ(VokGetCurScene()->screenId, 45); click(248, 120); },  // effects off
                       clicking(218 + 5 * 30 + 13, 152),          // speed 6
                       clicking(kOkX, kRowY),                     // back to the general screen
                       [this] {
                           EXPECT_EQ(VokGetCurScene()->screenId, 44);
                           EXPECT_EQ(kelpa().soundEffects, 1) << "the nested OK writes nothing";
                           EXPECT_EQ(vok::general().cdMusic, 2);
                           click(kOkX, kRowY);
                       }}),
              1) << GetLastMsgError();
    EXPECT_EQ(face->popupResult, 1);
    EXPECT_EQ(vok::general().cdMusic, 1);
    EXPECT_STREQ(vok::general().texts[0], "hi");
    EXPECT_EQ(kelpa().soundEffects, 0);
    EXPECT_EQ(kelpa().speed, 5);
    EXPECT_EQ(face->gameId, VOK_GAME_KELPA) << "the tab names the game";

    // Cancel on the outer screen, or on the nested one, writes nothing.
    face->popupResult = 77;
    EXPECT_EQ(run(44, {clicking(step_x(4), 120), key(VK_ESCAPE)}), 1);
    EXPECT_EQ(face->popupResult, 0);
    EXPECT_EQ(run(45, {clicking(248, 120), clicking(120, kRowY), key(VK_ESCAPE)}), 1);
    EXPECT_EQ(face->popupResult, 0);
    EXPECT_EQ(vok::general().cdMusic, 1);
    EXPECT_EQ(kelpa().soundEffects, 0);
}

TEST_F(Options, ResetStaysAfterCancel)
{
    face->gameId = VOK_GAME_TERROW;
    terrow().cdTrack = 3;
    terrow().fastRun = 1;
    terrow().keys[0] = 0x41;
    vok::general().cdMusic = 4;
    EXPECT_EQ(run(45, {clicking(300, kRowY), key(VK_ESCAPE)}), 1);
    EXPECT_EQ(face->popupResult, 0);
    EXPECT_EQ(terrow().cdTrack, 6);
    EXPECT_EQ(terrow().fastRun, 0);
    EXPECT_EQ(terrow().keys[0], 0x76);
    EXPECT_EQ(vok::general().cdMusic, 4) << "the general record is not this screen's";
    // The general screen's reset keeps the block pointers.
    void *blocks[VOK_GAME_COUNT];
    memcpy(blocks, vok::general().gameBlocks, sizeof blocks);
    vok::general().globalKeys[0] = 0x70;
    EXPECT_EQ(run(44, {clicking(130, kRowY), key(VK_ESCAPE)}), 1);
    EXPECT_EQ(vok::general().cdMusic, 2);
    EXPECT_EQ(vok::general().globalKeys[0], 13);
    EXPECT_EQ(memcmp(blocks, vok::general().gameBlocks, sizeof blocks), 0);
}

TEST_F(Options, TrackWrapsBothWaysAndIsHeard)
{
    std::filesystem::create_directories(dir / "cdaudio");
    setenv("VOK_CDAUDIO_DIR", (dir / "cdaudio").c_str(), 1);
    for (int t = 1; t <= 7; t++) {
        std::vector<uint8_t> wave = vokpack::make_wave(std::vector<uint8_t>(1600, 0x10), 1, 8000, 16);
        write("cdaudio/track0" + std::to_string(t) + ".wav", std::string(wave.begin(), wave.end()));
    }
    VokInitCD();
    vok::general().cdMusic = 2;
    vok::general().menuCdTrack = 6;
    face->gameId = VOK_GAME_BASE;
    EXPECT_EQ(run(44, {clicking(342, 89),
                       [this] {
                           EXPECT_STREQ(shown_text(3, 1), vok::text(13)) << "6 + 1 wraps to 0";
                           click(230, 89);
                       },
                       [this] {
                           EXPECT_STREQ(shown_text(3, 1), vok::text(19)) << "0 - 1 wraps to 6";
                           click(kOkX, kRowY);
                       }}),
              1);
    EXPECT_EQ(vok::general().menuCdTrack, 6);
    std::vector<VokSoundPlay> plays(VokSoundGetPlays(nullptr, 0));
    VokSoundGetPlays(plays.data(), plays.size());
    ASSERT_FALSE(plays.empty());
    EXPECT_EQ(plays.back().cd_track, 7) << "track 6 is disc track 7";
    VokKillCD();
    unsetenv("VOK_CDAUDIO_DIR");
}

TEST_F(Options, KeyCapture)
{
    face->gameId = VOK_GAME_KELPA;
    vok::default_block(3, &kelpa());
    auto binding = [this](int n) { return clicking(282, 190 + n * 26 + 11); };
    // The modifiers come as input, whose state the key capture reads.
    auto input = [](const char *script) { return [script] { EXPECT_TRUE(VokLoadInputScriptText(script)); }; };
    EXPECT_EQ(run(45, {binding(1),
                       [] { EXPECT_FALSE(FindSession(98)->state & VOK_SST_HIDDEN) << "the prompt shows"; },
                       input("0 window scenes\n+1 keydown CONTROL\n+20 key F5\n+20 keyup CONTROL\n"),
                       [] {
                           EXPECT_TRUE(FindSession(98)->state & VOK_SST_HIDDEN);
                           EXPECT_EQ(std::string(shown_text(7, 92)).rfind("Ctrl+", 0), 0u) << shown_text(7, 92);
                       },
                       binding(2), input("0 window scenes\n+1 click 5 5 middle\n"),
                       clicking(kOkX, kRowY)}),
              1);
    EXPECT_EQ(kelpa().keys[1], 0x4074);
    EXPECT_EQ(kelpa().keys[2], 4) << "the middle button";
    EXPECT_EQ(kelpa().keys[0], 39);
    EXPECT_EQ(run(45, {binding(0), input("0 window scenes\n+1 keydown SHIFT\n+20 key Q\n+20 keyup SHIFT\n"),
                       clicking(kOkX, kRowY)}),
              1);
    EXPECT_EQ(kelpa().keys[0], 0x2000 | 'Q');

    // A quit message ends the capture and the screen; the binding stays and the message is kept.
    face->popupResult = 77;
    EXPECT_EQ(run(45, {binding(0), [] { PostQuitMessage(3); }}), 0);
    EXPECT_EQ(face->popupResult, -1);
    EXPECT_EQ(kelpa().keys[0], 0x2000 | 'Q');
    MSG m;
    bool quit = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        quit = quit || m.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

// Terrow answers to its own keys: its screen names them and binds nothing, a click on a key row asks
// for no key, and a binding stored earlier is neither shown nor changed.
TEST_F(Options, TerrowKeysAreShownNotBound)
{
    face->gameId = VOK_GAME_TERROW;
    vok::default_block(2, &terrow());
    terrow().keys[1] = 0x41;
    const char *fixed[] = {"F7", "F5", "F6", "F8", "Ctrl+Right", "Ctrl+Left", "Ctrl+Up", "Ctrl+Down"};
    std::vector<std::function<void()>> steps;
    for (int n = 0; n < 8; n++) {
        steps.push_back(clicking(282, 190 + n * 26 + 11));
        steps.push_back([n, &fixed] {
            EXPECT_TRUE(FindSession(98)->state & VOK_SST_HIDDEN) << "no prompt for row " << n;
            VokSession *s = FindSession(7);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->focused, nullptr) << "a key row takes no focus";
            ASSERT_EQ(s->ikonCount, 8);
            EXPECT_STREQ(s->ikons[n].text.string, fixed[n]);
        });
    }
    steps.push_back(clicking(kOkX, kRowY));
    EXPECT_EQ(run(45, steps), 1);
    EXPECT_EQ(face->popupResult, 1);
    EXPECT_EQ(terrow().keys[1], 0x41);
    EXPECT_EQ(terrow().keys[0], 0x76);
}

// Left alone, the capture prompt keeps blinking; a scene ended from outside ends the capture and
// leaves the binding as it was.
TEST_F(Options, IdleCaptureBlinksAndAnAbortEndsIt)
{
    face->gameId = VOK_GAME_KELPA;
    vok::default_block(3, &kelpa());
    static std::vector<bool> shown;
    shown.clear();
    auto look = [] {
        VokSession *s = FindSession(98);
        VokIkon *k = s ? FindIkon(s, 1) : nullptr;
        shown.push_back(k && !(k->state & VOK_IST_HIDDEN));
    };
    std::vector<std::function<void()>> steps{clicking(282, 190 + 11)};
    for (int i = 0; i < 12; i++)
        steps.push_back(look);
    steps.push_back([] { vok::engine().abort = true; });
    face->popupResult = 77;
    EXPECT_EQ(run(45, steps), 0);
    EXPECT_EQ(face->popupResult, -1);
    EXPECT_EQ(kelpa().keys[0], 39);
    int changes = 0;
    for (size_t i = 1; i < shown.size(); i++)
        changes += shown[i] != shown[i - 1];
    EXPECT_GE(changes, 3) << "the prompt blinks every 300 ms while no key comes";
    // The next screen runs as usual.
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(VokPopupIFScreen(45), 1);
    EXPECT_EQ(face->popupResult, 0);
}

// The text field clicked shows its caret blinking; the other fields show none.
TEST_F(Options, TextFieldCaretBlinks)
{
    face->gameId = VOK_GAME_BASE;
    static std::vector<int> carets;
    carets.clear();
    auto look = [] {
        VokSession *s = FindSession(99);
        int lit = 0;
        for (int id = 1; s && id <= 3; id++)
            if (vok::VokEdit *e = vok::edit_of(FindIkon(s, id)); e && e->caretShown)
                lit |= 1 << id;
        carets.push_back(lit);
    };
    std::vector<std::function<void()>> steps{clicking(286, 249)};
    for (int i = 0; i < 12; i++)
        steps.push_back(look);
    steps.push_back(key(VK_ESCAPE));
    EXPECT_EQ(run(44, steps), 1);
    int changes = 0, others = 0;
    for (size_t i = 0; i < carets.size(); i++) {
        changes += i > 0 && carets[i] != carets[i - 1];
        others += (carets[i] & ~(1 << 2)) != 0;
    }
    EXPECT_GE(changes, 3);
    EXPECT_EQ(others, 0);
}

// The centre of an ikon in the window (the scene at 0, 0).
POINT centre_of(VokSession *s, VokIkon *k)
{
    return POINT{s->place.x + k->drawnRect.x + k->drawnRect.width / 2, s->place.y + k->drawnRect.y + k->drawnRect.height / 2};
}

// A pixel of a session's picture at a point of an ikon (relative to its corner).
uint16_t pixel_of(VokSession *s, VokIkon *k, int x, int y)
{
    const br_pixelmap *pm = s->pix;
    const auto *row = static_cast<const uint8_t *>(pm->pixels) + size_t(k->drawnRect.y + y) * size_t(pm->row_bytes);
    return reinterpret_cast<const uint16_t *>(row)[k->drawnRect.x + x];
}

// The mouse passed over every value of every options screen (each session's values, the chosen one
// last), then OK: every setting is as it was. The value under the mouse shows a frame inside its
// edge, the chosen one its fill and a frame on its edge.
TEST_F(Options, AMousePassingOverTheValuesChoosesNothing)
{
    for (int entry = 60; entry <= 65; entry++) {
        SCOPED_TRACE(entry);
        face->gameId = VOK_GAME_BASE + uint32_t(entry == 60 ? 0 : entry - 61);
        const VokGeneralSettings general = vok::general();
        std::vector<std::vector<uint8_t>> blocks;
        for (int g = 0; g < VOK_GAME_COUNT; g++) {
            const auto *b = static_cast<const uint8_t *>(vok::general().gameBlocks[g]);
            blocks.emplace_back(b, b + vok::block_size(g));
        }
        int values = 0, looked = 0;
        EXPECT_EQ(run(entry == 60 ? 44 : 45, {[&] {
                                  VokScene *scene = VokGetCurScene();
                                  for (int i = 0; scene && i < scene->sessionCount; i++) {
                                      VokSession *s = &scene->sessions[i];
                                      for (int j = 0; j < s->ikonCount; j++) {
                                          VokIkon *k = &s->ikons[j];
                                          if (!(k->flags & VOK_IK_FOCUSFILL) || k == s->focused)
                                              continue;
                                          values++;
                                          POINT p = centre_of(s, k);
                                          PostMessageA(window, WM_MOUSEMOVE, 0, at(p.x, p.y));
                                      }
                                  }
                              },
                              [&] {
                                  // The last value passed over still has the mouse.
                                  VokScene *scene = VokGetCurScene();
                                  for (int i = 0; scene && i < scene->sessionCount; i++) {
                                      VokSession *s = &scene->sessions[i];
                                      VokIkon *k = vok::engine().hovered;
                                      if (!k || k < s->ikons || k >= s->ikons + s->ikonCount || !s->focused)
                                          continue;
                                      looked++;
                                      ASSERT_NE(k, s->focused) << "the mouse chose the value";
                                      EXPECT_EQ(pixel_of(s, k, 2, 2), k->borderColour) << "hover frame";
                                      EXPECT_NE(pixel_of(s, k, 0, 0), k->borderColour) << "no chosen frame";
                                      EXPECT_EQ(pixel_of(s, s->focused, 0, 0), s->focused->borderColour);
                                      EXPECT_NE(pixel_of(s, s->focused, 2, 2), s->focused->borderColour);
                                  }
                              },
                              clicking(kOkX, kRowY)}),
                  1);
        EXPECT_GE(values, 1);
        EXPECT_EQ(looked, 1);
        EXPECT_EQ(face->popupResult, 1);
        EXPECT_EQ(memcmp(&general, &vok::general(), sizeof general), 0) << "the general settings";
        for (int g = 0; g < VOK_GAME_COUNT; g++)
            EXPECT_EQ(memcmp(blocks[size_t(g)].data(), vok::general().gameBlocks[g], blocks[size_t(g)].size()), 0)
                << "game " << g;
    }
}

// A speed chosen on Kelpa's screen goes into players.lst at once: the game that starts next reads its
// speed from there.
TEST_F(Options, KelpasSpeedReachesTheNextGameStart)
{
    face->gameId = VOK_GAME_KELPA;
    kelpa().speed = 2;
    EXPECT_EQ(run(45, {clicking(218 + 8 * 30 + 13, 152), clicking(kOkX, kRowY)}), 1);  // speed 9
    EXPECT_EQ(kelpa().speed, 8);
    kelpa().speed = 0;  // as a game start finds it before it reads the file
    VokGetInterFace(VOK_GAME_KELPA);
    EXPECT_EQ(static_cast<KpSettings *>(vok::own_block(3))->speed, 8);
    // A reset too.
    EXPECT_EQ(run(45, {clicking(300, kRowY), key(VK_ESCAPE)}), 1);
    VokGetInterFace(VOK_GAME_KELPA);
    EXPECT_EQ(static_cast<KpSettings *>(vok::own_block(3))->speed, 2);
}

// Every options screen builds and ends twice in one process.
TEST_F(Options, ScreensBuildAndEndTwice)
{
    for (int entry = 60; entry <= 65; entry++)
        for (int round = 0; round < 2; round++) {
            face->gameId = VOK_GAME_BASE + uint32_t(entry == 60 ? 0 : entry - 61);
            PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
            EXPECT_EQ(vok::run_screen(entry), 1) << entry << " " << GetLastMsgError();
        }
}

}  // namespace
