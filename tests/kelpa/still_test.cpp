// A still screen costs next to no processor: a challenge level set up and waiting for START, left
// alone for 2 s of real time, takes at most 2 % of a core.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "../common/process_time.h"
#include "support.h"

TEST(KpStillScreen, BeforeStartTakesAtMostTwoPercentOfACore)
{
    InitVokScore("Data\\");
    VokInterFace *face = VokGetInterFace(VOK_GAME_KELPA);
    ASSERT_NE(face, nullptr);
    HWND host = kptest::makeHost();
    ASSERT_NE(host, nullptr);
    kptest::startChallengeOneIn(face, host);

    long long used = -1;
    std::atomic<bool> running{true};
    std::thread watch([&] {
        // The level stands once its first frames are drawn; then the game is left alone.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Up to five windows of 2 s, the quietest one counted: a tick of the host's own (a
        // sanitizer's background work, a loaded machine) falls into some of them, not into all; a
        // picture drawn forty times a second is over the limit in every one.
        for (int w = 0; w < 5 && (used < 0 || used > kStillLimitUs) && running; w++) {
            const long long t0 = process_us();
            std::this_thread::sleep_for(std::chrono::milliseconds(kStillWindowMs));
            const long long t1 = process_us();
            if (t0 >= 0 && t1 >= 0 && (used < 0 || t1 - t0 < used))
                used = t1 - t0;
        }
        PostMessageA(host, WM_CLOSE, 0, 0);
    });
    KpStartKelpa();
    running = false;
    watch.join();
    face->hostWnd = nullptr;
    face->hostDC = nullptr;
    DestroyWindow(host);
    ASSERT_GE(used, 0);
    std::printf("still screen: %lld us of processor in 2 s\n", used);
    EXPECT_LE(used, kStillLimitUs) << used << " us of processor in 2 s";
}
