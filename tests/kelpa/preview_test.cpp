// The results screen's preview: the game's producer thread handing pictures over to the framework,
// pausing, stopping, and sliding in from the wide backdrop before its first picture.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kelpa/kprules.h"
#include "support.h"
#include "vokplat/window.h"
#include "vokscore/vokloading.h"

using namespace kptest;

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
