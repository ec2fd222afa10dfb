// "Play my boards" end to end through the real main program, headless on the virtual clock, driven by
// tests/kelpa/myboards.script: chosen in a running level (twice) and from the main menu, its browser
// and the message of a refused file show over the game's own picture, and Cancel (or the refused
// file) goes back to the game screen it was chosen on.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../common/capture.h"
#include "../common/kept.h"

namespace {

namespace fs = std::filesystem;

using capture::changed;
using capture::load;
using capture::Shot;
using capture::slurp;

TEST(KelpaMyBoardsE2e, BrowserOverTheGamesPictureAndCancelBackToTheGameScreen)
{
    const fs::path bin = fs::path(MAVREL_PATH).parent_path();
    const fs::path dir = fs::temp_directory_path() / ("kelpa_myboards_e2e_" + std::to_string(getpid()));
    const std::string script = capture::script_into(KELPA_MYBOARDS_SCRIPT, dir);
    ASSERT_FALSE(script.empty());
    std::ofstream(dir / "myboards.script") << script;
    const capture::Kept players(bin / "players.lst");
    // The file the second round types: too short to be a level.
    const fs::path damaged = bin / "Kelpa" / "KpDamaged.KPP";
    std::ofstream(damaged, std::ios::binary) << "not a level";
    struct Gone {
        fs::path p;
        ~Gone() { fs::remove(p); }
    } gone{damaged};
    const std::string command = "cd '" + bin.string() + "' && VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 timeout -k 5 90 env VOK_INPUT_SCRIPT='" +
                                (dir / "myboards.script").string() + "' VOK_LOG='" + (dir / "log.txt").string() +
                                "' ./mavrel -q > '" + (dir / "out.txt").string() + "' 2>&1";
    const int status = system(command.c_str());
    const std::string log = slurp(dir / "log.txt");
    // Under the sanitizers a read of freed memory ends the run with its report.
    ASSERT_EQ(status, 0) << command << "\n" << slurp(dir / "out.txt") << "\n" << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_NE(log.find("window destroy"), std::string::npos);

    Shot game, page, main1, main2;
    ASSERT_TRUE(load(dir / "boards_game.png", game));
    ASSERT_TRUE(load(dir / "boards_editorpage.png", page));
    ASSERT_TRUE(load(dir / "boards_main1.png", main1));
    ASSERT_TRUE(load(dir / "boards_main2.png", main2));
    ASSERT_EQ(game.w, 640);
    ASSERT_EQ(game.h, 480);
    // The browser's box; outside it the picture under the browser shows.
    const int bx0 = 88, by0 = 38, bx1 = 552, by1 = 442;
    auto outside = [&](const Shot &a, const Shot &b) {
        return changed(a, b, 0, 0, 640, by0) + changed(a, b, 0, by1, 640, 480) + changed(a, b, 0, by0, bx0, by1) +
               changed(a, b, bx1, by0, 640, by1);
    };
    for (int round : {1, 2, 3}) {
        SCOPED_TRACE(round);
        Shot browser, back;
        ASSERT_TRUE(load(dir / ("boards_browser" + std::to_string(round) + ".png"), browser));
        ASSERT_TRUE(load(dir / ("boards_back" + std::to_string(round) + ".png"), back));
        // The browser is up over the picture it was opened on.
        EXPECT_GT(changed(browser, game, bx0, by0, bx1, by1), 20000) << "no browser";
        // The first round opens over Standard 1 as it was captured; the second over the game the first
        // one's choice left (an empty board), whose MENU and HELP plates stand as before.
        if (round == 1) {
            EXPECT_LT(outside(browser, game), 200) << "the browser's surroundings are not the game's picture";
        } else if (round == 2) {
            EXPECT_LT(changed(browser, game, 0, 0, 130, 38) + changed(browser, game, 510, 0, 640, 38), 50);
        }
        // Cancel: the game screen again, on the page the choice was made on.
        EXPECT_LT(changed(back, page, 0, 0, 640, 480), 200) << "not the game screen";
    }
    // The refused file's message stands over the game's picture too.
    Shot message;
    ASSERT_TRUE(load(dir / "boards_message.png", message));
    EXPECT_GT(changed(message, game, 0, 0, 640, 480), 2000) << "no message";
    EXPECT_LT(changed(message, game, 0, 0, 640, 30), 100);
    EXPECT_NE(log.find("Damaged Kelpa file !"), std::string::npos);
    // Back on the game screen ends the game: the main menu.
    EXPECT_LT(changed(main1, main2, 0, 0, 640, 480), 200);
    if (HasFailure())
        ADD_FAILURE() << "kept in " << dir << "\n" << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
    else
        fs::remove_all(dir);
}

}  // namespace
