// The 22 kind-100 levels: every recipe is a sound board and its kept seed and keys win it, in process
// and through `kplevel play`; `kplevel check` refuses a damaged file.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kelpa_levels.h"

namespace fs = std::filesystem;

namespace {

// Checks that the recipe list holds 22 entries in three classes (nine, nine and four) and that the
// entries of each class come numbered 0, 1, 2 and so on, in list order.
TEST(Kind100Levels, ClassesAndNames)
{
    const auto &levels = datagen::kelpa_levels();
    ASSERT_EQ(levels.size(), 22u);
    int perClass[3] = {};
    for (const auto &r : levels) {
        ASSERT_GE(r.family, 0);
        ASSERT_LE(r.family, 2);
        // perClass[r.family]++ both gives the number the next entry of that class must carry and
        // counts the class, so a gap or repeat within a class fails here.
        EXPECT_EQ(r.number, perClass[r.family]++);
        int family = 0, number = 0;
        char name[64];
        // KpKind100Level takes one flat position, family * 9 + number (class 2, number 3 gives
        // 21), and its number comes back counted from 1, hence r.number + 1.
        KpKind100Level(r.family * 9 + r.number, family, number, name, sizeof name);
        EXPECT_EQ(family, r.family);
        EXPECT_EQ(number, r.number + 1);
    }
    EXPECT_EQ(perClass[0], 9);
    EXPECT_EQ(perClass[1], 9);
    EXPECT_EQ(perClass[2], 4);
}

TEST(Kind100Levels, EachIsWonWithItsSeedAndKeys)
{
    for (const auto &r : datagen::kelpa_levels()) {
        const std::string name = datagen::kelpa_level_name(r);
        KpLevelFile level;
        ASSERT_TRUE(datagen::kelpa_level_file(r, level)) << name;
        int exits = 0;
        for (int32_t c : level.board)
            exits += c == KP_CELL_EXIT;
        EXPECT_GE(exits, 1) << name;
        // Every recipe's board must leave its first cell empty.
        EXPECT_EQ(level.board[0], KP_CELL_EMPTY) << name;
        std::vector<KpKeyEvent> keys;
        std::string error;
        ASSERT_TRUE(KpParseKeys(r.keys, keys, error)) << name << ": " << error;
        // Played in process with the recipe's own seed and keys, the level must be won (verdict 1)
        // with every exit on its board reached.
        const KpPlayResult won = KpPlayLevel(level, r.seed, keys);
        EXPECT_EQ(won.verdict, 1) << name;
        EXPECT_EQ(won.exitsReached, exits) << name;
        // Every kept step press is one the game's window takes.
        EXPECT_EQ(won.refusedSteps, 0) << name;
        // Without the keys the same level is not won.
        EXPECT_NE(KpPlayLevel(level, r.seed, {}, 7, 20000).verdict, 1) << name;
        // The same game twice ends with the cubes in the same places.
        EXPECT_EQ(KpPlayLevel(level, r.seed, keys).hash, won.hash) << name;
    }
}

TEST(Kind100Levels, KplevelPlaysAndChecks)
{
    const fs::path dir = fs::temp_directory_path() / ("kp_levels_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Entry 9 is the first level of class 1, since class 0 fills entries 0 to 8.
    const auto &r = datagen::kelpa_levels()[9];
    KpLevelFile level;
    ASSERT_TRUE(datagen::kelpa_level_file(r, level));
    uint8_t bytes[kKpLevelBytes];
    KpEncodeLevel(level, bytes);
    {
        std::ofstream((dir / "one.KPP").string(), std::ios::binary).write(reinterpret_cast<char *>(bytes), sizeof bytes);
        // Only the first 600 of the kKpLevelBytes bytes go into this file.
        std::ofstream((dir / "short.KPP").string(), std::ios::binary).write(reinterpret_cast<char *>(bytes), 600);
        // Changed after the first two files are written, so only streak.KPP carries it.
        bytes[4] = 7;  // streak count 7
        std::ofstream((dir / "streak.KPP").string(), std::ios::binary).write(reinterpret_cast<char *>(bytes), sizeof bytes);
    }
    const std::string tool = std::string(VOK_BIN_DIR) + "/kplevel";
    const std::string play = "cd '" + dir.string() + "' && '" + tool + "' play one.KPP --seed " +
                             std::to_string(r.seed) + " --keys '" + r.keys + "' > play.txt 2>&1";
    EXPECT_EQ(system(play.c_str()), 0);
    std::ifstream out((dir / "play.txt").string());
    std::string word;
    // Only the first whitespace-separated word of the tool's output is read as its verdict.
    out >> word;
    EXPECT_EQ(word, "won");
    // Each damaged file must make check exit non-zero and print the damaged-file message.
    for (const char *bad : {"short.KPP", "streak.KPP"}) {
        const std::string check = "cd '" + dir.string() + "' && '" + tool + "' check " + bad + " > check.txt 2>&1";
        EXPECT_NE(system(check.c_str()), 0) << bad;
        std::ifstream c((dir / "check.txt").string());
        std::string text((std::istreambuf_iterator<char>(c)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Damaged Kelpa file !"), std::string::npos) << bad << ": " << text;
    }
    // An ASSERT failing above returns before this line and leaves the folder behind.
    fs::remove_all(dir);
}

}  // namespace
