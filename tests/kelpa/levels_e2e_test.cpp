// Every shipped free-play level won through the main program's window: the menu, the name, Kelpa's
// game screen, the level's class and number, the start button, and the level's kept keys pressed at
// their frames. The set-up's seed is pinned to the level's own (VOK_KELPA_SEED) and the speed to the
// one the keys were found at, so each run plays the game the keys were kept for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../common/capture.h"
#include "../common/kelpa_log.h"
#include "../common/kept.h"
#include "kelpa_levels.h"

namespace {

namespace fs = std::filesystem;

// The way to a level on the game screen (client places), the same clicks for every level so that
// every run starts its level at the same time.
std::string prefix(int family, int number)
{
    std::ostringstream s;
    s << "0 answer no\n600 move 250 400\n800 click 250 400\n";
    // The name: whatever the last player left is cleared first.
    for (int i = 0; i < 30; i++)
        s << 1900 + 5 * i << " key BACK\n";
    s << "2100 char Tester\n2200 key RETURN\n";
    s << "3600 click 125 128\n";                                        // Free play
    s << "4200 move " << 305 + 124 * family << " 137\n";               // the class (a click would start its first)
    s << "4600 click " << 305 + 124 * (number % 3) << " " << 222 + 84 * (number / 3) << "\n";  // the number
    s << "6500 capture board.png\n7000 click 20 460\n";                    // start
    return s.str();
}

struct Played {
    std::string log, out;
    int status = -1;
};

Played playThrough(const fs::path &dir, const std::string &script, int seconds, uint32_t seed)
{
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(dir / "level.script") << std::regex_replace(script, std::regex(" capture "), " capture " + dir.string() + "/");
    const fs::path bin = fs::path(MAVREL_PATH).parent_path();
    // Each run has a copy guard (atom), a runtime folder and a settings folder of its own, so that
    // runs side by side are separate programs.
    const std::string command = "cd '" + bin.string() + "' && VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 VOK_KELPA_SEED=" +
                                std::to_string(seed) + " VOK_ATOM_DIR='" + (dir / "run").string() +
                                "' XDG_RUNTIME_DIR='" + (dir / "run").string() + "' timeout -k 5 " +
                                std::to_string(seconds) + " env VOK_INPUT_SCRIPT='" + (dir / "level.script").string() +
                                "' VOK_LOG='" + (dir / "log.txt").string() + "' ./mavrel -q > '" +
                                (dir / "out.txt").string() + "' 2>&1";
    Played r;
    r.status = system(command.c_str());
    r.log = capture::slurp(dir / "log.txt");
    r.out = capture::slurp(dir / "out.txt");
    return r;
}

// A pause of the game's frames: from `at` on, the script's times move on by `by`.
struct Shift {
    long at, by, until;
};

// The frame keys of a recipe ("120l 124L 300s") as script lines, frame f at `zero` + 25 f, moved by
// the pauses met so far.
std::string keyLines(const char *keys, long zero, const std::vector<Shift> &shifts)
{
    std::ostringstream s;
    for (const char *p = keys; *p != '\0';) {
        char *end = nullptr;
        const long frame = strtol(p, &end, 10);
        if (end == p)
            break;
        const char *command = *end == 'l'   ? "keydown LEFT"
                              : *end == 'L' ? "keyup LEFT"
                              : *end == 'r' ? "keydown RIGHT"
                              : *end == 'R' ? "keyup RIGHT"
                                            : "key SPACE";
        long t = zero + 25 * frame;
        // A key due while the animation plays would stretch it: it comes as the animation ends.
        for (const Shift &m : shifts)
            if (t > m.at)
                t = std::max(t + m.by, m.until);
        s << t << " " << command << "\n";
        p = end + 1;
        while (*p == ' ')
            p++;
    }
    return s.str();
}

// The path animations of a run (an exit of several reached): each holds the frames back while it
// plays, so the keys after it come that much later. The next frame follows at once.
std::vector<Shift> pauses(const std::string &log)
{
    static const std::regex over("\\[([0-9]+)\\] kelpa win animation over"), ended("\\[([0-9]+)\\] kelpa win animation ended");
    std::vector<long> begins, ends;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), over); it != std::sregex_iterator(); ++it)
        begins.push_back(std::stol((*it)[1]));
    for (auto it = std::sregex_iterator(log.begin(), log.end(), ended); it != std::sregex_iterator(); ++it)
        ends.push_back(std::stol((*it)[1]));
    std::vector<Shift> out;
    for (size_t i = 0; i < begins.size() && i < ends.size(); i++)
        out.push_back({begins[i], ends[i] - begins[i] - 24, ends[i]});
    return out;
}

