// A field with a bomb on it played, then the program left through its menus (Exit, Back, Exit, Yes):
// the program ends with status 0, headless and in windows on a real X server (Xvfb), with and without
// a window manager. On a display the bomb field's frames and SDL's renderer probe load the GL
// libraries, which hook the display's close; the display must be closed while they are there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "../common/capture.h"
#include "../common/kept.h"

namespace {

namespace fs = std::filesystem;

bool installed(const char *tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A process started by the shell in the background, ended by its id.
struct Background {
    long pid = -1;
    Background(const std::string &command, const fs::path &pidFile)
    {
        if (std::system(("(" + command + ") & echo $! > '" + pidFile.string() + "'").c_str()) == 0)
            pid = std::atol(capture::slurp(pidFile).c_str());
    }
    ~Background()
    {
        if (pid > 0)
            kill(pid_t(pid), SIGTERM);
    }
};

enum class Display { Headless, Bare, Managed };

class BombExit : public ::testing::TestWithParam<Display> {};

TEST_P(BombExit, ProgramEndsCleanlyAfterABombField)
{
    const Display how = GetParam();
    if (how != Display::Headless && !installed("Xvfb"))
        GTEST_SKIP() << "Xvfb is needed";
    if (how == Display::Managed && (!installed("openbox") || !installed("xprop")))
        GTEST_SKIP() << "openbox and xprop are needed";
    const fs::path bin = fs::path(MAVREL_PATH).parent_path();
    const fs::path dir = fs::temp_directory_path() / ("terrow_bomb_" + std::to_string(getpid()) + "_" +
                                                       std::to_string(int(how)));
    std::string script = capture::script_into(TERROW_BOMB_SCRIPT, dir);
    ASSERT_FALSE(script.empty());
    fs::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);
    const std::string player = "TrBomb" + std::to_string(getpid() % 100000);
    script = std::regex_replace(script, std::regex("char NAME"), "char " + player);
    std::ofstream(dir / "bomb.script") << script;
    const capture::Kept players(bin / "players.lst");

    std::string env = "VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1";
    std::unique_ptr<Background> xvfb, wm;
    if (how != Display::Headless) {
        const fs::path number = dir / "display";
        xvfb = std::make_unique<Background>("exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'" +
                                                number.string() + "' 2>/dev/null",
                                            dir / "xvfb.pid");
        for (int i = 0; i < 200 && capture::slurp(number).find('\n') == std::string::npos; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string n = capture::slurp(number);
        ASSERT_FALSE(n.empty()) << "Xvfb did not start";
        const std::string display = ":" + std::to_string(std::atoi(n.c_str()));
        env = "VOK_HEADLESS=0 VOK_BACKEND=sdl VOK_AUDIO_DEVICE=none DISPLAY=" + display;
        if (how == Display::Managed) {
            wm = std::make_unique<Background>("DISPLAY=" + display + " exec openbox >/dev/null 2>&1", dir / "wm.pid");
            for (int i = 0; i < 100; i++) {
                if (std::system(("DISPLAY=" + display +
                                 " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'")
                                    .c_str()) == 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    const std::string command = "cd '" + bin.string() + "' && XDG_RUNTIME_DIR='" + (dir / "run").string() +
                                "' VOK_ATOM_DIR='" + (dir / "run").string() + "' " + env +
                                " timeout -k 5 300 env VOK_INPUT_SCRIPT='" + (dir / "bomb.script").string() +
                                "' VOK_LOG='" + (dir / "log.txt").string() + "' ./mavrel -q > '" +
                                (dir / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::error_code ec;
    auto lower = [](std::string t) {
        for (char &c : t)
            c = char(std::tolower((unsigned char)c));
        return t;
    };
    for (const auto &e : fs::directory_iterator(bin / "save" / "fenlw", ec))
        if (lower(e.path().filename().string()).find(lower("P^" + player + "L^")) != std::string::npos)
            fs::remove(e.path());
    const std::string log = capture::slurp(dir / "log.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << capture::slurp(dir / "out.txt");
    EXPECT_EQ(WEXITSTATUS(status), 0) << capture::slurp(dir / "out.txt") << "\n"
                                      << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    // The bomb field was on screen: its capture is the game's picture, not the menu's.
    capture::Shot shot;
    ASSERT_TRUE(capture::load(dir / "bomb_field.png", shot)) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    ASSERT_EQ(shot.w, 640);
    // Terrow's Exit button at the top left is grey; the main menu's is red.
    const uint8_t *exitButton = shot.at(10, 12);
    EXPECT_LT(std::abs(int(exitButton[0]) - int(exitButton[2])), 40) << "the field's screen was captured";
    fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Displays, BombExit,
                         ::testing::Values(Display::Headless, Display::Bare, Display::Managed),
                         [](const ::testing::TestParamInfo<Display> &i) {
                             return i.param == Display::Headless ? "Headless"
                                    : i.param == Display::Bare   ? "XvfbWithoutWindowManager"
                                                                 : "XvfbWithOpenbox";
                         });

}  // namespace
