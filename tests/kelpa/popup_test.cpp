// The game's screens by their result table, inside a running game with the framework's screens
// replaced by a script of answers.
#include <string.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "kelpa/kprules.h"
#include "support.h"
#include "vokplat/sound.h"
#include "vokplat/window.h"
#include "vokscore/vokmedia.h"
#include "vokscore/vokloading.h"

using namespace kptest;

namespace {

unsigned g_shown = 0;
int g_answer = 0;
VokInterFace *g_face = nullptr;

int fakeScreen(unsigned id)
{
    g_shown = id;
    g_face->popupResult = g_answer;
    return 1;
}

}  // namespace

TEST_F(Game, PopupResultTable)
{
    g_face = face;
    KpSetPopupScreen(fakeScreen);
    const struct {
        int type, answer;
        int setupPending;  // -1: not checked
        bool closes;
    } cases[] = {
        {3, 1, 0, false},  {34, 2, 0, false}, {2, 1, 1, false}, {2, 0, 0, false},
        {4, 2, 1, false},  {5, 1, 1, false},  {6, 2, 1, false}, {7, 1, 1, false},
        {3, -1, -1, true}, {6, -1, -1, true},
    };
    for (const auto &c : cases) {
        hostLog() = HostLog();
        int pending = -2;
        long closes = 0;
        hostLog().onMessage = [&](UINT m, WPARAM) {
            if (m == WM_USER + 12) {
                g_answer = c.answer;
                g_shown = 0;
                KpShowPopup(c.type);
                pending = kpObjects().setupPending;
                // The closes waiting: the run's own and any the screen's answer posted.
                MSG msg;
                while (PeekMessageA(&msg, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE))
                    closes++;
                PostMessageA(host, WM_CLOSE, 0, 0);
            }
        };
        EXPECT_EQ(run({{WM_USER + 12, 0}}), 0);
        EXPECT_EQ(g_shown, unsigned(c.type)) << c.type;
        if (c.setupPending >= 0) {
            EXPECT_EQ(pending, c.setupPending) << c.type << " " << c.answer;
        }
        // The run's own close, and one more when the answer is -1.
        EXPECT_EQ(closes, c.closes ? 2 : 1) << c.type << " " << c.answer;
        kpModule() = KpModule();
        kpSwitches() = KpSwitches();
    }
    KpSetPopupScreen(nullptr);
}

// The results screen answers 0 for both "Try again" and "Replay": the replay flag, which only the
// replay leaves, tells them apart. Try again plays the level anew; Replay opens the level's replay
// (here there is none: its message, then the game's screen, answered with the menu).
TEST_F(Game, ResultsTryAgainPlaysTheLevelAndReplayReplaysIt)
{
    g_face = face;
    static std::vector<unsigned> s_shown;
    KpSetPopupScreen([](unsigned id) {
        s_shown.push_back(id);
        g_face->popupResult = s_shown.size() == 1 ? 0 : 1;
        return 1;
    });
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay ? "replay" : "try again");
        s_shown.clear();
        bool replayed = false;
        int pending = -1;
        hostLog() = HostLog();
        hostLog().onMessage = [&](UINT m, WPARAM) {
            if (m != WM_USER + 12)
                return;
            face->gameFlags = replay ? VOK_GF_REPLAY : 0;
            KpShowPopup(6);
            replayed = kpRules().replayPlaying != 0 || s_shown.size() > 1;
            pending = kpObjects().setupPending;
            PostMessageA(host, WM_CLOSE, 0, 0);
        };
        PlatMsgBoxPushAnswer(IDOK);
        EXPECT_EQ(run({{WM_USER + 12, 0}}), 0);
        ASSERT_FALSE(s_shown.empty());
        EXPECT_EQ(s_shown[0], 6u);
        EXPECT_EQ(replayed, replay);
        EXPECT_EQ(pending, 1) << "the level is set up anew";
        kpModule() = KpModule();
        kpSwitches() = KpSwitches();
    }
    face->gameFlags = 0;
    KpSetPopupScreen(nullptr);
}

