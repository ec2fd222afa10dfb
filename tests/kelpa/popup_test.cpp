// The game's screens by their result table, inside a running game with the framework's screens
// replaced by a script of answers.
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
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

uint64_t pictureHash(const br_pixelmap *p)
{
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < p->height; y++) {
        const uint8_t *row = static_cast<const uint8_t *>(p->pixels) + ptrdiff_t(p->base_y + y) * p->row_bytes;
        for (int x = 0; x < p->width * 2; x++)
            h = (h ^ row[x]) * 1099511628211ull;
    }
    return h;
}

uint32_t nowMs()
{
    return timeGetTime();
}

// The producer drawing a path of four cells, as the framework starts it for the results screen.
std::thread startProducerOnAFourCellPath(VokInterFace *face)
{
    auto rules = std::make_unique<KpRules>();
    rules->pathCount = 4;
    for (int q = 0; q < 4; q++)
        rules->pathCells[q][0] = 5, rules->pathCells[q][1] = q;
    KpKeepPath(*rules);
    VokImgFlagsStore(face, 0);
    return std::thread(KpImageProducer, nullptr);
}

// Asks the producer to stop as the framework does; true when it cleared the stop bit within 2 s.
bool stopProducer(VokInterFace *face, std::thread &producer)
{
    const uint32_t t0 = nowMs();
    VokImgFlagsStore(face, VOK_IMG_STOP);
    while ((VokImgFlags(face) & VOK_IMG_STOP) && nowMs() - t0 <= 2000)
        Sleep(1);
    const bool stopped = !(VokImgFlags(face) & VOK_IMG_STOP);
    producer.join();
    return stopped;
}

}  // namespace

// The test is the framework: it takes each picture the producer hands over, pauses it and stops it.
TEST_F(Game, PreviewProducerHandsOverOnePictureAtATimeRestsWhenPausedAndStops)
{
    long firstLit = 0;
    int pictures = 0, small = 0, large = 0, oddRects = 0, changedInFlight = 0, drawnWhilePaused = 0;
    uint32_t stopTook = 0;
    bool stopped = false;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 14)
            return;
        std::thread producer = startProducerOnAFourCellPath(face);
        auto take = [&]() {
            const VokImgRect r = face->imgRect;
            if (r.width == 160 && r.height == 160)
                small++;
            else if (r.width == 400 && r.height == 400)
                large++;
            else if (r.width != 0 || r.height != 0)
                oddRects++;
            VokImgFlagsClear(face, VOK_IMG_READY);
            PulseEvent(face->imgDoneEvent);
            pictures++;
        };
        auto awaitPicture = [&]() {
            for (int i = 0; i < 100 && !(VokImgFlags(face) & VOK_IMG_READY); i++)
                WaitForSingleObject(face->imgReadyEvent, 50);
            return (VokImgFlags(face) & VOK_IMG_READY) != 0;
        };
        while (pictures < 40 && awaitPicture()) {
            if (pictures == 4) {
                // A trail picture carries the rendered board, not only its glows.
                const br_pixelmap *p = face->screenPix;
                for (int y = 0; y < p->height; y++)
                    for (int x = 0; x < p->width; x++)
                        firstLit += static_cast<const uint16_t *>(p->pixels)[(p->base_y + y) * (p->row_bytes / 2) + p->base_x + x] != 0;
            }
            // While a picture is in flight the producer leaves it alone, also past its 100 ms looks.
            if (pictures % 10 == 3) {
                const uint64_t before = pictureHash(face->screenPix);
                Sleep(250);
                if (pictureHash(face->screenPix) != before)
                    changedInFlight++;
            }
            if (pictures == 20) {
                VokImgFlagsSet(face, VOK_IMG_PAUSE);
                take();
                const uint64_t before = pictureHash(face->screenPix);
                Sleep(600);
                if ((VokImgFlags(face) & VOK_IMG_READY) || pictureHash(face->screenPix) != before)
                    drawnWhilePaused++;
                VokImgFlagsClear(face, VOK_IMG_PAUSE);
                continue;
            }
            take();
        }
        awaitPicture();
        const uint32_t t0 = nowMs();
        stopped = stopProducer(face, producer);
        stopTook = nowMs() - t0;
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 14, 0}}), 0);
    EXPECT_EQ(pictures, 40);
    EXPECT_GT(firstLit, 640L * 480 / 2);
    // A path of four cells: nine trail pictures, then the flash in and out.
    EXPECT_GT(small, 0);
    EXPECT_GT(large, 0);
    EXPECT_EQ(oddRects, 0);
    EXPECT_EQ(changedInFlight, 0);
    EXPECT_EQ(drawnWhilePaused, 0);
    EXPECT_TRUE(stopped);
    EXPECT_LT(stopTook, 1000u);
}