long lastFrame(const char *keys)
{
    long last = 0;
    for (const char *p = keys; *p != '\0';) {
        char *end = nullptr;
        const long frame = strtol(p, &end, 10);
        if (end == p)
            break;
        last = frame;
        p = end + 1;
        while (*p == ' ')
            p++;
    }
    return last;
}

TEST(KelpaLevelsE2e, EveryShippedLevelIsWonWithItsKeptKeysThroughTheWindow)
{
    const fs::path bin = fs::path(MAVREL_PATH).parent_path();
    const fs::path root = fs::temp_directory_path() / ("kelpa_levels_e2e_" + std::to_string(getpid()));
    fs::remove_all(root);
    // The keys were kept at speed 7: the player's list carries the speed the run starts at.
    const capture::Kept players(bin / "players.lst");
    {
        std::string pinned = players.bytes;
        if (pinned.empty() || pinned[0] < '0' || pinned[0] > '8')
            pinned = "7<Tester          >\n";
        pinned[0] = '7';
        std::ofstream(players.path, std::ios::binary) << pinned;
    }
    const auto &levels = datagen::kelpa_levels();
    ASSERT_EQ(levels.size(), 22u);
    // A kind-100 level keeps its first replay; the runs' own go afterwards.
    std::vector<std::unique_ptr<capture::Kept>> replays;
    for (const auto &r : levels)
        replays.push_back(std::make_unique<capture::Kept>(bin / "kp" /
                                                          ("kp_Tester_" + std::to_string(r.family) + "_" +
                                                           std::to_string(r.number) + ".rep")));

    // Where the level's frame 0 falls: the same for every level, found once. The start click's
    // animation ends with the level's start; its first frame follows on the 25 ms grid.
    const Played probe = playThrough(root / "probe", prefix(0, 0) + "9000 close\n9500 close\n", 60, levels[0].seed);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(probe.log, m, std::regex("\\[([0-9]+)\\] kelpa level start speed 7")))
        << probe.out << "\n" << probe.log.substr(probe.log.size() > 3000 ? probe.log.size() - 3000 : 0);
    const long started = std::stol(m[1]);
    const long zero = started - 40;

    // The levels, four at a time. A level with several exits is played again with its keys moved
    // past each path animation its last run met, until it is won or meets no new one.
    struct Outcome {
        std::string name;
        Played run;
    };
    std::vector<std::future<Outcome>> pending;
    std::vector<Outcome> done;
    for (size_t i = 0; i < levels.size(); i++) {
        const auto &r = levels[i];
        const fs::path dir = root / ("level" + std::to_string(i));
        pending.push_back(std::async(std::launch::async, [&r, dir, zero]() {
            std::vector<Shift> shifts;
            Played run;
            for (int pass = 0; pass < 6; pass++) {
                long end = zero + 25 * (lastFrame(r.keys) + 400) + 12000;
                for (const Shift &m : shifts)
                    end += m.by;
                const std::string script = prefix(r.family, r.number) + keyLines(r.keys, zero, shifts) +
                                           std::to_string(end) + " close\n" + std::to_string(end + 500) + " close\n";
                run = playThrough(dir, script, 240, r.seed);
                const std::vector<kelpalog::LevelEnd> ends = kelpalog::level_ends(run.log);
                if (ends.empty() || ends[0].won)
                    break;
                // Each animation's pause as this run met it (keys near its end move it a little),
                // and the next one not met before.
                const std::vector<Shift> met = pauses(run.log);
                bool moved = met.size() > shifts.size();
                for (size_t k = 0; k < shifts.size() && k < met.size(); k++)
                    if (met[k].by != shifts[k].by || met[k].at != shifts[k].at)
                        moved = true, shifts[k] = met[k];
                if (!moved)
                    break;
                if (met.size() > shifts.size())
                    shifts.push_back(met[shifts.size()]);
            }
            return Outcome{datagen::kelpa_level_name(r), run};
        }));
        if (pending.size() == 4 || i + 1 == levels.size()) {
            for (auto &f : pending)
                done.push_back(f.get());
            pending.clear();
        }
    }
    for (const Outcome &o : done) {
        SCOPED_TRACE(o.name);
        EXPECT_NE(o.run.log.find("kelpa level start speed 7"), std::string::npos) << o.run.out;
        const std::vector<kelpalog::LevelEnd> ends = kelpalog::level_ends(o.run.log);
        ASSERT_FALSE(ends.empty()) << o.run.log.substr(o.run.log.size() > 3000 ? o.run.log.size() - 3000 : 0);
        EXPECT_TRUE(ends[0].won) << "the level's kept keys did not win it through the window";
        EXPECT_GE(ends[0].exits, 1);
    }
    if (!HasFailure())
        fs::remove_all(root);
}

}  // namespace
