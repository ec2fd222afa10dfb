// Kelpa's challenge end to end through the real main program, headless on the virtual clock: Challenge 1
// won by keys (tests/kelpa/challenge.script), its best time and replay kept, and "Best of challenge 1"
// chosen on the game's own screen plays that replay to the same end and comes back to the screen.
// Then, with the replay file gone (tests/kelpa/challenge_missing.script), the same choice tells so in
// a box over the game's own picture, drawn whole, over a lost game and as the game starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../common/capture.h"
#include "../common/kelpa_log.h"
#include "../common/kept.h"

namespace {

namespace fs = std::filesystem;

using capture::count;
using capture::Kept;
using capture::load;
using capture::Shot;
using capture::slurp;

class KelpaChallengeE2e : public ::testing::Test {
protected:
    fs::path bin = fs::path(MAVREL_PATH).parent_path();
    fs::path dir = fs::temp_directory_path() / ("kelpa_challenge_e2e_" + std::to_string(getpid()));
    // The best times start empty; the player plays at speed 8, the speed the script's keys win at.
    Kept scores{bin / "kps.dat"}, players{bin / "players.lst"};
    std::set<fs::path> replaysBefore;

    void SetUp() override
    {
        fs::remove(bin / "kps.dat");
        std::string pinned = players.bytes;
        if (pinned.empty() || pinned[0] < '0' || pinned[0] > '8')
            pinned = "8<Tester          >\n";
        pinned[0] = '8';
        std::ofstream(bin / "players.lst", std::ios::binary) << pinned;
        fs::create_directories(bin / "kp");
        for (const auto &e : fs::directory_iterator(bin / "kp"))
            replaysBefore.insert(e.path());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }

    void TearDown() override
    {
        // The replays these runs kept go with them.
        for (const auto &e : fs::directory_iterator(bin / "kp"))
            if (e.path().extension() == ".rep" && !replaysBefore.count(e.path()))
                fs::remove(e.path());
        if (!HasFailure()) fs::remove_all(dir);
    }

    // Runs the program with `script` (its captures into `dir`); the log's text, or a failure.
    ::testing::AssertionResult run(const char *script, const std::string &name, std::string &log)
    {
        const std::string text = capture::script_into(script, dir / name);
        if (text.empty())
            return ::testing::AssertionFailure() << "cannot read " << script;
        const fs::path at = dir / name;
        std::ofstream(at / "run.script") << text;
        const std::string command = "cd '" + bin.string() +
                                    "' && VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 timeout -k 5 300 env VOK_INPUT_SCRIPT='" +
                                    (at / "run.script").string() + "' VOK_LOG='" + (at / "log.txt").string() +
                                    "' ./mavrel -q > '" + (at / "out.txt").string() + "' 2>&1";
        const int status = system(command.c_str());
        log = slurp(at / "log.txt");
        if (status != 0)
            return ::testing::AssertionFailure() << command << "\n" << slurp(at / "out.txt") << "\n"
                                                 << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        return ::testing::AssertionSuccess();
    }