// On the virtual clock a framework slow to take each picture (60 ms of real time here, as a loaded
// machine's main thread) does not run the clock on while the producer waits for it; a picture held
// for longer still stays as it was handed over.
TEST_F(Game, PreviewProducerWaitingForASlowFrameworkLeavesTheClockAlone)
{
    int pictures = 0;
    uint64_t moved = UINT64_MAX;
    bool keptWhileHeld = false, stopped = false;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 14)
            return;
        std::thread producer = startProducerOnAFourCellPath(face);
        // Looks in real time only: the test's own waits must not move the clock either.
        auto awaitPicture = [&]() {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!(VokImgFlags(face) & VOK_IMG_READY) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return (VokImgFlags(face) & VOK_IMG_READY) != 0;
        };
        auto take = [&]() {
            VokImgFlagsClear(face, VOK_IMG_READY);
            PulseEvent(face->imgDoneEvent);
            pictures++;
        };
        if (awaitPicture())
            take();
        const uint64_t t0 = PlatClockNow();
        for (int i = 0; i < 5 && awaitPicture(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            take();
        }
        moved = PlatClockNow() - t0;
        if (awaitPicture()) {
            const uint64_t before = pictureHash(face->screenPix);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            keptWhileHeld = (VokImgFlags(face) & VOK_IMG_READY) && pictureHash(face->screenPix) == before;
            take();
        }
        stopped = stopProducer(face, producer);
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 14, 0}}), 0);
    EXPECT_EQ(pictures, 7);
    EXPECT_LT(moved, 100u * 1000);
    EXPECT_TRUE(keptWhileHeld);
    EXPECT_TRUE(stopped);
}

// Every picture the producer hands over carries the level's clock on its plate, whatever the pace: the
// framework may take any picture whole, so a strip drawn only on the first would come and go with the
// machine's speed. Paced as a quick framework and as a slow one over a producer held back by pauses.
TEST_F(Game, PreviewPicturesAllCarryTheTitleAndClockStrip)
{
    const int x0 = 252, y0 = 448, w = 156, h = 30;
    auto strip = [&](const br_pixelmap *pm) {
        std::vector<uint16_t> out;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                out.push_back(reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(pm->pixels) +
                                                                 ptrdiff_t(y) * pm->row_bytes)[x]);
        return out;
    };
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow" : "quick");
        int pictures = 0, compared = 0, whole = 0, differing = 0;
        size_t clockPixels = 0;
        bool stopped = false;
        hostLog() = HostLog();
        hostLog().onMessage = [&](UINT m, WPARAM) {
            if (m != WM_USER + 14)
                return;
            KpScreen *s = kpRenderer().screen;
            kpSwitches().fullRedraw = 1;
            KpRenderFrame(s);
            const std::vector<uint16_t> bare = strip(s->colour);
            std::thread producer = startProducerOnAFourCellPath(face);
            std::vector<uint16_t> first;
            while (pictures < 40) {
                for (int i = 0; i < 100 && !(VokImgFlags(face) & VOK_IMG_READY); i++)
                    WaitForSingleObject(face->imgReadyEvent, 50);
                if (!(VokImgFlags(face) & VOK_IMG_READY))
                    break;
                if (slow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(30));
                const VokImgRect r = face->imgRect;
                const bool meets = r.width != 0 && r.y + r.height > y0 && r.x < x0 + w && r.x + r.width > x0;
                const std::vector<uint16_t> now = strip(face->screenPix);
                if (first.empty()) {
                    first = now;
                    for (size_t i = 0; i < now.size(); i++)
                        clockPixels += now[i] != bare[i];
                } else if (!meets) {
                    compared++;
                    whole += r.width == 0;
                    differing += now != first;
                }
                VokImgFlagsClear(face, VOK_IMG_READY);
                PulseEvent(face->imgDoneEvent);
                pictures++;
                if (slow && pictures % 5 == 0) {
                    // The producer held back a while, as a loaded machine's thread would be.
                    VokImgFlagsSet(face, VOK_IMG_PAUSE);
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    VokImgFlagsClear(face, VOK_IMG_PAUSE);
                }
            }
            stopped = stopProducer(face, producer);
            PostMessageA(host, WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(run({{WM_USER + 14, 0}}), 0);
        EXPECT_EQ(pictures, 40);
        EXPECT_GT(clockPixels, 50u) << "the clock stands on its plate in the first picture";
        EXPECT_GT(compared, 20);
        EXPECT_GT(whole, 0) << "a whole picture after a flash";
        EXPECT_EQ(differing, 0);
        EXPECT_TRUE(stopped);
        kpModule() = KpModule();
        kpSwitches() = KpSwitches();
    }
}

