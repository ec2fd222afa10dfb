// A player's tour of the whole program: the real main program, headless on the virtual clock, driven by
// tests/tour/tour.script around Kelpa, Terrow, Kelpa again and Terrow again, then out through the exit
// question. Every stop's capture is checked for what shows that the screen is the right one, and the
// run must end with status 0 and without a sanitizer's report.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "vokscore/vokiface.h"
#include "vokscore/vokstats.h"
#include "../common/capture.h"
#include "../common/terrow_points.h"

namespace {

namespace fs = std::filesystem;

using capture::count;
using capture::Shot;
using capture::slurp;

// The player of the tour. Kelpa keeps its kind-100 replays as "kp_<player>_<family>_<level>.rep", and
// a best-times entry names its replay in 15 characters, so the name stays short.
const char kPlayer[] = "Tour";
const char kReplay[] = "kp_Tour_0_0.rep";

// A file of the program folder that the run changes: its bytes before the run come back afterwards
// (or it goes, when there was none).
struct Kept {
    fs::path path;
    bool had = false;
    std::string bytes;
    explicit Kept(fs::path p) : path(std::move(p))
    {
        had = fs::exists(path);
        if (had)
            bytes = slurp(path);
    }
    ~Kept()
    {
        std::error_code ec;
        if (had)
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        else
            fs::remove(path, ec);
    }
};

bool load(const fs::path &dir, const std::string &name, Shot &s)
{
    return capture::load(dir / name, s) && s.w == 640 && s.h == 480;
}

// Pixels of a rectangle that differ clearly between two pictures.
int changed(const Shot &a, const Shot &b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        }
    return n;
}

bool red(const uint8_t *p)
{
    return p[0] > 140 && p[1] < 90 && p[2] < 90;
}

bool gold(const uint8_t *p)
{
    return p[0] > 180 && p[1] > 130 && p[2] < 110;
}

bool yellow(const uint8_t *p)
{
    return p[0] > 200 && p[1] > 200 && p[2] < 120;
}

