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
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "../common/capture.h"
#include "../common/kelpa_log.h"
#include "../common/kept.h"
#include "../common/music.h"
#include "../common/terrow_points.h"

namespace {

namespace fs = std::filesystem;

using capture::count;
using capture::changed;
using capture::Kept;
using capture::Shot;
using capture::slurp;

// The player of the tour. Kelpa keeps its kind-100 replays as "kp_<player>_<family>_<level>.rep".
const char kPlayer[] = "Tour";
const char kReplay[] = "kp_Tour_0_0.rep";

bool load(const fs::path &dir, const std::string &name, Shot &s)
{
    return capture::load(dir / name, s) && s.w == 640 && s.h == 480;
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

// The clock's and the free-play title's light blue.
bool sky(const uint8_t *p)
{
    return p[2] > 190 && p[1] > 140 && p[0] < 170 && p[2] - p[0] > 60;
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
    // A failed tour, or one run with TOUR_KEEP set, keeps its folder: the captures, the log and the
    // program's output.
    struct Folder {
        fs::path dir;
        ~Folder()
        {
            std::error_code ec;
            if (::testing::Test::HasFailure() || getenv("TOUR_KEEP"))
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
    std::string earlier = capture::script_into(EARLIER_SCRIPT, dir / "earlier");
    ASSERT_FALSE(earlier.empty());
    earlier = std::regex_replace(earlier, std::regex("char NAME"), std::string("char ") + kPlayer);
    std::ofstream(dir / "earlier" / "earlier.script") << earlier;

    // The program folder as the player's earlier session finds it: no replays, no solved levels or
    // fields, no saved positions, no best times. The replays the runs keep go with them.
    const fs::path kp = bin / "kp";
    const std::vector<fs::path> made = {kp / kReplay, kp / (std::string("proba_") + kPlayer + ".re"),
                                        kp / (std::string("worm_") + kPlayer + ".re"),
                                        bin / (std::string(kPlayer) + "_fws.dat"), bin / "Fields" / (field + ".trl")};
    std::set<fs::path> replaysBefore;
    fs::create_directories(kp);
    for (const auto &e : fs::directory_iterator(kp))
        replaysBefore.insert(e.path());
    auto clean = [&] {
        std::error_code ec;
        for (const fs::path &p : made)
            fs::remove(p, ec);
        for (const auto &e : fs::directory_iterator(kp, ec))
            if (e.path().extension() == ".rep" && !replaysBefore.count(e.path()))
                fs::remove(e.path(), ec);
        // The game writes the name with one capital, as "Tour" already is.
        for (const auto &e : fs::directory_iterator(bin / "save" / "fenlw", ec))
            if (e.path().filename().string().find(std::string("P^") + kPlayer + "L^") != std::string::npos)
                fs::remove(e.path(), ec);
    };
    clean();
    Kept players(bin / "players.lst"), scores(bin / "kps.dat");
    fs::remove(scores.path);
    struct Clean {
        std::function<void()> f;
        ~Clean() { f(); }
    } cleanAfter{clean};

    // One run of the main program at a speed pinned in the players' list. It is one copy a desktop: its
    // window and atom live under a runtime folder of this run's own. A run that goes astray ends at the
    // time-out with its log.
    struct Run {
        int status = -1;
        std::string log, out, boxes, tail;
    };
    auto run = [&](const fs::path &at, const fs::path &file, char speed) {
        // The list also keeps what the player solved: only the speed changes.
        std::string pinned = slurp(players.path);
        if (pinned.empty() || pinned[0] < '0' || pinned[0] > '8')
            pinned = std::string("2<") + kPlayer + "            >\n";
        pinned[0] = speed;
        std::ofstream(players.path, std::ios::binary | std::ios::trunc) << pinned;
        const std::string command = "cd '" + bin.string() + "' && XDG_RUNTIME_DIR='" + (dir / "run").string() +
                                    "' VOK_ATOM_DIR='" + (dir / "run").string() +
                                    "' VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 timeout -k 5 300 env VOK_INPUT_SCRIPT='" +
                                    file.string() + "' VOK_LOG='" + (at / "log.txt").string() +
                                    "' VOK_MSGBOX_LOG='" + (at / "boxes.txt").string() + "' ./mavrel -q > '" +
                                    (at / "out.txt").string() + "' 2>&1";
        Run r;
        r.status = system(command.c_str());
        r.log = slurp(at / "log.txt"), r.out = slurp(at / "out.txt"), r.boxes = slurp(at / "boxes.txt");
        r.tail = r.log.substr(r.log.size() > 4000 ? r.log.size() - 4000 : 0);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.out << "\n" << r.tail;
        for (const char *report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"})
            EXPECT_EQ(r.out.find(report), std::string::npos) << r.out;
        EXPECT_EQ(r.log.find("FAILED"), std::string::npos) << r.tail;
        EXPECT_NE(r.log.find("window destroy"), std::string::npos) << r.tail;
        // No message box on the way but the start's question: no replay that cannot be opened, no error.
        EXPECT_EQ(r.boxes.find("ERROR"), std::string::npos) << r.boxes;
        EXPECT_EQ(r.boxes.find("Error"), std::string::npos) << r.boxes;
        EXPECT_EQ(r.log.find("kelpa message"), std::string::npos) << r.tail;
        return r;
    };

    // The earlier session: Challenge 1 won at speed 8 (the keys win at that speed); its best time
    // names a replay of its own.
    std::string wonDigest;
    long wonTime = -1;
    {
        SCOPED_TRACE("the earlier session");
        const Run before = run(dir / "earlier", dir / "earlier" / "earlier.script", '8');
        const std::vector<kelpalog::LevelEnd> ends = kelpalog::level_ends(before.log);
        ASSERT_EQ(ends.size(), 1u) << before.tail;
        EXPECT_TRUE(ends[0].won && !ends[0].replay);
        wonDigest = ends[0].digest, wonTime = ends[0].time;
        const std::string table = slurp(scores.path);
        ASSERT_GE(table.size(), 56u);
        EXPECT_STREQ(table.c_str(), kPlayer);
        const std::string title = table.substr(40, 16).c_str();
        EXPECT_TRUE(std::regex_match(title, std::regex("kp_[A-Z]+\\.rep"))) << title;
        EXPECT_TRUE(fs::exists(kp / title)) << title;
    }

    // The tour at speed 2, the speed Standard 1's keys win at. Its game ends won; "Best of challenge 1"
    // plays the earlier session's game to the same end.
    const Run tour = run(dir, dir / "tour.script", '2');
    const std::string &log = tour.log, &tail = tour.tail;
    const std::vector<kelpalog::LevelEnd> ends = kelpalog::level_ends(log);
    ASSERT_EQ(ends.size(), 2u) << tail;
    EXPECT_TRUE(ends[0].won && !ends[0].replay);
    EXPECT_TRUE(ends[1].won && ends[1].replay);
    EXPECT_EQ(ends[1].digest, wonDigest) << "the replay's end differs from the game's";
    EXPECT_EQ(ends[1].time, wonTime);

    // Each game's own CD track is heard while it runs: Kelpa's disc track 2, Terrow's 7.
    const std::vector<music::Channel> tracks = music::disc_tracks(bin);
    for (const auto &[file, track] : {std::pair<const char *, int>{"kelpa.wav", 2}, {"terrow.wav", 7}}) {
        const music::Heard h = music::identify(music::left_of(dir / file), tracks);
        EXPECT_EQ(h.track, track) << file << " match " << h.match;
        EXPECT_GT(h.gain, 0.05) << file;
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
        {"earlier/e_level.png", "a challenge's \"Choose a level group\"", 175, 93, 465, 118, gold, 300, -1},
        {"earlier/e_won.png", "the won challenge's path lit yellow", 60, 60, 580, 420, yellow, 300, -1},
        {"earlier/e_results.png", "the player's best time on the first row", 30, 165, 320, 192, white, 100, -1},
        {"earlier/e_main.png", "the main menu after the earlier session", 10, 8, 60, 30, red, 300, -1},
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
        {"k1_best.png", "the best replay's \"REPLAY\"", 365, 20, 455, 50, white, 40, -1},
        {"k1_best.png", "the best replay's \"PLAYER: Tour\"", 20, 60, 140, 85, white, 40, -1},
        {"k1_best.png", "the best replay's board", 120, 120, 520, 400, slate, 20000, -1},
        {"k1_bestend.png", "\"End of the replay\"", 16, 16, 416, 88, gold, 300, -1},
        {"k1_screen2.png", "Kelpa's game screen from the replay's end", 220, 15, 420, 80, gold, 1500, -1},
        {"k1_game.png", "\"Standard 2\" under the board", 230, 440, 410, 475, sky, 400, -1},
        {"k1_game.png", "the title's left end, where a clock has none", 255, 450, 285, 472, sky, 30, -1},
        {"k1_speed.png", "\"Choose the speed\"", 190, 110, 450, 136, gold, 300, -1},
        {"k1_help.png", "the help page's \"Help\"", 250, 5, 390, 60, gold, 400, -1},
        {"k1_help.png", "the help's first line, where the game screen has none", 200, 95, 600, 112, white, 300, -1},
        {"k1_screen3.png", "Kelpa's game screen from the game's MENU", 220, 15, 420, 80, gold, 1500, -1},
        {"k1_options.png", "\"Kelpa options\"", 180, 30, 460, 62, gold, 300, -1},
        {"k1_options2.png", "\"Kelpa options\" with the mouse moving", 180, 30, 460, 62, gold, 300, -1},
        {"k1_screen4.png", "Kelpa's game screen after the options", 220, 15, 420, 80, gold, 1500, -1},
        {"k1_main.png", "the main menu after Kelpa", 10, 8, 60, 30, red, 300, -1},
        {"t1_screen17.png", "Terrow's game screen: its gold title", 220, 25, 420, 80, gold, 1500, -1},
        {"t1_field.png", "the field's stone track", 200, 100, 420, 280, stone, 8000, -1},
        {"t1_field.png", "the status line \"Get 1 ball to exit\"", 150, 375, 490, 400, white, 100, -1},
        {"t1_won.png", "\"Well done!\" over the field", 16, 16, 416, 88, gold, 300, -1},
        {"t1_back.png", "First Roll's \"*\" on the game screen", 250, 124, 262, 138, gold, 10, -1},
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
        {"t2_screen.png", "First Roll's \"*\" kept", 250, 124, 262, 138, gold, 10, -1},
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
        if (l.most >= 0) {
            EXPECT_LE(n, l.most);
        }
    }

    // A popup of the game that ends leaves the game's picture as it was before it opened.
    Shot game;
    ASSERT_TRUE(load(dir, "k1_game.png", game));
    for (const char *after : {"k1_afterspeed.png", "k1_afterhelp.png"}) {
        Shot s;
        ASSERT_TRUE(load(dir, after, s)) << after;
        EXPECT_LT(changed(game, s, 0, 0, 640, 480), 50) << after;
    }
    Shot challenge, afterLevel;
    ASSERT_TRUE(load(dir / "earlier", "e_game.png", challenge));
    ASSERT_TRUE(load(dir / "earlier", "e_board.png", afterLevel));
    EXPECT_LT(changed(challenge, afterLevel, 0, 0, 640, 480), 50) << "the challenge after its level groups";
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