// A level set up anew forgets the last level's path: its preview shows no flash over an old exit.
TEST_F(Game, PreviewProducerForgetsTheLastLevelsPath)
{
    int pictures = 0, large = 0;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 14)
            return;
        auto rules = std::make_unique<KpRules>();
        rules->pathCount = 4;
        for (int q = 0; q < 4; q++)
            rules->pathCells[q][0] = 5, rules->pathCells[q][1] = q;
        KpKeepPath(*rules);
        KpLevelSetup();
        VokImgFlagsStore(face, 0);
        std::thread producer(KpImageProducer, nullptr);
        while (pictures < 20) {
            for (int i = 0; i < 100 && !(VokImgFlags(face) & VOK_IMG_READY); i++)
                WaitForSingleObject(face->imgReadyEvent, 50);
            if (!(VokImgFlags(face) & VOK_IMG_READY))
                break;
            large += face->imgRect.width == 400;
            VokImgFlagsClear(face, VOK_IMG_READY);
            PulseEvent(face->imgDoneEvent);
            pictures++;
        }
        VokImgFlagsStore(face, VOK_IMG_STOP);
        producer.join();
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 14, 0}}), 0);
    EXPECT_EQ(pictures, 20);
    EXPECT_EQ(large, 0);
}

namespace {

// The slide's presents, each as the window shows it right after (on the producer's thread, so a
// loaded machine loses none); the third pauses the producer.
std::mutex g_slideLock;
std::vector<std::vector<uint32_t>> g_slideFrames;
std::atomic<int> g_slidePresents{0};
KpPresentProc g_gamePresent = nullptr;

void slidePresent(KpDib *dib, HDC dc, int x, int y, int w, int h)
{
    g_gamePresent(dib, dc, x, y, w, h);
    std::vector<uint32_t> px(640 * 480);
    int cw = 0, ch = 0;
    VokCaptureWindow(kpModule().gameWindow, px.data(), int(px.size()), &cw, &ch);
    {
        std::lock_guard<std::mutex> g(g_slideLock);
        if (g_slideFrames.empty() || px != g_slideFrames.back())
            g_slideFrames.push_back(std::move(px));
    }
    if (++g_slidePresents == 3)
        VokImgFlagsSet(kpModule().interFace, VOK_IMG_PAUSE);
}

// The virtual clock does not bound a wait for another thread: real time does, generously.
template <class Done>
bool waitFor(Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

// Before its first picture the producer slides the wide picture in, straight to the window: the
// pictures move sideways and end on the one the screen then takes, nothing is drawn while paused,
// and the screen's own picture (the framework holds it) keeps its place and size.
TEST_F(Game, PreviewSlidesInFromTheWideBackdropBeforeItsFirstPicture)
{
    std::vector<std::vector<uint32_t>> frames;
    std::vector<uint32_t> handed;
    bool paused = false, pausedStill = false, ready = false, samePicture = true, wideBackdrop = false,
         endsOnIt = true;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 15)
            return;
        wideBackdrop = kpResources().backdrops[3] != nullptr && kpResources().backdrops[3]->width > 640;
        auto rules = std::make_unique<KpRules>();
        rules->pathCount = 4;
        for (int q = 0; q < 4; q++)
            rules->pathCells[q][0] = 5, rules->pathCells[q][1] = q;
        KpKeepPath(*rules);
        const br_pixelmap *screen = kpRenderer().screen->colour;
        face->screenPix = kpRenderer().screen->colour;
        HWND window = kpModule().gameWindow;
        std::vector<uint32_t> px(640 * 480);
        int w = 0, h = 0;
        auto capture = [&]() {
            VokCaptureWindow(window, px.data(), int(px.size()), &w, &h);
            return px;
        };
        KpDib *dib = kpRenderer().screen->dib;
        g_gamePresent = dib->present;
        dib->present = slidePresent;
        g_slideFrames.clear();
        g_slidePresents = 0;
        VokImgFlagsStore(face, 0);
        std::thread producer(KpImageProducer, nullptr);
        // Paused at its third frame, the slide draws nothing more until the pause is lifted.
        paused = waitFor([] { return g_slidePresents >= 3; });
        const auto held = capture();
        // Each look of the paused producer sleeps 100 ms: a second of the virtual clock is several.
        const DWORD pausedAt = timeGetTime();
        pausedStill = waitFor([&] { return timeGetTime() - pausedAt >= 1000; }) && g_slidePresents == 3 &&
                      capture() == held;
        VokImgFlagsClear(face, VOK_IMG_PAUSE);
        ready = waitFor([&] { return (VokImgFlags(face) & VOK_IMG_READY) != 0; });
        handed = capture();
        {
            std::lock_guard<std::mutex> g(g_slideLock);
            frames = g_slideFrames;
        }
        if (frames.empty() || handed != frames.back())
            frames.push_back(handed);
        // The window shows the picture handed over.
        const br_pixelmap *p = face->screenPix;
        for (int y = 0; y < 480 && endsOnIt; y++)
            for (int x = 0; x < 640 && endsOnIt; x++) {
                const uint16_t c = static_cast<const uint16_t *>(p->pixels)[(p->base_y + y) * (p->row_bytes / 2) + p->base_x + x];
                const uint32_t q = handed[size_t(y) * 640 + x];
                endsOnIt = (c >> 11) == ((q >> 19) & 31) && ((c >> 5) & 63) == ((q >> 10) & 63) && (c & 31) == ((q >> 3) & 31);
            }
        samePicture = face->screenPix == screen && kpRenderer().screen->colour == screen && screen->width == 640 &&
                      screen->height == 480;
        VokImgFlagsStore(face, VOK_IMG_STOP);
        producer.join();
        dib->present = g_gamePresent;
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 15, 0}}), 0);
    ASSERT_TRUE(wideBackdrop);
    ASSERT_TRUE(paused);
    EXPECT_TRUE(pausedStill);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(samePicture);
    ASSERT_GE(frames.size(), 10u);
    // The slide ends on the picture handed over; an earlier frame is that picture moved right by an
    // even number of pixels up to 160 (rows over the board, clear of the overlay).
    EXPECT_TRUE(endsOnIt);
    int shifted = 0;
    for (size_t f = 0; f + 1 < frames.size(); f++) {
        const auto &a = frames[f];
        for (int k = 2; k <= 160; k += 2) {
            bool same = true;
            for (int y = 120; y < 380 && same; y += 4)
                for (int x = 0; x + k < 640 && same; x++)
                    same = a[size_t(y) * 640 + x + k] == handed[size_t(y) * 640 + x];
            if (same) {
                shifted++;
                break;
            }
        }
    }
    EXPECT_GT(shifted, 5);
}