TEST_F(Game, ResultsScreenHandsOverTheReplayRoutineInKind100)
{
    g_face = face;
    KpSetPopupScreen(fakeScreen);
    face->gameKind = 100;
    face->levelFamily = 0;
    face->levelNumber = 0;
    VokReplayProc handed = nullptr;
    uint32_t flags = 0;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m == WM_USER + 13) {
            g_answer = 1;
            face->imgFlags = 0;
            KpShowPopup(6);
            handed = face->replayProc;
            flags = face->imgFlags;
            KpShowPopup(3);
        }
    };
    EXPECT_EQ(run({{WM_USER + 13, 0}}), 0);
    EXPECT_EQ(handed, &KpAssembleReplay);
    EXPECT_NE(flags & 0x20u, 0u);
    // Any other screen hands over nothing.
    EXPECT_EQ(face->replayProc, nullptr);
    EXPECT_EQ(face->imgThreadProc, nullptr);
    KpSetPopupScreen(nullptr);
}

namespace {

// A mono 16-bit wave of `ms` milliseconds at 8000 Hz.
std::string waveOf(uint32_t ms)
{
    const uint32_t data = 16 * ms;
    std::string w = "RIFF";
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++)
            w.push_back(char(v >> (8 * i)));
    };
    put(36 + data, 4);
    w += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
    w += "data";
    put(data, 4);
    w.append(data, '\x10');
    return w;
}

}  // namespace

// The game's CD track starts over after every screen but the speed screen (type 3).
TEST_F(Game, PopupsRestartTheCdTrackButTheSpeedScreen)
{
    const std::filesystem::path disc = std::filesystem::temp_directory_path() / ("kelpa_cd_" + std::to_string(getpid()));
    std::filesystem::create_directories(disc);
    for (int t = 1; t <= 3; t++)
        std::ofstream(disc / ("track0" + std::to_string(t) + ".wav"), std::ios::binary) << waveOf(5000);
    setenv("VOK_CDAUDIO_DIR", disc.c_str(), 1);
    g_face = face;
    KpSetPopupScreen(fakeScreen);
    std::vector<size_t> startsAfter;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 17)
            return;
        VokInitCD();
        face->generalSettings->cdMusic = 2;
        kpSettings().cdTrack = 1;
        VokPlayCDtrack(1);
        VokSoundRecorderReset();
        g_answer = 1;
        for (int type : {3, 3, 34, 2}) {
            KpShowPopup(type);
            VokSoundSync();
            size_t cd = 0;
            std::vector<VokSoundPlay> plays(VokSoundGetPlays(nullptr, 0));
            VokSoundGetPlays(plays.data(), plays.size());
            for (const VokSoundPlay &p : plays)
                cd += p.cd_track == 2;
            startsAfter.push_back(cd);
        }
        VokKillCD();
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 17, 0}}), 0);
    unsetenv("VOK_CDAUDIO_DIR");
    KpSetPopupScreen(nullptr);
    std::filesystem::remove_all(disc);
    // The track playing on: still one play after the speed screens, a new one after each other.
    EXPECT_EQ(startsAfter, (std::vector<size_t>{1, 1, 2, 3}));
}

