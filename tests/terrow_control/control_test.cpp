// The camera keys and their limits, the status line's timing, the pause and close popups, Escape in
// the editor with the save through the browser, a producer that dies under the popup, the field
// reset and the level title.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <atomic>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <brondel/bractor.h>

#include "gamefix.h"
#include "terrow/trtoolbar.h"
#include "terrow/tredit.h"
#include "terrow/trlook.h"
#include "vokplat/clock.h"
#include "vokplat/window.h"
#include "vokscore/vokloading.h"
#include "win32/winfile.h"
#include "win32/winsync.h"
#include "win32/wintime.h"

using namespace trgame;

namespace {

// One row of the key table: the play mode (1 game, 0 editor), the key with its Shift and Ctrl
// state, the camera it starts from and the camera expected after one press.
struct CameraCase {
    int game;
    int32_t key;
    int shift, ctrl;
    float pitch, yaw, distance, pan, height;  // before
    float ePitch, eYaw, eDistance, ePan, eHeight;
};

TEST(Camera, KeyTable)
{
    // The reset distance, so rows that do not test zoom start and end on it and the reset row can
    // expect it.
    const float d = TR_CAM_DISTANCE;
    const CameraCase cases[] = {
        // turning: 2 degrees, 2/3 with Shift; Ctrl turns too in the game
        {1, VK_LEFT, 0, 0, 310, -45, d, 0, -0.1f, 310, -47, d, 0, -0.1f},
        {1, VK_RIGHT, 1, 0, 310, -45, d, 0, -0.1f, 310, -45 + 2.0f / 3, d, 0, -0.1f},
        {1, VK_UP, 0, 0, 310, -45, d, 0, -0.1f, 312, -45, d, 0, -0.1f},
        {1, VK_DOWN, 1, 0, 310, -45, d, 0, -0.1f, 310 - 2.0f / 3, -45, d, 0, -0.1f},
        {1, VK_LEFT, 0, 1, 310, -45, d, 0, -0.1f, 310, -47, d, 0, -0.1f},
        // Ctrl in the editor pans and lifts
        {0, VK_LEFT, 0, 1, 310, -45, d, 0, -0.1f, 310, -45, d, 0.0125f, -0.1f},
        {0, VK_RIGHT, 0, 1, 310, -45, d, 0, -0.1f, 310, -45, d, -0.0125f, -0.1f},
        {0, VK_UP, 0, 1, 310, -45, d, 0, -0.1f, 310, -45, d, 0, -0.1125f},
        {0, VK_DOWN, 0, 1, 310, -45, d, 0, -0.1f, 310, -45, d, 0, -0.0875f},
        // zoom
        {1, VK_PRIOR, 0, 0, 310, -45, 2.0f, 0, -0.1f, 310, -45, 2.0f * 0.97087383f, 0, -0.1f},
        {1, VK_NEXT, 0, 0, 310, -45, 2.0f, 0, -0.1f, 310, -45, 2.06f, 0, -0.1f},
        // limits: the pitch goes back, the rest is held
        {1, VK_UP, 0, 0, 354, -45, d, 0, -0.1f, 354, -45, d, 0, -0.1f},
        {0, VK_UP, 0, 0, 354, -45, d, 0, -0.1f, 356, -45, d, 0, -0.1f},
        {1, VK_DOWN, 0, 0, 271, -45, d, 0, -0.1f, 271, -45, d, 0, -0.1f},
        {1, VK_NEXT, 0, 0, 310, -45, 3.15f, 0, -0.1f, 310, -45, 3.2f, 0, -0.1f},
        {1, VK_PRIOR, 0, 0, 310, -45, 1.21f, 0, -0.1f, 310, -45, 1.2f, 0, -0.1f},
        {0, VK_LEFT, 0, 1, 310, -45, d, 0.445f, -0.1f, 310, -45, d, 0.45f, -0.1f},
        {0, VK_UP, 0, 1, 310, -45, d, 0, -0.295f, 310, -45, d, 0, -0.3f},
        {0, VK_DOWN, 0, 1, 310, -45, d, 0, -0.005f, 310, -45, d, 0, 0.0f},
        // the default camera
        {1, TR_KEY_CAMERA_RESET, 0, 0, 300, 12, 2.5f, 0.2f, -0.2f, 310, -45, d, 0, -0.1f},
    };
    // The mode is set before the camera is written, because what Ctrl does and whether the pitch
    // limit holds depend on it.
    for (const CameraCase &c : cases) {
        TrPlayModeGet()->game = c.game;
        TrCamera *cam = TrCameraGet();
        *cam = TrCamera{c.pan, 0, c.pitch, c.yaw, c.distance, 0, nullptr, nullptr, c.height, 1};
        // TrCameraKeyWith takes the modifiers as arguments, so no key state of the window takes
        // part.
        TrCameraKeyWith(c.key, c.shift, c.ctrl);
        SCOPED_TRACE(testing::Message() << "game " << c.game << " key " << c.key << " shift " << c.shift
                                        << " ctrl " << c.ctrl);
        // Angles are compared to 1e-4, the small pan and height steps of 0.0125 to 1e-6.
        EXPECT_NEAR(cam->pitch, c.ePitch, 1e-4);
        EXPECT_NEAR(cam->yaw, c.eYaw, 1e-4);
        EXPECT_NEAR(cam->distance, c.eDistance, 1e-5);
        EXPECT_NEAR(cam->pan, c.ePan, 1e-6);
        EXPECT_NEAR(cam->height, c.eHeight, 1e-6);
    }
    // The limit switch off: the pitch may leave the range.
    TrPlayModeGet()->game = 1;
    *TrCameraGet() = TrCamera{0, 0, 354, -45, 1.85f, 0, nullptr, nullptr, -0.1f, 0};
    // With the last initializer 0, the same Up that the table holds at 354 in the game moves the
    // pitch to 356.
    TrCameraKeyWith(VK_UP, 0, 0);
    EXPECT_NEAR(TrCameraGet()->pitch, 356, 1e-4);
}

TEST(Camera, OrbitKeyAppliesHalfTheDragUnderTheLimits)
{
    TrPlayModeGet()->game = 1;
    *TrCameraGet() = TrCamera{0, 0, 310, -45, 1.85f, 0, nullptr, nullptr, -0.1f, 1};
    // The drag of (10, -6) is stored, and the orbit key applies half of it: yaw -45 + 5 = -40,
    // pitch 310 - 3 = 307.
    TrCameraOrbit(10, -6);
    TrCameraKeyWith(TR_KEY_CAMERA_ORBIT, 0, 0);
    EXPECT_NEAR(TrCameraGet()->yaw, -40, 1e-4);
    EXPECT_NEAR(TrCameraGet()->pitch, 307, 1e-4);
    // Half of 200 would take the pitch from 307 to 407, outside the range, so the pitch keeps its
    // value.
    TrCameraOrbit(0, 200);  // far past 355: the pitch stays
    TrCameraKeyWith(TR_KEY_CAMERA_ORBIT, 0, 0);
    EXPECT_NEAR(TrCameraGet()->pitch, 307, 1e-4);
    TrCameraKeyWith(TR_KEY_CAMERA_ORBIT, 0, 0);  // the increments were used up
    EXPECT_NEAR(TrCameraGet()->yaw, -40, 1e-4);
}

TEST(Camera, QuarterAndCursorsTurnWithANegativeYaw)
{
    const struct {
        float yaw;
        int32_t quarter, slope0;
    } cases[] = {{-45, 0, 119}, {-100, 3, 122}, {-190, 2, 121}, {45, 1, 120}, {-450, 0, 119}, {-460, 3, 122}, {300, 0, 119}};
    // Yaws outside one turn are reduced first: -460 and -100 both lie 260 degrees round and give
    // quarter 3, while -450 lies at 270 and gives 0 like -45 and 300.
    for (const auto &c : cases) {
        TrCameraGet()->yaw = c.yaw;
        EXPECT_EQ(TrCameraQuarter(), c.quarter) << c.yaw;
        EXPECT_EQ(TrCursorResource(5, 0, c.yaw), c.slope0) << c.yaw;
        // The corner cursor for direction 1 walks this table one place ahead of the quarter:
        // quarter 3 takes corners[0], 125; quarter 0 takes corners[1], 126.
        const int32_t corners[4] = {125, 126, 124, 123};
        EXPECT_EQ(TrCursorResource(6, 1, c.yaw), corners[(c.quarter + 1) % 4]) << c.yaw;
    }
}

TEST(Status, TimingTable)
{
    // With the virtual clock, the hold end read right after the call is expected to be exactly t0
    // plus the hold.
    PlatSetVirtualClock(TRUE);
    // Debug mode off, since with it on only the plain text reaches the line, as the end of this
    // test checks.
    TrGetModule()->ini.DebugMode = 0;
    const struct {
        int kind;  // 0 long, 1 short, 2 timed 4000, 3 plain
        uint32_t hold;
    } cases[] = {{0, 30000}, {1, 1500}, {2, 4000}, {3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const uint32_t t0 = timeGetTime();
        switch (c.kind) {
        case 0: TrStatusLong("long"); break;
        case 1: TrStatusShort("short"); break;
        case 2: TrStatusTimed("timed", 4000); break;
        default: TrStatusPlain("plain"); break;
        }
        EXPECT_EQ(TrStatusHoldEnd() - t0, c.hold);
        // A text is cleared only after its hold plus TR_STATUS_LINGER_MS: a tick at that time
        // still returns 1 with the text shown, one millisecond later it returns 0 with the line
        // empty. For the short text the last tick that still shows it is t0 + 1500 + the linger.
        EXPECT_EQ(TrStatusTick(t0 + c.hold + TR_STATUS_LINGER_MS), 1) << "still shown 2200 ms after the hold";
        EXPECT_STRNE(TrStatusText(), "");
        EXPECT_EQ(TrStatusTick(t0 + c.hold + TR_STATUS_LINGER_MS + 1), 0);
        EXPECT_STREQ(TrStatusText(), "");
    }
    TrStatusPlain("Well done!");
    EXPECT_EQ(TrLastSound(), 18) << "a text ending in ! plays 18";
    // With debug mode on, the long, short and timed texts are dropped and only TrStatusPlain
    // writes the line.
    TrGetModule()->ini.DebugMode = 1;
    TrStatusClear();
    TrStatusLong("hidden");
    TrStatusShort("hidden");
    TrStatusTimed("hidden", 100);
    EXPECT_STREQ(TrStatusText(), "") << "the debug texts keep the line";
    TrStatusPlain("debug");
    EXPECT_STREQ(TrStatusText(), "debug");
    TrGetModule()->ini.DebugMode = 0;
    // Debug mode and the line are put back so the tests after this one start with an empty status.
    TrStatusClear();
}

TEST_F(Game, PauseMenuResults)
{
    const std::string level = field("Ch_Ac.trl"), other = field("Ch_Ba.trl");
    run(100, level, [&] {
        // 0 resumes: no close, the same field, painting again.
        TrPalya *before = Palya_Current();
        // The script's hook answers each popup by writing the result into the interface, which the
        // menu reads once the popup returns.
        script().onPopup = [](unsigned) { face()->popupResult = 0; };
        EXPECT_EQ(TrPauseMenu(), 0);
        EXPECT_EQ(Palya_Current(), before);
        // A paint state of 2 after the menu: a full present is due, as the help screen test also
        // expects.
        EXPECT_EQ(TrPaintState(), 2);
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, TrGetShell()->window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
        // Nonzero restarts, on the level the screen chose.
        script().onPopup = [&](unsigned) {
            face()->popupResult = 2;
            std::snprintf(face()->levelPath, sizeof face()->levelPath, "%s", other.c_str());
        };
        EXPECT_EQ(TrPauseMenu(), 2);
        EXPECT_STREQ(TrControlGet()->levelFile, other.c_str());
        EXPECT_NE(Palya_Current(), nullptr);
        // -1 posts WM_CLOSE; the close request then answers 1 without a second popup.
        script().onPopup = nullptr;
        // With no hook and the script's closing flag set, the popup ends as a close, the menu
        // returns -1 and WM_CLOSE waits in the window's queue.
        script().closing = true;
        EXPECT_EQ(TrPauseMenu(), -1);
        EXPECT_TRUE(PeekMessageA(&m, TrGetShell()->window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    });
    // Three pause popups and no other: the posted WM_CLOSE is answered without the close screen.
    EXPECT_EQ(script().popups, (std::vector<unsigned>{6, 6, 6})) << "no screen 17 after the popup's close";
    EXPECT_TRUE(script().boxes.empty()) << script().boxes.front();
}

// The results screen's preview reaches the window only through the hand-off: a light show frame
// drawn straight into the window would cover the screen's panels (black and blue bars that flash
// where the panels stand). The screen here takes the frames and draws nothing, so the window keeps
// the picture it had when the popup opened.
TEST_F(Game, ThePreviewDrawsNothingOverTheResultsScreen)
{
    run(100, field("Ch_Fi.trl"), [] {
        // Kept in statics so the hook and the checks after TrPauseMenu share them; reset first so
        // each run starts from zero.
        static int handed;
        static bool same;
        handed = 0;
        same = false;
        script().onPopup = [](unsigned) {
            VokInterFace *f = face();
            const HWND w = TrGetShell()->window;
            int width = 0, height = 0;
            // The first call, with no buffer, only reports the window's size, which sizes both
            // captures.
            ASSERT_TRUE(VokCaptureWindow(w, nullptr, 0, &width, &height));
            std::vector<uint32_t> before(size_t(width) * height), after(before.size());
            VokCaptureWindow(w, before.data(), int(before.size()), &width, &height);
            ASSERT_NE(f->imgThreadProc, nullptr);
            // The test starts the interface's producer itself and plays the framework's side of
            // the hand-off in the loop below.
            std::thread producer(f->imgThreadProc, nullptr);
            // Past the show's first forty frames, which a switched-off partial present gives whole.
            for (int i = 0; i < 20000 && handed < 60; i++) {
                if (VokImgFlags(f) & VOK_IMG_READY) {
                    handed++;
                    VokImgFlagsClear(f, VOK_IMG_READY);
                    if (f->imgDoneEvent != nullptr)
                        PulseEvent(f->imgDoneEvent);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            // Stop is stored before the end callback and the join, so the producer leaves its
            // loop; the second capture comes only after the join, when the thread can draw nothing
            // more.
            VokImgFlagsStore(f, VOK_IMG_STOP);
            if (f->imgEndProc != nullptr)
                f->imgEndProc();
            producer.join();
            VokCaptureWindow(w, after.data(), int(after.size()), &width, &height);
            // A single pixel drawn by the show into the window would make the two captures differ.
            same = before == after;
            f->popupResult = 0;
        };
        EXPECT_EQ(TrPauseMenu(), 0);
        EXPECT_GE(handed, 60) << "the show hands its frames over";
        EXPECT_TRUE(same) << "the window was drawn on under the popup";
    });
}

TEST_F(Game, CloseRequestChoosingAnotherLevelRestartsInTheModule)
{
    const std::string level = field("Ch_Ac.trl"), other = field("Ch_Bo.trl");
    run(100, level, [&] {
        script().onPopup = [&](unsigned id) {
            EXPECT_EQ(id, 17u);
            face()->popupResult = 1;
            std::snprintf(face()->levelPath, sizeof face()->levelPath, "%s", other.c_str());
        };
        EXPECT_EQ(TrCloseRequest(), 0);
        EXPECT_STREQ(TrControlGet()->levelFile, other.c_str());
        script().onPopup = nullptr;
        EXPECT_EQ(TrCloseRequest(), 1);
    });
    EXPECT_GE(script().popups.size(), 2u);
}

TEST_F(Game, ADeadProducerFreesThePopupWithinASecond)
{
    run(100, field("Ch_Ac.trl"), [] {
        // The producer started and died without saying it ended.
        script().onPopup = [](unsigned) {
            // Marks the producer as busy and nothing clears it, so the menu, after the popup,
            // waits the whole time it allows.
            TrSetProducerIdle(0);
            face()->popupResult = 0;
        };
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(TrPauseMenu(), 0);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        // The menu is expected to give up after TR_PRODUCER_WAIT_MS: no sooner than 50 ms before
        // it and within 500 ms after it.
        EXPECT_GE(ms, TR_PRODUCER_WAIT_MS - 50);
        EXPECT_LT(ms, TR_PRODUCER_WAIT_MS + 500);
        // Idle again, so later popups in the same run do not wait.
        TrSetProducerIdle(1);
    });
}

TEST_F(Game, ProducerHandsItsFrameOverAndEndsOnTheStop)
{
    run(100, field("Ch_Ac.trl"), [] {
        VokInterFace *f = face();
        // No done event and no flags set, so the producer runs only on the flag word and
        // TrPreviewEndCb.
        f->imgDoneEvent = nullptr;
        f->imgFlags = 0;
        TrSetProducerIdle(1);
        std::thread producer([] { TrPreviewProducer(nullptr); });
        // The framework's side: takes the frame, then ends the preview.
        for (int i = 0; i < 2000 && !(__atomic_load_n(&face()->imgFlags, __ATOMIC_SEQ_CST) & 0x01u); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The frame handed over covers the full width of the view.
        EXPECT_EQ(f->imgRect.width, TrGetShell()->view->width);
        // Clearing the bit takes the frame; TrPreviewEndCb then ends the preview, after which the
        // producer must be idle with no flag left.
        __atomic_fetch_and(&f->imgFlags, ~0x01u, __ATOMIC_SEQ_CST);
        TrPreviewEndCb();
        producer.join();
        EXPECT_EQ(TrProducerIdle(), 1);
        EXPECT_EQ(f->imgFlags, 0u);
    });
}

// The game fixture with a scratch folder under the write root for the files the browser picks,
// emptied before and after each test.
class Editor : public Game {
protected:
    // The editor's field with a few pieces added (changed, not saved).
    static void change_field()
    {
        // Adds a TY_T_SIMA piece and a TY_G_FEM piece; the TY_G_FEM one is the piece the
        // direction-mode test later looks for.
        ASSERT_NE(Palya_Add(2, 1, 2, 0, TY_T_SIMA, 1, 0), nullptr);
        ASSERT_NE(Palya_Add(3, 1, 2, 0, TY_G_FEM, 1, 0), nullptr);
        // Set by hand so the field counts as changed and leaving or loading asks about saving.
        Palya_Current()->flags |= PF_MODIFIED;
    }
    std::string folder_;
    void SetUp() override
    {
        Game::SetUp();
        folder_ = writeRoot_ + "picked/";
        // Emptied first so files from an earlier run cannot make a save look written.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        // Write permission back on the folder so remove_all can empty it after the read-only case.
        chmod(folder_.c_str(), 0755);
        std::filesystem::remove_all(folder_);
        Game::TearDown();
    }
};

TEST_F(Editor, EscapeWithCancelKeepsEverything)
{
    run(TR_EDITOR_KIND, "", [] {
        change_field();
        const int32_t count = Palya_Current()->count;
        // The question box answers Cancel: one question is expected, and the pieces, the changed
        // mark and the window all stay.
        script().answers = {IDCANCEL};
        TrEscape();
        EXPECT_EQ(script().questions.size(), 1u);
        EXPECT_EQ(Palya_Current()->count, count);
        EXPECT_TRUE(Palya_Modified());
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, TrGetShell()->window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
        // Cleared before the run ends, so leaving the editor finds no unsaved changes to ask
        // about.
        Palya_Current()->flags &= ~PF_MODIFIED;
    });
}

TEST_F(Editor, EscapeYesSavesThroughTheBrowserAndLeaves)
{
    const std::string path = folder_ + "mine.trl";
    // Static and cleared here, because it is filled inside the run and read after it.
    static std::vector<int32_t> types;
    types.clear();
    run(TR_EDITOR_KIND, "", [&] {
        change_field();
        // The piece types in order, to compare with the field loaded back from the written file.
        for (int32_t i = 0; i < Palya_Current()->count; i++)
            types.push_back(Palya_Current()->elements[i]->io->type);
        // Yes saves: the browser gives the path, the field is written and its changed mark
        // dropped; the closing flag lets the close screen end as a close, so WM_CLOSE is posted.
        script().answers = {IDYES};
        script().browsePath = path;
        script().closing = true;
        TrEscape();
        EXPECT_FALSE(Palya_Modified());
        MSG m;
        EXPECT_TRUE(PeekMessageA(&m, TrGetShell()->window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    });
    // One browser titled with the save message, and screen 17 as the only popup.
    ASSERT_EQ(script().browseTitles.size(), 1u);
    EXPECT_EQ(script().browseTitles[0], TrMessage(TR_MSG_SAVE_LEVEL));
    EXPECT_EQ(script().popups, (std::vector<unsigned>{17}));
    // The written file loads back with the same piece count and the same types in the same order.
    TrPalya *back = Palya_FOpenLoad(path.c_str());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, (int32_t)types.size());
    for (int32_t i = 0; i < back->count; i++)
        EXPECT_EQ(back->elements[i]->io->type, types[i]);
    Palya_Free(back);
}

TEST_F(Editor, ASaveThatCannotBeWrittenSaysSoAndStays)
{
    // A read-only folder (root writes there anyway), and a folder that is a file.
    std::vector<std::string> paths;
    // For a normal user a folder with mode 0555 refuses new files; root ignores the mode, so /sys
    // is used instead, when it exists and holds no such file.
    if (geteuid() != 0) {
        std::filesystem::create_directories(folder_ + "locked");
        chmod((folder_ + "locked").c_str(), 0555);
        paths.push_back(folder_ + "locked/mine.trl");
    } else if (access("/sys", F_OK) == 0 && access("/sys/mine.trl", F_OK) != 0) {
        // As root only a read-only file system refuses a new file.
        paths.push_back("/sys/mine.trl");
    }
    // A plain file named like a folder: no path through it can be created, whoever runs the test.
    std::fclose(std::fopen((folder_ + "plain").c_str(), "w"));
    paths.push_back(folder_ + "plain/mine.trl");
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        // A fresh script for each path, so the boxes and answers of one run do not reach the next.
        script() = Script{};
        run(TR_EDITOR_KIND, "", [&] {
            change_field();
            script().answers = {IDYES};
            script().browsePath = path;
            TrEscape();
            EXPECT_TRUE(Palya_Modified()) << "the field stays changed";
            MSG m;
            EXPECT_FALSE(PeekMessageA(&m, TrGetShell()->window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) << "the editor stays";
            Palya_Current()->flags &= ~PF_MODIFIED;
        });
        // The window is cleaned up between runs, because this loop starts the module again for
        // each path.
        TrWindowCleanup(TrGetShell()->window);
        ASSERT_FALSE(script().boxes.empty());
        // The first box shows the save failure message, no file exists at the path, and the
        // module's warning is reset for the next path.
        EXPECT_EQ(script().boxes[0], TrMessage(TR_MSG_SAVE_FAILED));
        EXPECT_FALSE(std::filesystem::exists(path));
        TrGetModule()->warning = 0;
    }
    // Write permission back on the locked folder, which the root case never made.
    chmod((folder_ + "locked").c_str(), 0755);
}

// Load puts another field in place of the editor's: changes not saved are asked about first, as on
// leaving. Cancel keeps them and opens nothing; No throws them away; Yes saves them, then loads.
// A saved field says so on the status line.
TEST_F(Editor, LoadAsksAboutUnsavedChangesAndASaveSaysSo)
{
    const std::string other = field("Ch_Ac.trl");
    // One load: whether the field was changed first, the answer to the question, the browser
    // titles expected and whether the field ends up replaced.
    struct Case {
        bool changed;
        int answer;
        std::vector<std::string> browsers;  // the browsers' titles, in order
        bool replaced;
    } cases[] = {
        {true, IDCANCEL, {}, false},
        {true, IDNO, {TrMessage(TR_MSG_LOAD_LEVEL)}, true},
        {true, IDYES, {TrMessage(TR_MSG_SAVE_LEVEL), TrMessage(TR_MSG_LOAD_LEVEL)}, true},
        {false, 0, {TrMessage(TR_MSG_LOAD_LEVEL)}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        script() = Script{};
        // Handed through statics because the run's lambda and the browseOpen hook below capture
        // nothing yet need the case and both paths.
        static const Case *now;
        static std::string saved, loaded;
        now = &c;
        saved = folder_ + "mine.trl";
        loaded = other;
        // The save target is removed so that its existence afterwards shows the Yes case wrote it.
        std::filesystem::remove(saved);
        run(TR_EDITOR_KIND, "", [] {
            if (now->changed)
                change_field();
            const int32_t count = Palya_Current()->count;
            script().answers = {now->answer};
            // The save browser names the file written; the open browser the field loaded.
            script().browsePath = now->answer == IDYES ? saved : loaded;
            // scripted() gives the usual hooks; only browseOpen is replaced, recording its title
            // and returning the field to load.
            TrScreenHooks h = scripted();
            h.browseOpen = [](char *path, const char *, const char *, const char *title) -> char * {
                script().browseTitles.push_back(title != nullptr ? title : "");
                std::snprintf(path, 260, "%s", loaded.c_str());
                return path;
            };
            TrSetScreenHooks(&h);
            TrLoadFieldHook();
            // A question only when the field was changed, then the browsers in order: none for
            // Cancel, the open browser for No or an unchanged field, the save browser then the
            // open browser for Yes.
            EXPECT_EQ(script().questions.size(), now->changed ? 1u : 0u);
            EXPECT_EQ(script().browseTitles, now->browsers);
            if (now->replaced) {
                EXPECT_FALSE(Palya_Modified());
                // The loaded field has a different piece count from the changed editor field,
                // which shows it took its place.
                EXPECT_NE(Palya_Current()->count, count) << "the loaded field";
            } else {
                EXPECT_TRUE(Palya_Modified()) << "the changes are kept";
                EXPECT_EQ(Palya_Current()->count, count);
            }
            if (now->answer == IDYES) {
                EXPECT_TRUE(std::filesystem::exists(saved));
                // A save made on the way to a load leaves this text on the status line.
                EXPECT_STREQ(TrStatusText(), "Level saved");
            }
            Palya_Current()->flags &= ~PF_MODIFIED;
        });
    }
}

// No browse path is set here, so the browser is left without a file: nothing is saved, the field
// stays changed and one browser title is recorded.
TEST_F(Editor, LeavingTheBrowserSavesNothingAndStays)
{
    run(TR_EDITOR_KIND, "", [] {
        change_field();
        script().answers = {IDYES};
        TrEscape();
        EXPECT_TRUE(Palya_Modified());
        Palya_Current()->flags &= ~PF_MODIFIED;
    });
    EXPECT_EQ(script().browseTitles.size(), 1u);
}

TEST_F(Editor, ASecretSaveWritesTheSecretLevelFlag)
{
    const std::string path = folder_ + "secret.trl";
    run(TR_EDITOR_KIND, "", [&] {
        change_field();
        script().browsePath = path;
        // The browser marks the save secret only when the hook allowed it.
        TrScreenHooks h = scripted();
        // Bit 0x08 of gameFlags must already be set when the browser opens; the browser adds 0x10
        // and returns the path.
        h.browseSave = [](char *out, const char *, const char *, const char *) -> char * {
            EXPECT_TRUE(face()->gameFlags & 0x08u);
            face()->gameFlags |= 0x10u;
            std::snprintf(out, 260, "%s", script().browsePath.c_str());
            return out;
        };
        TrSetScreenHooks(&h);
        EXPECT_EQ(TrSaveFieldHook(), 1);
        // After the save both bits are cleared again.
        EXPECT_EQ(face()->gameFlags & 0x18u, 0u);
    });
    // The file exists, and loaded back it carries LF_SECRET in its level flags.
    FILE *in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::fclose(in);
    TrPalya *back = Palya_FOpenLoad(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->levelFlags & LF_SECRET);
    Palya_Free(back);
}

TEST_F(Editor, ResetAsksWhenChangedAndClearsToTheFloor)
{
    run(TR_EDITOR_KIND, "", [] {
        change_field();
        const int32_t count = Palya_Current()->count;
        script().answers = {IDNO};
        // With No the field is kept; with Yes it is cleared, the changed mark dropped, balls
        // needed set to 1 and the status line emptied. Both calls ask, and the first question is
        // the TR_MSG_SURE text.
        TrResetField();
        EXPECT_EQ(Palya_Current()->count, count) << "No keeps the field";
        script().answers = {IDYES};
        TrResetField();
        EXPECT_LT(Palya_Current()->count, count);
        EXPECT_FALSE(Palya_Modified());
        EXPECT_EQ(Palya_Current()->ballsNeeded, 1);
        EXPECT_STREQ(TrStatusText(), "");
    });
    ASSERT_EQ(script().questions.size(), 2u);
    EXPECT_EQ(script().questions[0], TrMessage(TR_MSG_SURE));
}

// In the game the reset asks nothing and keeps the piece count of the loaded field.
TEST_F(Game, ResetInTheGameTakesTheSuppliedPiecesBack)
{
    run(100, field("Ch_Ac.trl"), [] {
        TrPalya *f = Palya_Current();
        ASSERT_NE(f, nullptr);
        const int32_t count = f->count;
        TrResetField();
        EXPECT_EQ(Palya_Current()->count, count);
        EXPECT_TRUE(script().questions.empty()) << "the game asks nothing";
    });
}

// A cleared field takes the editor's mouse state with it: the direction mode on a ball that goes,
// the carried piece (in the game back to its supply).
TEST_F(Editor, ResetEndsTheDirectionModeOnAPieceThatGoes)
{
    run(TR_EDITOR_KIND, "", [] {
        change_field();
        TrElem *ball = nullptr;
        for (int32_t i = 0; i < Palya_Current()->count; i++)
            if (Palya_Current()->elements[i]->io->type == TY_G_FEM)
                ball = Palya_Current()->elements[i];
        ASSERT_NE(ball, nullptr);
        // Direction mode starts on the ball that change_field added, so the clear has to end it.
        Dir_Begin(ball);
        ASSERT_EQ(Dir_Current(), ball);
        script().answers = {IDYES};
        TrResetField();
        // Mode off, no current piece and no hovered piece: none of the mouse state points into the
        // cleared field.
        EXPECT_EQ(Dir_Active(), 0);
        EXPECT_EQ(Dir_Current(), nullptr);
        EXPECT_EQ(Edit_HoverElem(), nullptr);
    });
}

TEST_F(Game, ResetGivesTheCarriedPieceBackToItsSupply)
{
    run(100, field("Ch_Ac.trl"), [] {
        TrElem *sample = nullptr;
        // The first catalogue entry whose type and direction have a supply above zero.
        for (int32_t i = 0; i < TrCatalogueCount() && sample == nullptr; i++) {
            TrElem *e = TrCatalogueAt(i);
            if (e != nullptr && Supply_Get(e->io->type, e->io->direction) > 0)
                sample = e;
        }
        ASSERT_NE(sample, nullptr) << "the field supplies pieces";
        const int32_t type = sample->io->type, direction = sample->io->direction;
        const int32_t before = Supply_Get(type, direction);
        // Taking it in hand lowers the supply by one; the reset must empty the hand and give that
        // one back.
        Edit_TakeInHand(sample, 0);
        ASSERT_EQ(Supply_Get(type, direction), before - 1);
        TrResetField();
        EXPECT_EQ(Edit_Hand(), nullptr);
        EXPECT_EQ(Supply_Get(type, direction), before);
    });
}

TEST_F(Game, TitleOverFortyOneCharactersIsNotShown)
{
    const struct {
        const char *title;
        const char *shown;
    } cases[] = {{"Levels\\Short one", "Short one"},
                 {"Fields\\mytest.TRL", "mytest"},
                 {"A title of exactly forty-one characters!!", "A title of exactly forty-one characters!!"},
                 {"A title of exactly forty-two characters!!!", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // The title is written into the interface before the run, so the module finds it when it
        // starts.
        std::snprintf(face()->titleText, sizeof face()->titleText, "%s", c.title);
        script() = Script{};
        run(100, field("Ch_Ac.trl"), [&] { EXPECT_STREQ(TrControlGet()->levelTitle, c.shown); });
        // The window is cleaned up because each case starts the module again.
        TrWindowCleanup(TrGetShell()->window);
    }
}

TEST_F(Game, AFreshLevelAnnouncesItsBallsAndASavedOneDoesNot)
{
    run(100, field("Ch_Ac.trl"), [] {
        // A freshly loaded level sets announceStart; zeroing it here means any later nonzero value
        // would come from the restart.
        EXPECT_NE(TrControlGet()->announceStart, 0u);
        TrControlGet()->announceStart = 0;
        // The popup keeps the position (the result was not seen) and the level starts again on it.
        script().onPopup = [](unsigned) { face()->popupResult = 1; };
        TrPauseMenu();
        char saved[260];
        // After the restart a saved position file exists at TrSaveName, and the level started on
        // it without setting announceStart.
        TrSaveName(saved);
        EXPECT_NE(GetFileAttributesA(saved), INVALID_FILE_ATTRIBUTES) << saved;
        EXPECT_EQ(TrControlGet()->announceStart, 0u) << "a saved position is applied, no fly-in";
    });
}

// Each field keeps its own position under the write root's save folder, also when it is named by a
// host path.
TEST_F(Game, EachFieldSavesItsPositionUnderTheSaveFolder)
{
    // The expected prefix, built with VokMakeWritePath from the write root.
    const std::string folder = VokMakeWritePath(nullptr, "%s", "save\\fenlw\\");
    std::string mine;
    run(100, field("Ch_Ac.trl"), [&] {
        char saved[260];
        TrSaveName(saved);
        mine = saved;
    });
    // The path starts with the save folder and holds the field's file name; TrSavedPositionPath
    // gives the same kind of path for a field named by its host path.
    EXPECT_EQ(mine.rfind(folder, 0), 0u) << mine;
    EXPECT_NE(mine.find("Ch_Ac.trl"), std::string::npos) << mine;
    const std::string other = TrSavedPositionPath(100, "", field("Ch_Ba.trl").c_str());
    EXPECT_NE(other.find("Ch_Ba.trl"), std::string::npos) << other;
}

}  // namespace

namespace {

// Reads a whole file in 64 KiB pieces; a file that cannot be opened gives an empty vector, which
// the size checks below then fail on.
std::vector<char> file_bytes(const std::string &path)
{
    std::vector<char> out;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.insert(out.end(), buf, buf + n);
        std::fclose(f);
    }
    return out;
}

// trplay as a player runs it: the field with its status bar and catalogue, the camera keys, Home and
// End, Escape to Terrow's screen 17, whose Escape leaves.
TEST(TrPlayTool, PlaysAFieldWithTheCameraKeysAndLeavesThroughScreen17)
{
    // A folder named with the process id, so runs at the same time do not share files.
    const std::string dir = std::string(VOK_TEST_BIN_DIR) + "/trplay_game_" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        FILE *f = std::fopen((dir + "/script.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The input script: the first capture at 7000 ms, then each + line a set time after the
        // one before; two Left, Prior and Up turn and zoom the camera, End resets it, and two
        // Escapes open screen 17 and then leave.
        std::fprintf(f,
                     "7000 capture %s/field.png\n"
                     "+100 key LEFT\n+100 key LEFT\n+100 key PRIOR\n+100 key UP\n"
                     "+300 capture %s/turned.png\n"
                     "+100 key END\n+300 capture %s/end.png\n"
                     "+100 key HOME\n"
                     "+100 key ESCAPE\n+1500 capture %s/screen17.png\n"
                     "+100 key ESCAPE\n",
                     dir.c_str(), dir.c_str(), dir.c_str(), dir.c_str());
        std::fclose(f);
    }
    // From another folder, with the field named relative to it.
    const std::string cmd = "cd " + dir + " && cp " + field("Ch_Ac.trl") +
                            " ./here.trl && VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 VOK_IDLE_QUIT_MS=20000 VOK_INPUT_SCRIPT=" +
                            dir + "/script.txt VOK_CAPTURE=" + dir + "/last.png timeout 120 " + VOK_BIN_DIR +
                            "/trplay here.trl >" + dir + "/out.txt 2>&1";
    // A nonzero exit fails the test and prints the program's output.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << file_bytes(dir + "/out.txt").data();
    const std::vector<char> shown = file_bytes(dir + "/field.png"), turned = file_bytes(dir + "/turned.png"),
                            back = file_bytes(dir + "/end.png"), menu = file_bytes(dir + "/screen17.png");
    // The PNG files are compared as bytes: more than 8000 bytes means something was drawn, and
    // different bytes mean different pictures.
    EXPECT_GT(shown.size(), 8000u) << "the field is drawn";
    EXPECT_NE(shown, turned) << "the camera keys turn the view";
    EXPECT_NE(back, turned) << "End puts the field's camera back";
    EXPECT_GT(menu.size(), 8000u);
    EXPECT_NE(menu, shown) << "Escape shows screen 17";
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The editor plays its field through a temporary file; a solved run says so (message 47) and Escape
// brings the editor back with its field as it was, the file gone and the level flags put back (the
// field marked playable).
TEST_F(Editor, ASolvedTestRunComesBackToTheEditorWithItsField)
{
    run(TR_EDITOR_KIND, "", [] {
        // A start, a block and the goal in a row, the ball rolling towards the goal.
        TrPalya *f = Palya_Current();
        while (f->count > 0)
            Palya_Remove(f->elements[0]);
        ASSERT_NE(Palya_Add(0, 0, 0, 0, TY_T_INDITO, 1, 0), nullptr);
        ASSERT_NE(Palya_Add(1, 0, 0, 0, TY_T_SIMA, 1, 0), nullptr);
        ASSERT_NE(Palya_Add(2, 0, 0, 0, TY_T_CEL, 1, 0), nullptr);
        ASSERT_NE(Palya_Add(0, 1, 0, 3, TY_G_FEM, 1, 0), nullptr);
        // The changed mark is cleared and LF_PLAYABLE taken off, so the test can see the solved
        // run put the flag back.
        f->flags &= ~PF_MODIFIED;
        const int32_t count = f->count;
        f->levelFlags &= ~LF_PLAYABLE;
        const uint32_t flags = f->levelFlags;
        // Starting the test writes a temporary file and switches to game mode with testRun set.
        ASSERT_EQ(TrStartTest(), 1);
        const std::string temp = TrControlGet()->tempFile;
        EXPECT_NE(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES) << temp;
        EXPECT_EQ(TrPlayModeGet()->game, 1);
        EXPECT_EQ(TrPlayModeGet()->testRun, 1);
        // The player turns the ball towards the goal.
        for (int32_t i = 0; i < Palya_Current()->count; i++)
            if (Palya_Current()->elements[i]->io->type == TY_G_FEM)
                Palya_Current()->elements[i]->io->direction = 3;
        // The run starts, takes from the run copies, and after two frames one copy has been taken.
        TrRunKeyStart();
        ASSERT_EQ(TrSimGet()->runActive, 1) << TrStatusText() << " elements " << Palya_Current()->count;
        EXPECT_EQ(TrCopiesGet()->runInUse, 1) << "a run draws from the run copies";
        TrRenderFrame();
        TrRenderFrame();
        EXPECT_EQ(TrCopiesGet()->runTaken, 1);
        // Up to 4000 steps of 25 ms on the virtual clock, 100 s in all; key-down messages in the
        // window's queue are dispatched between steps.
        for (int i = 0; i < 4000 && TrSimGet()->runActive; i++) {
            PlatAdvanceClock(25);
            TrRunFrame();
            MSG m;
            while (PeekMessageA(&m, TrGetShell()->window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
                DispatchMessageA(&m);
        }
        ASSERT_EQ(TrSimGet()->runActive, 0) << "the ball reached the goal";
        EXPECT_EQ(TrCopiesGet()->runInUse, 0);
        // After the run each piece with EF_NOT_BALL is parented to the field again.
        for (int32_t i = 0; i < Palya_Current()->count; i++) {
            const TrElem *e = Palya_Current()->elements[i];
            if (e->io->flags & EF_NOT_BALL)
                EXPECT_EQ(e->actor->parent, Palya_Current()->opaqueParent) << "every piece is back in the field";
        }
        EXPECT_STREQ(TrStatusText(), TrMessage(TR_MSG_TEST_OK));
        // Escape ends the test: editor mode again, the temporary file deleted, the piece count as
        // before and the level flags with LF_PLAYABLE added.
        TrEscape();
        EXPECT_EQ(TrControlGet()->testRun, 0);
        EXPECT_EQ(TrPlayModeGet()->game, 0);
        EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES) << "the temporary file is gone";
        f = Palya_Current();
        EXPECT_EQ(f->count, count);
        EXPECT_EQ(f->levelFlags, flags | LF_PLAYABLE);
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, TrGetShell()->window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE))
            << "Escape ended the test, not the editor";
    });
}

}  // namespace

namespace {

// The window's keys: the camera keys, End (the field's camera), Ctrl + B held with 4 (limits off).
TEST_F(Game, WindowKeysTurnTheCameraAndCtrlBFourLiftsTheLimits)
{
    run(100, field("Ch_Ac.trl"), [] {
        HWND w = TrGetShell()->window;
        const float yaw = TrCameraGet()->yaw;
        // Left lowers the yaw by 2 degrees, as in the key table.
        TrWndProc(w, WM_KEYDOWN, VK_LEFT, 0);
        EXPECT_NEAR(TrCameraGet()->yaw, yaw - 2, 1e-4);
        // End sets the yaw to the field's own yaw, and the test expects sound 12 with it.
        TrWndProc(w, WM_KEYDOWN, VK_END, 0);
        EXPECT_NEAR(TrCameraGet()->yaw, Palya_Current()->yaw, 1e-4);
        EXPECT_EQ(TrLastSound(), 12);
        EXPECT_EQ(TrCameraGet()->limits, 1);
        TrWndProc(w, WM_KEYDOWN, '4', 0);
        EXPECT_EQ(TrCameraGet()->limits, 1) << "4 alone";
        // Ctrl and B are pressed through VokKey; the queue is then drained, dispatching all but
        // the key-down messages, so only the '4' sent afterwards reaches TrWndProc as a key press.
        VokKey(w, VK_CONTROL, TRUE);
        VokKey(w, 'B', TRUE);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_KEYDOWN)
                DispatchMessageA(&m);
        // With both keys held, '4' turns the limits off.
        TrWndProc(w, WM_KEYDOWN, '4', 0);
        EXPECT_EQ(TrCameraGet()->limits, 0);
        // Both keys released, and the queue drained the same way without the key-up messages.
        VokKey(w, 'B', FALSE);
        VokKey(w, VK_CONTROL, FALSE);
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (m.message != WM_KEYUP)
                DispatchMessageA(&m);
    });
}

}  // namespace

namespace {

// The help screen owns the window while it is up: no button of the module, animated or hovered,
// is shown over it; afterwards the field is shown whole again.
TEST_F(Game, NothingOfTheModuleIsShownOverTheHelpScreen)
{
    // -1 until the hook runs, so if popup 34 never opens both checks fail.
    static int32_t paintDuring, shownDuring;
    paintDuring = shownDuring = -1;
    run(100, field("Ch_Ac.trl"), [] {
        // Only popup 34 is checked; any other popup passes straight through.
        script().onPopup = [](unsigned id) {
            if (id != 34)
                return;
            paintDuring = TrPaintState();
            TrButton *help = TrToolbarButton(TR_BTN_HELP);
            // The pointer over the help button, and its frame presented as the hover would.
            TrWndProc(TrGetShell()->window, WM_MOUSEMOVE, 0, MAKELPARAM(help->x + help->w / 2, help->y + help->h / 2));
            shownDuring = TrDibPresentRect(TrGetShell()->dc, help->x, help->y, help->w, help->h);
        };
        TrHelp();
        // Once the help screen is gone the paint state is 2.
        EXPECT_EQ(TrPaintState(), 2) << "a full present is due";
    });
    EXPECT_EQ(paintDuring, 0);
    EXPECT_EQ(shownDuring, 0);
}

}  // namespace

namespace {

// The editor keeps no saved positions: leaving it during a test run writes none for the field it
// plays from its temporary file.
TEST_F(Editor, LeavingDuringATestRunWritesNoSavedPosition)
{
    run(TR_EDITOR_KIND, "", [] {
        change_field();
        // The test run plays the field from the editor's temporary file, and the run then ends
        // while the test is still going.
        ASSERT_EQ(TrStartTest(), 1);
        Palya_Current()->flags &= ~PF_MODIFIED;
    });
    // No regular file anywhere under the save folder; the error code lets a missing folder count
    // as empty instead of throwing.
    const std::filesystem::path saves = std::filesystem::path(writeRoot_) / "save";
    std::error_code none;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(saves, none))
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

}  // namespace
