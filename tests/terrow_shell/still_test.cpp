// A still field costs next to no processor: the game on "First Roll" and on "Side by Side" (a bomb,
// its spark circling), the fly-in over, left alone for 2 s of real time, takes at most 2 % of a core
// though the goal's texture turns and the spark moves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "../common/process_time.h"
#include "terrow/trdib.h"
#include "terrow/trmsg.h"
#include "terrow/trgame.h"
#include "terrow/trmodule.h"
#include "terrow/trplay.h"
#include "terrow/trshell.h"
#include "vokscore/vokiface.h"
#include "win32/winfile.h"
#include "win32/winmisc.h"
#include "win32/winuser.h"

namespace {

std::atomic<HWND> g_window{nullptr};

}  // namespace

class TrStillField : public ::testing::TestWithParam<const char *> {};

TEST_P(TrStillField, TakesAtMostTwoPercentOfACore)
{
    g_window = nullptr;
    InitVokScore("Data\\");
    TrScreenHooks screens{};
    screens.popup = [](unsigned) {
        VokGetInterFace(VOK_GAME_TERROW)->popupResult = -1;
        return 1;
    };
    screens.progress = [](unsigned) {};
    TrSetScreenHooks(&screens);
    TrSetBoxHook([](const char *, unsigned) { return IDOK; });
    VokInterFace *face = VokGetInterFace(VOK_GAME_TERROW);
    face->gameKind = 100;
    face->windowMode = 0;
    face->hostWnd = nullptr;
    face->gameFlags = 0;
    const std::string field = std::string(VOK_BIN_DIR) + "/fw/Fields/" + GetParam();
    std::snprintf(face->levelPath, sizeof face->levelPath, "%s", field.c_str());

    // The first start flies the field in and announces it; leaving it keeps the position, so the
    // second start shows the field at once, as a player who comes back finds it.
    // On a loaded machine the first frame can come before the field stands, and nothing is kept
    // yet: start again until the position is there.
    // The position is kept under the player the start takes from the player list.
    char saved[260] = "";
    auto kept = [&] {
        std::snprintf(saved, sizeof saved, "%s",
                      TrSavedPositionPath(face->gameKind, face->playerName != nullptr ? face->playerName : "",
                                          field.c_str()));
        return GetFileAttributesA(saved) != INVALID_FILE_ATTRIBUTES;
    };
    for (int start = 0; start < 5 && !kept(); start++) {
        TrSetFrameHook([] {
            PostMessageA(TrGetShell()->window, WM_CLOSE, 0, 0);
            TrSetFrameHook(nullptr);
        });
        StartTerrow();
    }
    ASSERT_NE(GetFileAttributesA(saved), INVALID_FILE_ATTRIBUTES) << saved;

    // The frame hook hands the window over once; from then on the loop runs on its own.
    TrSetFrameHook([] {
        g_window = TrGetShell()->window;
        TrSetFrameHook(nullptr);
    });
    long long used = -1;
    const int framesBefore = TrControlGet()->frames;
    std::thread watch([&] {
        while (g_window.load() == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // Up to five windows of 2 s, the quietest one counted: a tick of the host's own (a
        // sanitizer's background work, a page fault storm, a loaded machine) falls into some of
        // them, not into all; a field drawn a hundred times a second is over the limit in every one.
        for (int w = 0; w < 5 && (used < 0 || used > kStillLimitUs); w++) {
            const long long t0 = process_us();
            std::this_thread::sleep_for(std::chrono::milliseconds(kStillWindowMs));
            const long long t1 = process_us();
            if (t0 >= 0 && t1 >= 0 && (used < 0 || t1 - t0 < used))
                used = t1 - t0;
        }
        PostMessageA(g_window.load(), WM_CLOSE, 0, 0);
    });
    StartTerrow();
    watch.join();
    DeleteFileA(saved);
    TrSetScreenHooks(nullptr);
    TrSetBoxHook(nullptr);
    ASSERT_GE(used, 0);
    std::printf("still field %s: %lld us of processor in 2 s\n", GetParam(), used);
    EXPECT_LE(used, kStillLimitUs) << used << " us of processor in 2 s";
    // About 5 s with the goal's texture turning every 70 ms and a spark moving every 40: whole frames
    // only at the start (the moving parts' own frames count none), not a hundred a second.
    const int frames = TrControlGet()->frames - framesBefore;
    EXPECT_LE(frames, 100);
}

// "First Roll" and "Side by Side".
INSTANTIATE_TEST_SUITE_P(Fields, TrStillField, ::testing::Values("Ch_Fi.trl", "Demo_Si.trl"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             return std::string(i.param).substr(0, std::string(i.param).find('.'));
                         });