namespace {

// A stand-in for the framework's screens that leaves behind what they leave: its panel in the
// game's picture and on the window. It keeps the picture it was first shown over, and answers from
// a list (one answer a screen, then 1).
std::vector<int> g_answers;
std::vector<unsigned> g_screens;
std::vector<uint16_t> g_behind;

uint16_t &pixelOf(br_pixelmap *p, int x, int y)
{
    return static_cast<uint16_t *>(p->pixels)[(p->base_y + y) * (p->row_bytes / 2) + p->base_x + x];
}

int panelScreen(unsigned id)
{
    VokInterFace *f = kpModule().interFace;
    br_pixelmap *p = f->screenPix;
    if (g_screens.empty() && p != nullptr) {
        g_behind.clear();
        for (int y = 0; y < p->height; y++)
            for (int x = 0; x < p->width; x++)
                g_behind.push_back(pixelOf(p, x, y));
    }
    g_screens.push_back(id);
    if (p != nullptr)
        for (int y = 90; y < 390; y++)
            for (int x = 120; x < 520; x++)
                pixelOf(p, x, y) = 0xF81F;
    KpScreen *s = kpRenderer().screen;
    if (s != nullptr && s->dib != nullptr)
        s->dib->present(s->dib, s->dc, 0, 0, s->width, s->height);
    f->popupResult = g_screens.size() <= g_answers.size() ? g_answers[g_screens.size() - 1] : 1;
    return 1;
}

// The window's picture in the game's 5-6-5 pixels.
std::vector<uint16_t> windowPicture(HWND w)
{
    std::vector<uint32_t> px(640 * 480);
    int cw = 0, ch = 0;
    VokCaptureWindow(w, px.data(), int(px.size()), &cw, &ch);
    std::vector<uint16_t> out;
    for (uint32_t q : px)
        out.push_back(uint16_t((((q >> 19) & 31) << 11) | (((q >> 10) & 63) << 5) | ((q >> 3) & 31)));
    return out;
}

size_t differing(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b)
{
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += a[i] != b[i];
    return n;
}

// A click on a game button where its picture answers.
void clickButton(HWND w, int id)
{
    const KpButton *b = kpButton(id);
    for (int y = b->hitY + b->hitHeight / 2; y < b->hitY + b->hitHeight; y++)
        for (int x = b->hitX + b->hitWidth / 2; x < b->hitX + b->hitWidth; x++)
            if (KpButtonAt(x, y) == b) {
                SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, LPARAM((y << 16) | x));
                SendMessageA(w, WM_LBUTTONUP, 0, LPARAM((y << 16) | x));
                return;
            }
    ADD_FAILURE() << "no point of button " << id << " answers";
}

// What the game's loop does meanwhile: the messages, then a frame whenever the queue is empty. The
// run's own close waits until the end.
void runLoop(int frames)
{
    for (int i = 0; i < frames; i++) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CLOSE)
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        KpFrameTick();
    }
}

enum class Opened { Button, LostLevel, Call };

struct PopupEnd {
    const char *what;
    int type;
    Opened by;
    int button;  // for Opened::Button
    std::vector<int> answers;
    bool overWholePicture;  // the screen came over the picture a full redraw gives
};

}  // namespace