// A results screen closed while the preview still slides in: the producer stops within a second,
// hands over nothing, and leaves the renderer's own layers and the screen's size as they were, so
// the next results screen starts a producer that slides in and hands over again.
TEST_F(Game, PreviewStoppedDuringItsSlideLeavesTheRendererForTheNext)
{
    int stoppedInTime = 0, handedWhileSliding = 0, handedAfterStop = 0, layersKept = 0, handedAfter = 0;
    const int cycles = 3;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 16)
            return;
        auto rules = std::make_unique<KpRules>();
        rules->pathCount = 4;
        for (int q = 0; q < 4; q++)
            rules->pathCells[q][0] = 5, rules->pathCells[q][1] = q;
        KpKeepPath(*rules);
        face->screenPix = kpRenderer().screen->colour;
        for (int cycle = 0; cycle < cycles; cycle++) {
            const br_pixelmap *colour = kpRenderer().savedColour, *depth = kpRenderer().savedDepth;
            const br_pixelmap *screen = kpRenderer().screen->colour;
            VokImgFlagsStore(face, 0);
            std::thread producer(KpImageProducer, nullptr);
            Sleep(40 + 60 * cycle);
            handedWhileSliding += (VokImgFlags(face) & VOK_IMG_READY) != 0;
            const uint32_t t0 = nowMs();
            VokImgFlagsStore(face, VOK_IMG_STOP);
            while ((VokImgFlags(face) & VOK_IMG_STOP) && nowMs() - t0 <= 2000)
                Sleep(1);
            stoppedInTime += nowMs() - t0 < 1000 && !(VokImgFlags(face) & VOK_IMG_STOP);
            handedAfterStop += (VokImgFlags(face) & VOK_IMG_READY) != 0;
            producer.join();
            layersKept += kpRenderer().savedColour == colour && kpRenderer().savedDepth == depth &&
                          kpRenderer().screen->colour == screen && screen->width == 640 && screen->height == 480;
        }
        // Started again and left to run, it hands over its pictures.
        VokImgFlagsStore(face, 0);
        std::thread producer(KpImageProducer, nullptr);
        for (int i = 0; i < 100 && !(VokImgFlags(face) & VOK_IMG_READY); i++)
            WaitForSingleObject(face->imgReadyEvent, 50);
        handedAfter = (VokImgFlags(face) & VOK_IMG_READY) != 0;
        VokImgFlagsStore(face, VOK_IMG_STOP);
        producer.join();
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 16, 0}}), 0);
    EXPECT_EQ(stoppedInTime, cycles);
    EXPECT_EQ(handedWhileSliding, 0);
    EXPECT_EQ(handedAfterStop, 0);
    EXPECT_EQ(layersKept, cycles);
    EXPECT_EQ(handedAfter, 1);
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