bool white(const uint8_t *p)
{
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

bool slate(const uint8_t *p)
{
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return lo > 50 && hi < 200 && hi - lo < 50;
}
bool stone(const uint8_t *p)
{
    const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return hi < 130 && hi - lo < 40;
}

TEST(Tour, AroundBothGamesTwice)
{
    const fs::path bin = fs::path(MAVREL_PATH).parent_path();
    const fs::path dir = fs::temp_directory_path() / ("tour_" + std::to_string(getpid()));
    std::string script = capture::script_into(TOUR_SCRIPT, dir);
    // A failed tour keeps its folder: the captures, the log and the program's output.
    struct Folder {
        fs::path dir;
        ~Folder()
        {
            std::error_code ec;
            if (::testing::Test::HasFailure())
                std::cout << "the tour's captures and log are in " << dir << "\n";
            else
                fs::remove_all(dir, ec);
        }
    } folder{dir};
    ASSERT_FALSE(script.empty());
    fs::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);

    // Terrow's first challenge field, "First Roll", and where its scene shows what the script clicks.
    fs::path first;
    for (const auto &e : fs::directory_iterator(bin / "fw" / "Fields")) {
        const std::string n = e.path().filename().string();
        if (n.size() > 6 && n.substr(n.size() - 6) == "Fi.trl")
            first = e.path();
    }
    ASSERT_FALSE(first.empty());
    int stepsBack = 0;
    for (size_t at = script.find(" key NEXT\n"); at != std::string::npos; at = script.find(" key NEXT\n", at + 1))
        stepsBack++;
    const trpoints::Points pt = trpoints::click_points(first.string(), stepsBack);
    ASSERT_EQ(pt.error, "");
    for (const auto &[token, p] : {std::pair<const char *, const int *>{"@BALL", pt.ball}, {"@START", pt.start},
                                   {"@MARKER", pt.marker}, {"@BLOCK", pt.block}, {"@CELL", pt.cell}}) {
        ASSERT_NE(script.find(token), std::string::npos) << token;
        script = std::regex_replace(script, std::regex(token), trpoints::xy(p));
    }
    const std::string field = "tour" + std::to_string(getpid() % 100000);
    script = std::regex_replace(script, std::regex("char NAME"), std::string("char ") + kPlayer);
    script = std::regex_replace(script, std::regex("char FIELD"), "char " + field);
    std::ofstream(dir / "tour.script") << script;

    // The program folder as the tour finds it: the player has no replays, no solved fields and no
    // saved positions yet; the players' list starts at speed 2 (the keys win at that speed); Kelpa's
    // challenge 1 has a best time whose replay is the one the tour saves before it asks for it.
    const fs::path kp = bin / "kp";
    const std::vector<fs::path> made = {kp / kReplay, kp / (std::string("proba_") + kPlayer + ".re"),
                                        kp / (std::string("worm_") + kPlayer + ".re"),
                                        bin / (std::string(kPlayer) + "_fws.dat"), bin / "Fields" / (field + ".trl")};
    auto clean = [&] {
        std::error_code ec;
        for (const fs::path &p : made)
            fs::remove(p, ec);
        // The game writes the name with one capital, as "Tour" already is.
        for (const auto &e : fs::directory_iterator(bin / "save" / "fenlw", ec))
            if (e.path().filename().string().find(std::string("P^") + kPlayer + "L^") != std::string::npos)
                fs::remove(e.path(), ec);
    };
    clean();
    Kept players(bin / "players.lst"), scores(bin / "kps.dat");
    // The best time is entered by the framework itself (this process loads it from the program folder),
    // into a table of its own.
    fs::remove(scores.path);
    ASSERT_EQ(VokSetPlayerName("Ace"), 1);
    VokInterFace *face = VokGetInterFace(VOK_GAME_KELPA);
    ASSERT_NE(face, nullptr);
    snprintf(face->titleText, sizeof face->titleText, "%s", kReplay);
    ASSERT_EQ(VokUpdateScores(VOK_KIND_CHALLENGE, VOK_GAME_KELPA, 0, 4500, 0), -1);
    {
        std::string pinned = players.bytes;
        if (pinned.empty() || pinned[0] < '0' || pinned[0] > '8')
            pinned = std::string("2<") + kPlayer + "            >\n";
        pinned[0] = '2';
        std::ofstream(players.path, std::ios::binary | std::ios::trunc) << pinned;
    }
    struct Clean {
        std::function<void()> f;
        ~Clean() { f(); }
    } cleanAfter{clean};

    // The main program is one copy a desktop: its window and atom live under a runtime folder of this
    // run's own. A run that goes astray ends at the time-out with its log.
    const std::string command = "cd '" + bin.string() + "' && XDG_RUNTIME_DIR='" + (dir / "run").string() +
                                "' VOK_ATOM_DIR='" + (dir / "run").string() +
                                "' VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 timeout -k 5 300 env VOK_INPUT_SCRIPT='" +
                                (dir / "tour.script").string() + "' VOK_LOG='" + (dir / "log.txt").string() +
                                "' VOK_MSGBOX_LOG='" + (dir / "boxes.txt").string() + "' ./mavrel -q > '" +
                                (dir / "out.txt").string() + "' 2>&1";
    const int status = system(command.c_str());
    const std::string log = slurp(dir / "log.txt"), out = slurp(dir / "out.txt"), boxes = slurp(dir / "boxes.txt");
    const std::string tail = log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_EQ(status, 0) << command << "\n" << out << "\n" << tail;
    for (const char *report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
        EXPECT_EQ(out.find(report), std::string::npos) << out;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << tail;
    EXPECT_NE(log.find("window destroy"), std::string::npos) << tail;
    // No message box on the way but the start's question: no replay that cannot be opened, no error.
    EXPECT_EQ(boxes.find("ERROR"), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("Error"), std::string::npos) << boxes;
    EXPECT_EQ(log.find("kelpa message"), std::string::npos) << tail;

    // Kelpa's game and the best of challenge 1 (the replay the tour saved) end alike.
    const std::regex end("kelpa level end (won|lost)( replay)? digest ([0-9a-f]{8}) exits ([0-9]+) time ([0-9]+)");
    std::vector<std::smatch> ends;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), end); it != std::sregex_iterator(); ++it)
        ends.push_back(*it);
    EXPECT_EQ(ends.size(), 2u) << tail;
    if (ends.size() == 2) {
        EXPECT_EQ(ends[0].str(1) + ends[0].str(2), "won");
        EXPECT_EQ(ends[1].str(1) + ends[1].str(2), "won replay");
        EXPECT_EQ(ends[0].str(3), ends[1].str(3)) << "the replay's end differs from the game's";
        EXPECT_EQ(ends[0].str(5), ends[1].str(5));
    }

    // Every stop: what the screen must show, as counts of pixels of a colour in a rectangle.
    using Colour = bool (*)(const uint8_t *);
    struct Look {
        const char *shot, *what;
        int x0, y0, x1, y1;
        Colour colour;
        int least, most;  // most < 0: no upper bound
    };
    const Look looks[] = {
        {"k1_menu.png", "the main menu's red Exit", 10, 8, 60, 30, red, 300, -1},
        {"k1_screen.png", "Kelpa's game screen: its gold title", 220, 15, 420, 80, gold, 1500, -1},
        {"k1_board.png", "the board's slate tiles", 120, 120, 520, 400, slate, 20000, -1},
        {"k1_board.png", "nothing lit on the new board", 60, 60, 580, 420, yellow, 0, 50},
        {"k1_won.png", "the won level's path lit yellow", 60, 60, 580, 420, yellow, 300, -1},
        {"k1_results.png", "\"Well done!\" over the results", 16, 16, 416, 88, gold, 300, -1},
        {"k1_saved.png", "the note's \"New solution saved.\"", 200, 195, 440, 225, white, 150, -1},
        {"k1_saved.png", "\"Well done!\" whole behind the note", 16, 16, 416, 88, gold, 300, -1},
        {"k1_results2.png", "\"Well done!\" once the note is gone", 16, 16, 416, 88, gold, 300, -1},
        {"k1_menu18.png", "Kelpa's game screen again", 220, 15, 420, 80, gold, 1500, -1},
        {"k1_best.png", "the best replay's \"REPLAY\"", 270, 20, 370, 50, white, 40, -1},
        {"k1_best.png", "the best replay's \"PLAYER: Tour\"", 20, 60, 140, 85, white, 40, -1},
        {"k1_best.png", "the best replay's board", 120, 120, 520, 400, slate, 20000, -1},
        {"k1_bestend.png", "\"End of the replay\"", 16, 16, 416, 88, gold, 300, -1},
        {"k1_screen2.png", "Kelpa's game screen from the replay's end", 220, 15, 420, 80, gold, 1500, -1},
        {"k1_game.png", "\"Standard 2\" under the board", 230, 440, 410, 475, gold, 200, -1},
        {"k1_speed.png", "\"Choose the speed\"", 190, 110, 450, 136, gold, 300, -1},
        {"k1_level.png", "\"Choose a level group\"", 175, 93, 465, 118, gold, 300, -1},
        {"k1_help.png", "the help page's \"Help\"", 250, 5, 390, 60, gold, 400, -1},
        {"k1_screen3.png", "Kelpa's game screen from the game's MENU", 220, 15, 420, 80, gold, 1500, -1},
        {"k1_options.png", "\"Kelpa options\"", 180, 30, 460, 62, gold, 300, -1},
        {"k1_options2.png", "\"Kelpa options\" with the mouse moving", 180, 30, 460, 62, gold, 300, -1},
        {"k1_screen4.png", "Kelpa's game screen after the options", 220, 15, 420, 80, gold, 1500, -1},
        {"k1_main.png", "the main menu after Kelpa", 10, 8, 60, 30, red, 300, -1},
        {"t1_screen17.png", "Terrow's game screen: its gold title", 220, 25, 420, 80, gold, 1500, -1},
        {"t1_field.png", "the field's stone track", 200, 100, 420, 280, stone, 8000, -1},
        {"t1_field.png", "the status line \"Get 1 ball to exit\"", 150, 375, 490, 400, white, 100, -1},
        {"t1_won.png", "\"Well done!\" over the field", 16, 16, 416, 88, gold, 300, -1},
        {"t1_back.png", "First Roll's \"*\" on the game screen", 250, 124, 262, 138, white, 10, -1},
        {"t1_editor.png", "the editor's new floor", 120, 80, 520, 380, stone, 40000, -1},
        {"t1_back2.png", "Terrow's game screen after the editor", 220, 25, 420, 80, gold, 1500, -1},
        {"t1_open.png", "the browser's \"Load Fenlow Field\"", 220, 50, 420, 68, white, 150, -1},
        {"t1_open.png", "the saved field in the browser's list", 104, 128, 400, 375, gold, 100, -1},
        {"t1_myfield.png", "the player's field to play", 120, 80, 520, 380, stone, 40000, -1},
        {"t1_myfield.png", "its status line", 150, 375, 490, 400, white, 100, -1},
        {"t1_help.png", "the help page's \"Help\" over the field", 250, 5, 390, 60, gold, 400, -1},
        {"t1_afterhelp.png", "the field again after the help", 120, 80, 520, 380, stone, 40000, -1},
        {"t1_afterhelp.png", "no help page left", 250, 5, 390, 60, gold, 0, 50},
        {"t1_screen3.png", "Terrow's game screen after the field", 220, 25, 420, 80, gold, 1500, -1},
        {"t1_options.png", "\"Terrow options\"", 180, 30, 460, 62, gold, 300, -1},
        {"t1_screen4.png", "Terrow's game screen after the options", 220, 25, 420, 80, gold, 1500, -1},
        {"t1_main.png", "the main menu after Terrow", 10, 8, 60, 30, red, 300, -1},
        {"k2_screen.png", "Kelpa's game screen the second time", 220, 15, 420, 80, gold, 1500, -1},
        {"k2_solved.png", "\"Solved again\"", 16, 16, 416, 88, gold, 300, -1},
        {"k2_screen2.png", "Kelpa's game screen from \"Solved again\"", 220, 15, 420, 80, gold, 1500, -1},
        {"k2_options.png", "\"Kelpa options\" the second time", 180, 30, 460, 62, gold, 300, -1},
        {"k2_options2.png", "\"Kelpa options\" with the mouse moving, the second time", 180, 30, 460, 62, gold, 300, -1},
        {"k2_screen3.png", "Kelpa's game screen after the options, the second time", 220, 15, 420, 80, gold, 1500, -1},
        {"k2_main.png", "the main menu after Kelpa again", 10, 8, 60, 30, red, 300, -1},
        {"t2_screen.png", "Terrow's game screen the second time", 220, 25, 420, 80, gold, 1500, -1},
        {"t2_screen.png", "First Roll's \"*\" kept", 250, 124, 262, 138, white, 10, -1},
        {"t2_solved.png", "\"Solved again\" for First Roll", 16, 16, 416, 88, gold, 300, -1},
        {"t2_screen2.png", "Terrow's game screen from \"Solved again\"", 220, 25, 420, 80, gold, 1500, -1},
        {"t2_main.png", "the main menu after Terrow again", 10, 8, 60, 30, red, 300, -1},
        {"end_question.png", "\"Are you sure to exit?\"", 230, 198, 410, 220, white, 300, -1},
    };
    std::map<std::string, Shot> shots;
    for (const Look &l : looks) {
        SCOPED_TRACE(std::string(l.shot) + ": " + l.what);
        if (!shots.count(l.shot) && !load(dir, l.shot, shots[l.shot])) {
            ADD_FAILURE() << "no 640 x 480 capture " << l.shot;
            continue;
        }
        const int n = count(shots[l.shot], l.x0, l.y0, l.x1, l.y1, l.colour);
        EXPECT_GE(n, l.least);
        if (l.most >= 0)
            EXPECT_LE(n, l.most);
    }

    // A popup of the game that ends leaves the game's picture as it was before it opened.
    Shot game;
    ASSERT_TRUE(load(dir, "k1_game.png", game));
    for (const char *after : {"k1_afterspeed.png", "k1_afterlevel.png", "k1_afterhelp.png"}) {
        Shot s;
        ASSERT_TRUE(load(dir, after, s)) << after;
        EXPECT_LT(changed(game, s, 0, 0, 640, 480), 50) << after;
    }
    // Terrow's clicks hit: the ball stands on the start cell, the block on the floor cell, the browser
    // comes over the editor.
    Shot track, placed, editor, block, browser;
    ASSERT_TRUE(load(dir, "t1_field.png", track));
    ASSERT_TRUE(load(dir, "t1_placed.png", placed));
    ASSERT_TRUE(load(dir, "t1_editor.png", editor));
    ASSERT_TRUE(load(dir, "t1_block.png", block));
    ASSERT_TRUE(load(dir, "t1_browser.png", browser));
    EXPECT_GT(changed(track, placed, pt.start[0] - 25, pt.start[1] - 24, pt.start[0] + 15, pt.start[1] + 11), 150);
    EXPECT_GT(changed(editor, block, pt.cell[0] - 30, pt.cell[1] - 45, pt.cell[0] + 20, pt.cell[1] + 5), 300);
    EXPECT_GT(changed(block, browser, 100, 100, 540, 420), 50000);
    // The results under the note and after it: all their buttons (the bar beneath "Well done!").
    Shot results;
    ASSERT_TRUE(load(dir, "k1_results.png", results));
    for (const char *shot : {"k1_saved.png", "k1_results2.png"}) {
        Shot s;
        ASSERT_TRUE(load(dir, shot, s)) << shot;
        EXPECT_LT(changed(results, s, 40, 410, 485, 458), 500) << shot;
    }
}

}  // namespace