    Shot shot(const std::string &name, const char *file)
    {
        Shot s;
        EXPECT_TRUE(load(dir / name / file, s)) << file;
        return s;
    }
};

auto white = [](const uint8_t *p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
auto teal = [](const uint8_t *p) { return p[1] > p[0] + 40 && p[2] > p[0] + 20; };
auto red = [](const uint8_t *p) { return p[0] > 140 && p[1] < 90 && p[2] < 90; };
// The golden titles of the framework's screens ("Well done!", "Game over").
auto title_gold = [](const uint8_t *p) { return p[0] > 200 && p[1] > 160 && p[2] < 140; };
// The loading screen's golden tiles.
auto gold = [](const uint8_t *p) { return p[0] > 170 && p[1] > 110 && p[2] < 90 && p[0] > p[2] + 90; };

TEST_F(KelpaChallengeE2e, BestOfChallengeReplaysTheBestTimeToItsEndAndComesBack)
{
    std::string log;
    ASSERT_TRUE(run(KELPA_CHALLENGE_SCRIPT, "won", log));

    // The game and the replay chosen from the game screen end alike, and no box said anything.
    const std::vector<kelpalog::LevelEnd> ends = kelpalog::level_ends(log);
    ASSERT_EQ(ends.size(), 2u) << log;
    EXPECT_TRUE(ends[0].won && !ends[0].replay);
    EXPECT_TRUE(ends[1].won && ends[1].replay);
    EXPECT_EQ(ends[0].digest, ends[1].digest) << "the replay's end differs from the game's";
    EXPECT_EQ(ends[0].time, ends[1].time);
    EXPECT_EQ(log.find("kelpa message"), std::string::npos) << log;

    // The best time names the replay kept for it, in the game's write folder.
    const std::string table = slurp(bin / "kps.dat");
    ASSERT_GE(table.size(), 56u);
    EXPECT_STREQ(table.c_str(), "Tester");
    const std::string title = table.substr(40, 16).c_str();
    EXPECT_TRUE(std::regex_match(title, std::regex("kp_[A-Z]+\\.rep"))) << title;
    EXPECT_TRUE(fs::exists(bin / "kp" / title)) << title;

    const Shot results = shot("won", "chal_results.png"), screen = shot("won", "chal_screen.png"),
               replay = shot("won", "chal_replay.png"), ended = shot("won", "chal_replay_end.png"),
               back = shot("won", "chal_back.png"), main = shot("won", "chal_main.png");
    ASSERT_EQ(replay.w, 640);
    ASSERT_EQ(replay.h, 480);
    // The best-times list's first row is highlighted with the player's time.
    EXPECT_GT(count(results, 30, 165, 320, 192, white), 100);
    // The replay: "REPLAY" (right of the waiting worm) and the player's name in white at the top, the
    // board laid out below.
    EXPECT_GT(count(replay, 365, 28, 455, 50, white), 40);
    EXPECT_GT(count(replay, 20, 74, 180, 94, white), 60);
    // The replay's own end screen, then the game screen again with the replays' page, then the
    // main menu with its red exit button.
    EXPECT_GT(count(ended, 100, 35, 330, 70, title_gold), 200);
    EXPECT_GT(count(back, 281, 125, 579, 175, teal), 3000) << "the first replay's button is not marked";
    EXPECT_GT(count(screen, 281, 125, 579, 175, teal), 3000);
    EXPECT_GT(count(main, 10, 8, 60, 30, red), 300);

    // The replay's file is gone: the same choice says so in a box over the game's own picture drawn
    // whole, both from the game's screen over a lost game ("Game over" was the picture last composed)
    // and as the game starts (the loading screen was still up), and the player is back on the game's
    // screen after the box.
    fs::remove(bin / "kp" / title);
    ASSERT_TRUE(run(KELPA_CHALLENGE_MISSING_SCRIPT, "missing", log));
    EXPECT_NE(log.find("kelpa level end lost"), std::string::npos) << log;
    size_t told = 0;
    for (size_t at = log.find("kelpa message ERROR: Cannot open"); at != std::string::npos;
         at = log.find("kelpa message ERROR: Cannot open", at + 1))
        told++;
    EXPECT_EQ(told, 2u) << log;
    // "Game over" stands over the middle of the board, clear of the jammed worm waiting at the entry
    // at the top (the title at the top once left a cube of it standing out above its edge).
    const Shot over = shot("missing", "chal_missing_over.png");
    EXPECT_GT(count(over, 140, 200, 500, 264, title_gold), 200);
    EXPECT_LT(count(over, 16, 16, 416, 88, title_gold), 50);
    auto menu_blue = [](const uint8_t *p) { return p[2] > 100 && p[2] > p[0] + 30; };
    for (const char *file : {"chal_missing_box_game.png", "chal_missing_box_start.png"}) {
        const Shot box = shot("missing", file);
        // The box in the middle: its white text.
        EXPECT_GT(count(box, 200, 190, 440, 230, white), 200) << file;
        // Around it the game: its start button at the bottom left and its menu button at the top left;
        // nothing of the screen before (the "Game over" title) or of the loading screen's tiles.
        EXPECT_GT(count(box, 5, 400, 75, 475, teal), 1000) << file;
        EXPECT_GT(count(box, 10, 8, 110, 50, menu_blue), 1000) << file;
        EXPECT_LT(count(box, 100, 35, 330, 70, title_gold), 50) << file;
        EXPECT_LT(count(box, 120, 50, 520, 120, gold) + count(box, 120, 360, 520, 420, gold), 50) << file;
    }
    for (const char *file : {"chal_missing_screen.png", "chal_missing_screen2.png"})
        EXPECT_GT(count(shot("missing", file), 281, 125, 579, 175, teal), 3000) << file;
    for (const char *file : {"chal_missing_main1.png", "chal_missing_main2.png"})
        EXPECT_GT(count(shot("missing", file), 10, 8, 60, 30, red), 300) << file;
}

}  // namespace