// After each screen, whatever it answered, the window shows the game's picture as a full redraw
// draws it: no panel left over, nothing of the board missing. The speed, level and help screens
// come over the whole picture.
TEST_F(Game, EveryPopupsEndLeavesThePictureOfAFullRedraw)
{
    const PopupEnd cases[] = {
        {"speed chosen", 3, Opened::Button, KP_BTN_SPEED, {1}, true},
        {"speed left", 3, Opened::Button, KP_BTN_SPEED, {0}, true},
        {"help left", 34, Opened::Button, KP_BTN_HELP, {0}, true},
        {"level group left", 2, Opened::Button, KP_BTN_LEVEL, {0}, true},
        {"level group chosen", 2, Opened::Button, KP_BTN_LEVEL, {1}, true},
        {"menu: a level", 4, Opened::Button, KP_BTN_MENU, {1}, false},
        {"menu: new", 4, Opened::Button, KP_BTN_MENU, {2}, false},
        {"menu: the replay, which is missing", 4, Opened::Button, KP_BTN_MENU, {0, 1}, false},
        {"lost: try again", 5, Opened::LostLevel, 0, {0}, false},
        {"lost: menu", 5, Opened::LostLevel, 0, {1}, false},
        {"results: menu", 6, Opened::Call, 0, {1}, false},
        {"results: next", 6, Opened::Call, 0, {2}, false},
        {"results: the replay, which is missing", 6, Opened::Call, 0, {0, 1}, false},
        {"solved before: menu", 7, Opened::Call, 0, {1}, false},
        {"solved before: the replay, which is missing", 7, Opened::Call, 0, {0, 1}, false},
    };
    KpSetPopupScreen(panelScreen);
    for (const PopupEnd &c : cases) {
        SCOPED_TRACE(c.what);
        g_answers = c.answers;
        g_screens.clear();
        g_behind.clear();
        std::vector<uint16_t> whole, after, redrawn;
        hostLog().onMessage = [&](UINT m, WPARAM) {
            if (m != WM_USER + 30)
                return;
            HWND w = kpModule().gameWindow;
            snprintf(face->titleText, sizeof face->titleText, "kp_no_such_replay.rep");
            runLoop(4);
            InvalidateRect(w, nullptr, FALSE);
            UpdateWindow(w);
            whole = windowPicture(w);
            // The message that the replay is missing answers the key waiting for it.
            if (c.answers[0] == 0 && (c.type == 4 || c.type == 6 || c.type == 7))
                PostMessageA(w, WM_KEYDOWN, VK_RETURN, 0);
            switch (c.by) {
            case Opened::Button:
                clickButton(w, c.button);
                break;
            case Opened::LostLevel:
                KpTestLevel(kpButton(KP_BTN_START));
                for (int i = 0; i < 4000 && g_screens.empty(); i++)
                    runLoop(1);
                break;
            case Opened::Call:
                KpShowPopup(c.type);
                break;
            }
            runLoop(8);
            after = windowPicture(w);
            InvalidateRect(w, nullptr, FALSE);
            UpdateWindow(w);
            redrawn = windowPicture(w);
            PostMessageA(host, WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(run({{WM_USER + 30, 0}}), 0);
        face->titleText[0] = '\0';
        ASSERT_FALSE(g_screens.empty());
        EXPECT_EQ(g_screens[0], unsigned(c.type));
        ASSERT_EQ(redrawn.size(), size_t(640 * 480));
        EXPECT_EQ(differing(after, redrawn), 0u) << "pixels of the window unlike a full redraw";
        if (c.overWholePicture) {
            EXPECT_EQ(differing(g_behind, whole), 0u) << "pixels behind the screen unlike a full redraw";
        }
        kpModule() = KpModule();
        kpSwitches() = KpSwitches();
    }
    KpSetPopupScreen(nullptr);
}

// Every free-play title, in every language, stands inside the clock's plate at the bottom (252, 448,
// 156 x 30): nothing of it is drawn outside, where the frames do not restore it.
TEST_F(SetUpGame, EveryLevelTitleStandsInsideItsPlate)
{
    KpScreen *s = kpRenderer().screen;
    const br_pixelmap *pm = s->colour;
    auto pixel = [&](int x, int y) {
        return reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(pm->pixels) +
                                                  ptrdiff_t(y) * pm->row_bytes)[x];
    };
    face->gameKind = 100;
    int titles = 0;
    for (int language = 0; language < 4; language++)
        for (int position = 0; position < 22; position++) {
            face->language = language;
            face->levelFamily = position / 9;
            face->levelNumber = position % 9;
            KpNewGame(0);
            char title[128] = {};
            ASSERT_TRUE(KpTitleText(title, sizeof title));
            SCOPED_TRACE(title);
            EXPECT_EQ(strstr(title, "  "), nullptr) << "one blank before the number";
            kpSwitches().fullRedraw = 1;
            KpRenderFrame(s);
            kpSwitches().fullRedraw = 0;
            std::vector<uint16_t> before(size_t(pm->width) * pm->height);
            for (int y = 0; y < pm->height; y++)
                for (int x = 0; x < pm->width; x++)
                    before[size_t(y) * pm->width + x] = pixel(x, y);
            KpDrawStatus(s);
            int x0 = pm->width, x1 = -1, y0 = pm->height, y1 = -1;
            for (int y = 0; y < pm->height; y++)
                for (int x = 0; x < pm->width; x++)
                    if (before[size_t(y) * pm->width + x] != pixel(x, y))
                        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            ASSERT_LE(x0, x1) << "the title is drawn";
            EXPECT_GE(x0, 252);
            EXPECT_LT(x1, 252 + 156);
            EXPECT_GE(y0, 448);
            EXPECT_LT(y1, 448 + 30);
            titles++;
        }
    EXPECT_EQ(titles, 88);
    face->language = 0;
}

// The screens over the game's picture (results, game over, the replay's end) keep their sessions off
// the strip where Kelpa's level title and clock stand (250..410 x 448..480): the game draws them there.
// Terrow's own results screens (10, 11) instead cover its title (y 427..448, drawn while paused)
// whole: half a title under the bar is worse than none.
TEST(GamePictureScreens, LeaveTheTitleAndClockStripUncovered)
{
    const VokRect strip = {250, 448, 160, 32};
    const VokRect terrowTitle = {250, 427, 160, 22};
    int screens = 0;
    for (int entry = 0; entry < VOK_INTERFACE_SCREENS; entry++) {
        const VokScene *scene = VokInterfaceScreen(entry);
        if (scene == nullptr || scene->sessionCount == 0 ||
            scene->sessions[0].initRoutine != VokPreviewInit)
            continue;
        screens++;
        const bool terrow = entry == 10 || entry == 11;
        const VokRect &band = terrow ? terrowTitle : strip;
        bool covered = false;
        for (int i = 1; i < scene->sessionCount; i++) {
            const VokSession &s = scene->sessions[i];
            const int x = (s.flags & VOK_SES_HCENTRE) ? (scene->width - s.width) / 2 : s.x;
            const bool apart = x + s.width <= band.x || x >= band.x + band.width ||
                               s.y + s.height <= band.y || s.y >= band.y + band.height;
            covered = covered || (x <= band.x && x + s.width >= band.x + band.width && s.y <= band.y &&
                                  s.y + s.height >= band.y + band.height);
            if (!terrow) {
                EXPECT_TRUE(apart) << "entry " << entry << ", session " << s.id << " at " << x << "," << s.y << " "
                                   << s.width << "x" << s.height;
            }
        }
        if (terrow) {
            EXPECT_TRUE(covered) << "entry " << entry << ": Terrow's title half under the bar";
        }
    }
    EXPECT_GE(screens, 20);
}

// The picture a screen was handed goes out of the framework's record with the module's buffers (a
// resize, the shut-down): a later message box of another game must not draw over freed memory.
TEST_F(SetUpGame, TheRecordKeepsNoPictureTheModuleFreed)
{
    g_face = face;
    KpSetPopupScreen(fakeScreen);
    for (bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "shut-down" : "resize");
        g_answer = 0;
        KpShowPopup(3);
        ASSERT_NE(face->screenPix, nullptr);
        EXPECT_EQ(face->screenPix, kpRenderer().screen->colour);
        if (shutDown) {
            KpShutdown();
            EXPECT_EQ(face->screenPix, nullptr);
            ASSERT_EQ(KpInitGame(), 1);  // the fixture's end shuts a game down
        } else {
            KpResizeScreen(kpRenderer().screen, 0, 0, 640, 480);
            EXPECT_EQ(face->screenPix, nullptr);
        }
    }
    KpSetPopupScreen(nullptr);
}

// The game-over screen shows the game's picture with its buttons parked: the clock stays on its plate
// (the park's redraw brings the whole background back, the overlay with it).
TEST_F(SetUpGame, GameOverPictureKeepsTheClock)
{
    static std::vector<uint16_t> s_strip;
    const int x0 = 252, y0 = 448, w = 156, h = 30;
    auto strip = [&](const br_pixelmap *pm) {
        std::vector<uint16_t> out;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                out.push_back(reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(pm->pixels) +
                                                                 ptrdiff_t(y) * pm->row_bytes)[x]);
        return out;
    };
    g_face = face;
    KpSetPopupScreen([](unsigned id) {
        g_shown = id;
        const br_pixelmap *pm = g_face->screenPix;
        s_strip.clear();
        if (pm != nullptr)
            for (int y = 448; y < 478; y++)
                for (int x = 252; x < 408; x++)
                    s_strip.push_back(reinterpret_cast<const uint16_t *>(
                        static_cast<const uint8_t *>(pm->pixels) + ptrdiff_t(y) * pm->row_bytes)[x]);
        g_face->popupResult = 1;
        return 1;
    });
    KpScreen *s = kpRenderer().screen;
    kpSwitches().fullRedraw = 1;
    KpRenderFrame(s);
    kpSwitches().fullRedraw = 0;
    const std::vector<uint16_t> bare = strip(s->colour);
    kpRules().gameKind = 101;
    kpRules().levelLost = 1;
    KpShowPopup(5);
    kpRules().levelLost = 0;
    EXPECT_EQ(g_shown, 5u);
    ASSERT_EQ(s_strip.size(), size_t(w * h));
    size_t drawn = 0;
    for (size_t i = 0; i < bare.size(); i++)
        drawn += bare[i] != s_strip[i];
    EXPECT_GT(drawn, 50u) << "the clock's plate is empty behind the game-over screen";
    KpSetPopupScreen(nullptr);
}
