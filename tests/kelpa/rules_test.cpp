// The worm rules on small boards (memory cubes, a seeded host): blocks and their grace, matches and
// removals, turns and double speed, exits, jams, the path, the colours of the next worm, and the
// frame record that drives them.
#include <gtest/gtest.h>
#include <string.h>

#include "rules_support.h"

namespace {

const char *const kOpen[11] = {
    "...........", "...........", "...........", "...........", "...........", "...........",
    "...........", "...........", "...........", "...........", "..........E",
};

// Fixture that starts a level ready to drive: it colours nothing itself, so each test that checks
// matches paints the worm with colourWorm after construction, and every frame() call advances one
// driven frame.
struct Game : RulesFixture {
    KpDriveState d;
    // speed, newSpeed and speedIndex start equal, so no speed change is waiting at the first cell;
    // board() fills the cells before KpLevelSetup, levelRunning is set after it, and KpArmTurn
    // runs last.
    explicit Game(const char *const lines[11] = kOpen, int speed = 7)
    {
        r.gameKind = 100;
        r.speed = r.newSpeed = r.speedIndex = speed;
        board(lines);
        KpLevelSetup(r);
        r.levelRunning = 1;
        KpArmTurn(r);
    }
    // A null input makes this a live frame that the host records into host.frames; the replay
    // tests pass each recorded frame's bytes instead.
    int frame() { return KpDriveFrame(r, d, nullptr); }
    // Frames until the predicate holds (false when it never does within `limit`).
    template <class P> bool until(P p, int limit = 2000)
    {
        for (int i = 0; i < limit; i++) {
            if (p())
                return true;
            frame();
        }
        return p();
    }
    // headIndex is not fixed at 0: removing the lead cubes moves it (to 2 when slots 0 and 1 go,
    // as Removal shows).
    KpSlot &head() { return r.worm[r.headIndex]; }
    int cellX(const KpSlot &s) { return KpCellOf(s.x); }
    int cellZ(const KpSlot &s) { return KpCellOf(s.z); }
    // Colours worm slots in order from index 0, which is the head while headIndex is still 0; the
    // list must not be longer than the worm's five slots.
    void colourWorm(std::initializer_list<int> colours)
    {
        int i = 0;
        for (int c : colours)
            cubes.setColour(r.worm[i++].cube, c);
    }
    // Returns the id of the loose cube whose rounded position is on (x, z), or 0 when none is; a
    // slot with cube 0 is empty and skipped.
    int looseAt(int x, int z)
    {
        for (const KpSlot &s : r.looseCubes)
            if (s.cube != 0 && cellX(s) == x && cellZ(s) == z)
                return s.cube;
        return 0;
    }
};

// Each board string is one x line and its characters are z, so (x, z) picks lines[x][z]; these
// checks pin the rounding that every cell test below relies on.
TEST(Cells, RoundingKeepsDriftedPositionsOnTheirCell)
{
    EXPECT_EQ(KpCellOf(-0.5f + 0.2f), 2);
    EXPECT_EQ(KpCellOf(-0.30000034f), 2);
    EXPECT_EQ(KpCellOf(-0.6f), -1);
    EXPECT_EQ(KpCellValue(0.5f), 100);
    // Every speed, normal and double: a worm stepping cell by cell stays on whole cells.
    for (int s = 0; s < 9; s++)
        for (int mode = 1; mode <= 2; mode++) {
            float x = -0.6f;
            // Double speed halves the step count with integer division and doubles the increment,
            // so each cell is still crossed by one count of increments; x starts on cell -1 and
            // must land on each cell from -1 to 10 in turn.
            const int n = kKpStepCounts[1][s] / mode;
            const float inc = mode == 2 ? 2 * kKpStepIncrement[1][s] : kKpStepIncrement[1][s];
            for (int cell = -1; cell <= 10; cell++) {
                ASSERT_EQ(KpCellOf(x), cell) << s << " " << mode;
                for (int i = 0; i < n; i++)
                    x += inc;
            }
        }
}

// A '#' at (7, 0) stops the head, which runs along +x on z = 0, at x = 6: the grace lasts 15
// frames at speed 7, each returning KP_FRAME_WAITED, and the frame after it settles the worm.
TEST(Blocks, ByCubeThenGraceThenSettle)
{
    const char *const b[11] = {"...........", "...........", "...........", "...........", "...........",
                               "...........", "...........", "#..........", "...........", "...........",
                               "..........E"};
    Game g(b);
    ASSERT_TRUE(g.until([&] { return g.r.stepCountdown > 0; }));
    EXPECT_EQ(g.cellX(g.head()), 6);
    EXPECT_EQ(g.host.sounds.back(), 3);
    EXPECT_EQ(g.r.stepCountdown, 15);
    const int firstCube = g.head().cube;
    int waited = 0;
    while (g.r.stepCountdown > 0) {
        EXPECT_EQ(g.frame(), KP_FRAME_WAITED);
        waited++;
    }
    EXPECT_EQ(waited, 15);
    EXPECT_EQ(g.r.rowsDone, 1);
    g.frame();  // the grace is over: the worm settles
    EXPECT_EQ(g.r.rowsDone, 2);
    // Settling leaves the head's cube loose on the cell where it stopped and raises rowsDone from
    // 1 to 2 for the next worm.
    EXPECT_EQ(g.looseAt(6, 0), firstCube);
    EXPECT_EQ(g.r.levelLost, 0);
    // The next worm waits along z and turns +z.
    EXPECT_EQ(g.head().direction, KP_DIR_PZ);
    EXPECT_FLOAT_EQ(g.head().x, -0.5f);
    EXPECT_FLOAT_EQ(g.head().z, -0.6f);
    EXPECT_EQ(g.head().pendingTurn, KP_DIR_PZ);
    // The second worm runs along z and stays on x cell 0.
    EXPECT_TRUE(g.until([&] { return g.cellZ(g.head()) == 3; }));
    EXPECT_EQ(g.cellX(g.head()), 0);
}

// With no block on z = 0, only the board's far side at x = 10 stops the head, and the same grace
// starts there.
TEST(Blocks, ByTheEdge)
{
    Game g;
    ASSERT_TRUE(g.until([&] { return g.r.stepCountdown > 0; }));
    EXPECT_EQ(g.cellX(g.head()), 10);
    EXPECT_EQ(g.host.sounds.back(), 3);
}

// A '#' at (2, 0) stops the head while the five-cube worm still reaches back to the entry, which
// loses the level at once instead of starting a settle.
TEST(Blocks, JamWhenTheTailHasNotLeftTheEntry)
{
    const char *const b[11] = {"...........", "...........", "#..........", "...........", "...........",
                               "...........", "...........", "...........", "...........", "...........",
                               "..........E"};
    Game g(b);
    ASSERT_TRUE(g.until([&] { return g.r.levelLost != 0; }));
    EXPECT_EQ(g.r.runOver, 1);
    EXPECT_EQ(g.r.levelRunning, 0);
}

// Key 0 held for one frame of the grace turns the head toward +z past the '#' at (3, 0); the
// countdown drops to 0 and rowsDone stays 1, so the worm moved on instead of settling.
TEST(Blocks, TurnToTheFreeSideDuringTheGrace)
{
    const char *const b[11] = {"...........", "...........", "...........", "#..........", "...........",
                               "...........", "...........", "...........", "...........", "...........",
                               "..........E"};
    Game g(b);
    ASSERT_TRUE(g.until([&] { return g.r.stepCountdown > 0; }));
    EXPECT_EQ(g.cellX(g.head()), 2);
    KpKeyDown(g.r, 0);
    g.frame();
    KpKeyUp(g.r, 0);
    EXPECT_EQ(g.r.stepCountdown, 0);
    EXPECT_TRUE(g.until([&] { return g.cellZ(g.head()) == 3; }, 200));
    EXPECT_EQ(g.cellX(g.head()), 2);
    EXPECT_EQ(g.r.rowsDone, 1);
}

struct MatchCase {
    const char *what;
    const char *rows[3];  // x = 6..8 of columns z = 0..2 (the head stops at (6, 0) facing (7, 0))
    int headColour, count;
};

// Each case gets its own board with only the exit at (10, 10) added, runs until the head rests at
// x = 6 on sub-step 0, rebuilds the grid and counts; finishing is expected set only for counts of
// two or more.
TEST(Matches, Table)
{
    const MatchCase cases[] = {
        {"straight", {"...", "r..", "r.."}, KP_RED, 2},
        {"L", {"...", "rr.", "..."}, KP_RED, 2},
        {"one", {"...", "r..", "b.."}, KP_RED, 1},
        {"side of the head", {".rr", "b..", "..."}, KP_RED, 2},
        {"fixed never", {"...", "#..", "#.."}, KP_FIXED, 0},
        {"other colour", {"...", "rr.", "..."}, KP_BLUE, 0},
    };
    for (const MatchCase &c : cases) {
        // 12 bytes hold the 11 cells and snprintf's terminator.
        char lines[11][12];
        for (int x = 0; x < 11; x++)
            snprintf(lines[x], 12, "%s", x == 10 ? "..........E" : "...........");
        for (int k = 0; k < 3; k++)
            memcpy(lines[6 + k], c.rows[k], 3);
        const char *b[11];
        for (int x = 0; x < 11; x++)
            b[x] = lines[x];
        Game g(b);
        g.colourWorm({c.headColour, KP_GREEN, KP_YELLOW, KP_WHITE, KP_ORANGE});
        ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 6 && g.r.subStep == 0; }, 400)) << c.what;
        KpBuildBoardGrid(g.r);
        EXPECT_EQ(KpMatchCount(g.r, g.r.headIndex), c.count) << c.what;
        EXPECT_EQ(g.r.finishing, c.count >= 2 ? 1 : 0) << c.what;
    }
}

// Red cubes at (7, 0) and (8, 0) meet the red head: matchCount 3 counts the head with both, and
// the blink runs 8 frames from a countdown of 7 before slot 1 becomes the head.
TEST(Matches, HeadMatchBlinksAndTheNextCubeLeads)
{
    const char *const b[11] = {"...........", "...........", "...........", "...........", "...........",
                               "...........", "...........", "r..........", "r..........", "...........",
                               "..........E"};
    Game g(b);
    g.colourWorm({KP_RED, KP_GREEN, KP_YELLOW, KP_WHITE, KP_ORANGE});
    const int second = g.r.worm[1].cube;
    ASSERT_TRUE(g.until([&] { return g.r.finishing != 0; }));
    EXPECT_EQ(g.r.matchCount, 3);
    EXPECT_EQ(g.r.finishCountdown, 7);
    int blinks = 0;
    while (g.r.finishing) {
        g.frame();
        blinks++;
    }
    EXPECT_EQ(blinks, 8);
    EXPECT_EQ(std::count(g.host.sounds.begin(), g.host.sounds.end(), 4), 1);
    EXPECT_EQ(g.r.headIndex, 1);
    EXPECT_EQ(g.head().cube, second);
    EXPECT_EQ(g.looseAt(7, 0), 0);
    EXPECT_EQ(g.looseAt(8, 0), 0);
    // The queue holds the removed cubes again, out of sight.
    int parked = 0;
    for (const KpSlot &q : g.r.queue)
        parked += q.cube != 0 && q.x == 5.0f;
    EXPECT_GE(parked, 3);
    // The shortened worm keeps going to the far side.
    EXPECT_TRUE(g.until([&] { return g.cellX(g.head()) == 10; }, 400));
}

// At speed 8 the same meeting first arms a grace of 2 frames; only on the frame after the
// countdown reaches 0 does the match of 3 start finishing.
TEST(Matches, SpeedEightArmsATwoFrameGrace)
{
    const char *const b[11] = {"...........", "...........", "...........", "...........", "...........",
                               "...........", "...........", "r..........", "r..........", "...........",
                               "..........E"};
    Game g(b, 8);
    g.colourWorm({KP_RED, KP_GREEN, KP_YELLOW, KP_WHITE, KP_ORANGE});
    ASSERT_TRUE(g.until([&] { return g.r.stepCountdown > 0 || g.r.finishing; }));
    EXPECT_EQ(g.r.finishing, 0);
    EXPECT_EQ(g.r.stepCountdown, 2);
    g.frame();
    g.frame();
    EXPECT_EQ(g.r.stepCountdown, 0);
    g.frame();
    EXPECT_EQ(g.r.finishing, 1);
    EXPECT_EQ(g.r.matchCount, 3);
}

// The head is red and slot 1 blue beside blue cubes at (7, 0) and (8, 0); one step during the
// grace rotates blue onto the head and the match of 3 forms in that same frame.
TEST(Matches, StepWhileBlockedRotatesAndMatchesAtOnce)
{
    const char *const b[11] = {"...........", "...........", "...........", "...........", "...........",
                               "...........", "...........", "b..........", "b..........", "...........",
                               "..........E"};
    Game g(b);
    g.colourWorm({KP_RED, KP_BLUE, KP_YELLOW, KP_WHITE, KP_ORANGE});
    ASSERT_TRUE(g.until([&] { return g.r.stepCountdown > 0; }));
    EXPECT_EQ(g.r.finishing, 0);
    KpStepKey(g.r);
    g.frame();
    EXPECT_EQ(g.cubes.colour(g.head().cube), KP_BLUE);
    EXPECT_EQ(g.r.finishing, 1);
    EXPECT_EQ(g.r.matchCount, 3);
}

// The head stops at (6, 0) with yellow slot 2 at (4, 0) beside the yellow cubes at (4, 1) and (4,
// 2); no match is found during the grace, one is found within 20 frames after it.
TEST(Matches, MiddleMatchAfterTheGraceFinishesTheWorm)
{
    const char *const b[11] = {"...........", "...........", "...........", "...........", ".yy........",
                               "...........", "...........", "#..........", "...........", "...........",
                               "..........E"};
    Game g(b);
    g.colourWorm({KP_RED, KP_GREEN, KP_YELLOW, KP_WHITE, KP_ORANGE});
    ASSERT_TRUE(g.until([&] { return g.r.stepCountdown > 0; }));
    EXPECT_EQ(g.r.finishing, 0);
    ASSERT_TRUE(g.until([&] { return g.r.finishing != 0; }, 20));
    EXPECT_EQ(g.r.matchCount, 3);  // segment 2 at (4, 0) with (4, 1) and (4, 2)
    EXPECT_EQ(g.host.sounds.back(), 3);
    // A match behind the head does not move the lead: headIndex stays 0, the worm settles with its
    // head loose at (6, 0) and the next worm follows.
    ASSERT_TRUE(g.until([&] { return g.r.finishing == 0; }, 20));
    EXPECT_EQ(g.r.rowsDone, 2);
    EXPECT_EQ(g.r.headIndex, 0);
    EXPECT_NE(g.looseAt(6, 0), 0);
}

// The match is set by hand with countdown 0, so a single KpFinishUpdate completes it: removing
// slots 0 and 1 leaves slot 2 leading with headShift 1.
TEST(Removal, HeadAndNextRemovedLeavesTheThirdLeading)
{
    Game g;
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 4; }));
    const int third = g.r.worm[2].cube;
    g.r.matchList[0] = g.r.worm[0].cube;
    g.r.matchList[1] = g.r.worm[1].cube;
    g.r.matchCount = 2;
    g.r.finishing = 1;
    g.r.finishCountdown = 0;
    KpFinishUpdate(g.r);
    EXPECT_EQ(g.r.headIndex, 2);
    EXPECT_EQ(g.r.headShift, 1);
    EXPECT_EQ(g.head().cube, third);
    EXPECT_EQ(g.r.finishing, 0);
}

// Removing only slot 2 leaves the head in place, so the worm settles with headShift 0 and its head
// loose at (6, 0).
TEST(Removal, MiddleRemovedFinishesTheWorm)
{
    Game g;
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 6; }));
    const int headCube = g.head().cube;
    g.r.matchList[0] = g.r.worm[2].cube;
    g.r.matchCount = 1;
    g.r.finishing = 1;
    KpFinishUpdate(g.r);
    EXPECT_EQ(g.r.headShift, 0);
    EXPECT_EQ(g.r.rowsDone, 2);
    EXPECT_EQ(g.looseAt(6, 0), headCube);
}

// Without a pattern, rowsDone goes from 99 to 100 and the level is not lost.
TEST(Removal, ALevelWithoutPatternGoesOnPast99Worms)
{
    Game g;
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 6; }));
    g.r.rowsDone = 99;
    g.r.matchList[0] = g.r.worm[2].cube;
    g.r.matchCount = 1;
    g.r.finishing = 1;
    KpFinishUpdate(g.r);
    EXPECT_EQ(g.r.levelLost, 0);
    EXPECT_EQ(g.r.rowsDone, 100);
}

// Holding key 1 sets turnRun within 8 frames and then double speed; each frame then moves x by
// twice the speed-7 increment, and release clears turnRun at once while speedMode returns to 1
// within 20 frames.
TEST(Turns, SeventhCountRunsAtDoubleSpeed)
{
    Game g;
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 1; }));
    KpKeyDown(g.r, 1);
    int frames = 0;
    while (!g.r.turnRun && frames < 20) {
        g.frame();
        frames++;
    }
    EXPECT_EQ(g.r.turnRun, 1);
    EXPECT_LE(frames, 8);
    ASSERT_TRUE(g.until([&] { return g.r.speedMode == 2; }, 20));
    const float x = g.head().x;
    g.frame();
    EXPECT_NEAR(g.head().x - x, 2 * kKpStepIncrement[1][7], 1e-6);
    KpKeyUp(g.r, 1);
    EXPECT_EQ(g.r.turnRun, 0);
    ASSERT_TRUE(g.until([&] { return g.r.speedMode == 1; }, 20));
}

// speedIndex changed on sub-step 3 only marks speedChanged; speed and stepSize switch to the
// speed-3 values at sub-step 1 of the next cell.
TEST(Turns, SpeedChangeTakesEffectAtTheNextCell)
{
    Game g;
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 1 && g.r.subStep == 3; }));
    g.r.speedIndex = 3;
    g.frame();
    EXPECT_EQ(g.r.speed, 7);
    EXPECT_EQ(g.r.speedChanged, 1);
    ASSERT_TRUE(g.until([&] { return g.r.subStep == 1; }, 20));
    EXPECT_EQ(g.r.speed, 3);
    EXPECT_FLOAT_EQ(g.r.stepSize, kKpStepIncrement[1][3]);
}

// Exits at (6, 0) and (10, 10) give exitCount 2; reaching (6, 0) counts all five cubes as matched,
// empties that board cell and plays one win animation, but the level goes on with a second worm.
TEST(Exits, OneOfSeveralThenAll)
{
    const char *const b[11] = {"...........", "...........", "...........", "...........", "...........",
                               "...........", "E..........", "...........", "...........", "...........",
                               "..........E"};
    Game g(b);
    EXPECT_EQ(g.r.exitCount, 2);
    ASSERT_TRUE(g.until([&] { return g.r.reachedExit != 0; }));
    EXPECT_EQ(g.r.exitsReached, 1);
    // Board cells are stored x * 11 + z, so index 66 is (6, 0).
    EXPECT_EQ(g.r.board[6 * 11], KP_CELL_EMPTY);
    EXPECT_EQ(g.r.matchCount, 5);
    ASSERT_TRUE(g.until([&] { return g.r.finishing == 0; }, 20));
    EXPECT_EQ(g.host.winAnimations, 1);
    EXPECT_FALSE(KpLevelWon(g.r));
    EXPECT_EQ(g.r.rowsDone, 2);
    EXPECT_EQ(g.r.levelLost, 0);
}

// With (6, 0) the only exit, reaching it ends the frame loop with KP_FRAME_WON, stops the level
// and leaves it not lost.
TEST(Exits, LastExitWins)
{
    const char *const b[11] = {"...........", "...........", "...........", "...........", "...........",
                               "...........", "E..........", "...........", "...........", "...........",
                               "..........."};
    Game g(b);
    int outcome = 0, frames = 0;
    // The post-increment caps the loop at 400 frames.
    while (outcome != KP_FRAME_WON && frames++ < 400)
        outcome = g.frame();
    EXPECT_EQ(outcome, KP_FRAME_WON);
    EXPECT_EQ(g.r.levelRunning, 0);
    EXPECT_EQ(g.r.levelLost, 0);
    EXPECT_EQ(g.host.sounds.back(), 10);
}

// A bare fixture lets the header be set before KpLevelSetup: one streak with pattern entries 4 to
// 8 colours the worm from the pattern, slot 0 blue and slot 4 white.
TEST(Patterns, TheWormOfTheLastRowEndsTheLevel)
{
    const char *const b[11] = {"...........", "...........", "...........", "...........", "...........",
                               "...........", "...........", "#..........", "...........", "...........",
                               "..........E"};
    RulesFixture f;
    f.r.gameKind = 101;
    f.r.trialRun = 1;
    f.board(b);
    f.r.header[KP_H_STREAKS] = 1;
    for (int p = 0; p < 5; p++)
        f.r.header[KP_H_PATTERN + p] = 4 + p;
    f.r.patternInUse = 1;
    KpLevelSetup(f.r);
    EXPECT_EQ(f.cubes.colour(f.r.worm[0].cube), KP_BLUE);
    EXPECT_EQ(f.cubes.colour(f.r.worm[4].cube), KP_WHITE);
    f.r.levelRunning = 1;
    KpArmTurn(f.r);
    KpDriveState d;
    int frames = 0;
    // The only worm settles against the '#' at (7, 0); with its row used up the level is lost and
    // the run is over within 500 frames.
    while (!f.r.levelLost && frames++ < 500)
        KpDriveFrame(f.r, d, nullptr);
    EXPECT_EQ(f.r.levelLost, 1);
    EXPECT_EQ(f.r.runOver, 1);
    // No worm was prepared after the only row.
    for (int c : f.r.nextWormCubes)
        EXPECT_EQ(c, 0);
}

// The run stops on sub-step 10 of cell 2, and one more frame takes the first increment of cell 3,
// so the early turn comes at sub-step 1.
TEST(Frames, EarlyTurnReplacesTheRecordedFrame)
{
    Game g;
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 2 && g.r.subStep == 10; }));
    g.frame();  // the first increment of the next cell
    ASSERT_EQ(g.r.subStep, 1);
    const size_t recorded = g.host.frames.size();
    const float x = g.head().x;
    KpKeyDown(g.r, 0);
    KpEarlyTurn(g.r, g.d);
    KpKeyUp(g.r, 0);
    EXPECT_EQ(g.host.frames.size(), recorded);  // overwritten, not added
    // The replaced frame carries turnState 1 and left set, so a playback makes the same turn.
    const KpFrameInput in = KpDecodeFrame(g.host.frames.back().data());
    EXPECT_EQ(in.turnState, 1);
    EXPECT_EQ(in.left, 1);
    // The turn took effect in the same cell step: the head went +z instead of on along x.
    EXPECT_EQ(g.head().direction, KP_DIR_PZ);
    // The early turn undoes that frame's increment along x and moves the head +z instead, keeping
    // sub-step 1.
    EXPECT_FLOAT_EQ(g.head().x, x - g.r.stepSize);
    EXPECT_EQ(g.r.subStep, 1);
    // A playback of the recorded frames ends in the same place.
    ASSERT_TRUE(g.until([&] { return g.cellZ(g.head()) == 3; }, 200));
    // A fresh game fed the recorded bytes must reach exactly the same floats, not just the same
    // cells.
    Game replay;
    for (const auto &f : g.host.frames)
        KpDriveFrame(replay.r, replay.d, f.data());
    EXPECT_EQ(replay.head().x, g.head().x);
    EXPECT_EQ(replay.head().z, g.head().z);
}

// At cell 3, sub-step 1, the path holds the entry cell then cells 0 to 3, and index 4 records x =
// 3.
TEST(Path, ComingBackCutsThePath)
{
    Game g;
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 3 && g.r.subStep == 1; }));
    EXPECT_EQ(g.r.pathCount, 5);  // the entry cell, then cells 0 to 3
    EXPECT_EQ(g.r.pathCells[4][0], 3);
    // Index 1, which recorded (0, 0), is changed to (4, 0); entering cell 4 then finds it and cuts
    // the path back to two entries.
    g.r.pathCells[1][0] = 4;  // the head comes back to a recorded cell
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 4 && g.r.subStep == 1; }));
    EXPECT_EQ(g.r.pathCount, 2);
}

// A full path of cells far outside the board matches nothing, and new cells are not added past
// kKpPathMax.
TEST(Path, StopsAtItsBound)
{
    Game g;
    for (int k = 0; k < kKpPathMax; k++) {
        g.r.pathCells[k][0] = 20 + k;
        g.r.pathCells[k][1] = 20;
    }
    g.r.pathCount = kKpPathMax;
    ASSERT_TRUE(g.until([&] { return g.cellX(g.head()) == 2 && g.r.subStep == 1; }));
    EXPECT_EQ(g.r.pathCount, kKpPathMax);
}

// Before the start a step turns the colours at once: each slot takes its successor's colour and
// the head's goes to the tail, so red, blue, yellow, green, white becomes blue, yellow, green,
// white, red.
TEST(Colours, StepRotatesTowardTheHead)
{
    Game g;
    g.colourWorm({KP_RED, KP_BLUE, KP_YELLOW, KP_GREEN, KP_WHITE});
    g.r.levelRunning = 0;
    KpStepKey(g.r);
    const int want[5] = {KP_BLUE, KP_YELLOW, KP_GREEN, KP_WHITE, KP_RED};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(g.cubes.colour(g.r.worm[i].cube), want[i]) << i;
    EXPECT_EQ(g.r.stepPhase, 1);
    EXPECT_EQ(g.host.sounds.back(), 2);
}

// first and second are per-colour flags in the order of the trailing comment; flags not listed in
// an initializer are 0.
struct RowCase {
    const char *what;
    int first[7], second[7];  // flags by colour index (red blue yellow green white orange fixed)
    int nextColour;
    bool completes;
};

// Each case runs on 39 seeds; flags go into the header at each colour's flag offset, and every
// drawn row must hold no repeats and no colour flagged in the second group alone.
TEST(WormRows, PalettesAndTheirLimits)
{
    const RowCase cases[] = {
        {"default", {0}, {0, 0, 0, 0, 0, 0, 1}, 80, true},
        {"no exclusions", {0}, {0}, 80, true},
        {"one excluded", {0}, {1}, 80, true},
        {"two excluded", {0}, {0, 1, 0, 0, 0, 0, 1}, 2, true},
        {"first group", {1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 1}, 80, true},
        {"impossible: two excluded of six", {0}, {1, 1, 0, 0, 0, 0, 0}, 80, true},
        {"impossible: five in the first group", {1, 1, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0}, 80, true},
        {"seven in the first group", {1, 1, 1, 1, 1, 1, 1}, {0}, 80, true},
    };
    for (const RowCase &c : cases)
        for (uint32_t seed = 1; seed < 40; seed++) {
            RulesFixture f;
            f.host.seed(seed);
            for (int k = 0; k < 7; k++) {
                f.r.header[KP_H_FIRST_GROUP + kKpColours[k].flag] = c.first[k];
                f.r.header[KP_H_SECOND_GROUP + kKpColours[k].flag] = c.second[k];
            }
            f.r.nextColour = c.nextColour;
            // 0xEE marks row positions the call leaves unwritten, and the checks skip them.
            memset(f.r.wormRow, 0xEE, 5);
            KpNextWormRow(f.r);
            bool seen[8] = {};
            for (int p = 0; p < 5; p++) {
                const int colour = f.r.wormRow[p];
                if (colour == 0xEE)
                    continue;
                ASSERT_LE(colour, KP_FIXED) << c.what;
                EXPECT_FALSE(seen[colour]) << c.what;
                seen[colour] = true;
                EXPECT_FALSE(c.second[colour] && !c.first[colour]) << c.what << " draws an excluded colour";
            }
            for (int k = 0; k < 7; k++) {
                // A row has five positions, so every first-group colour must appear only when at
                // most five are flagged; a group of seven cannot all fit.
                if (c.first[k] && std::count(c.first, c.first + 7, 1) <= 5) {
                    EXPECT_TRUE(seen[k]) << c.what;
                }
            }
            // Each call hands exactly one row to the host.
            EXPECT_EQ(f.host.rows.size(), 1u);
        }
}

// Each input must come back field for field from its five bytes; byte 4 holds the time's low byte.
TEST(Frames, CodecTable)
{
    struct Case {
        KpFrameInput in;
    } const cases[] = {
        {{1, 0, 1, 1, 1, 0, 1, 0, 7, 0}},     {{0, 1, 2, 0, 1, 15, 2, 1, 8, 12345}},
        {{1, 1, 2, 1, 0, 3, 0, 1, 0, 0x3FFFFF}}, {{0, 0, 0, 0, 0, 0, 0, 0, 4, 255}},
        {{0, 0, 0, 1, 1, 9, 0, 0, 5, 256}},
    };
    for (const Case &c : cases) {
        uint8_t f[5];
        KpEncodeFrame(c.in, f);
        const KpFrameInput o = KpDecodeFrame(f);
        EXPECT_EQ(o.left, c.in.left);
        EXPECT_EQ(o.right, c.in.right);
        EXPECT_EQ(o.turnState, c.in.turnState);
        EXPECT_EQ(o.mayTurn, c.in.mayTurn);
        EXPECT_EQ(o.mayStep, c.in.mayStep);
        EXPECT_EQ(o.steps, c.in.steps);
        EXPECT_EQ(o.edge, c.in.edge);
        EXPECT_EQ(o.turnRun, c.in.turnRun);
        EXPECT_EQ(o.speed, c.in.speed);
        EXPECT_EQ(o.time, c.in.time);
        EXPECT_EQ(f[4], uint8_t(c.in.time));
        EXPECT_EQ(f[2] & 0x08, 0);  // bit 19 stays 0
    }
    KpFrameInput wrap;
    // Time keeps 22 bits: 1 << 22 decodes as 0 and (1 << 22) + 5 as 5.
    wrap.time = 1u << 22;
    uint8_t f[5];
    KpEncodeFrame(wrap, f);
    EXPECT_EQ(KpDecodeFrame(f).time, 0u);
    wrap.time = (1u << 22) + 5;
    KpEncodeFrame(wrap, f);
    EXPECT_EQ(KpDecodeFrame(f).time, 5u);
    // Bits: left 31, right 30, turn state 28-29.
    KpFrameInput bits;
    bits.left = 1;
    bits.turnState = 2;
    // Byte 3 holds bits 24 to 31 of the word, so left (bit 31) gives 0x80 and turnState 2 in bits
    // 28-29 gives bit 29, 0x20.
    KpEncodeFrame(bits, f);
    EXPECT_EQ(f[3], 0x80 | 0x20);
    // Every field at once, as the recording stores it (little-endian word, then the time's low byte).
    const KpFrameInput all{0, 1, 1, 1, 0, 5, 2, 1, 8, 0x2ABCDE};
    KpEncodeFrame(all, f);
    const uint8_t want[5] = {0xBC, 0x2A, 0x66, 0x59, 0xDE};
    EXPECT_EQ(0, memcmp(f, want, 5));
}

// One frame carries at most 15 steps and the rest wait in pendingSteps: 15, 16 and 40 presses take
// 1, 2 and 3 frames, which is (presses + 14) / 15.
TEST(Frames, StepPressesBeyondFifteenCarryToTheNextFrame)
{
    for (int presses : {15, 16, 40}) {
        Game g;
        g.colourWorm({KP_RED, KP_BLUE, KP_YELLOW, KP_GREEN, KP_WHITE});
        for (int i = 0; i < presses; i++)
            KpStepKey(g.r);
        int frames = 0, steps = 0;
        while ((g.r.pendingSteps > 0 || frames == 0) && frames < 10) {
            g.frame();
            steps += KpDecodeFrame(g.d.frame).steps;
            frames++;
        }
        EXPECT_EQ(steps, presses) << presses;
        EXPECT_EQ(frames, (presses + 14) / 15) << presses;
        // The worm's colours moved by every press.
        const int want = presses % 5;
        const int colours[5] = {KP_RED, KP_BLUE, KP_YELLOW, KP_GREEN, KP_WHITE};
        EXPECT_EQ(g.cubes.colour(g.head().cube), colours[want]) << presses;
        // A replay of the recorded frames takes the same steps.
        int recorded = 0;
        for (const auto &fr : g.host.frames)
            recorded += KpDecodeFrame(fr.data()).steps;
        EXPECT_EQ(recorded, presses);
    }
}

// Both keys down gives right precedence: turnState 2 with edge 2; releasing right falls back to
// left without a new edge, and releasing left clears the state.
TEST(Frames, TurnKeysBetweenPollsRightWins)
{
    RulesFixture f;
    KpKeyDown(f.r, 0);
    KpKeyDown(f.r, 1);
    EXPECT_EQ(f.r.turnState, 2);
    EXPECT_EQ(f.r.keyEdge, 2);
    f.r.keyEdge = 0;
    KpKeyUp(f.r, 1);
    EXPECT_EQ(f.r.turnState, 1);
    EXPECT_EQ(f.r.keyEdge, 0);
    KpKeyUp(f.r, 0);
    EXPECT_EQ(f.r.turnState, 0);
}

// A release that leaves no key held while a turn is armed latches: the next press of that key is a
// new edge even where the turn state (as a decoded frame can leave it) already points its way.
TEST(Frames, ReleaseWithAnArmedTurnLatchesTheNextEdge)
{
    // With a turn armed the release sets releaseLatch, so a left press finds a new edge even
    // though turnState already reads 1; unarmed, the same press gives no edge.
    for (int armed : {1, 0}) {
        RulesFixture f;
        f.r.turnArmed = armed;
        KpKeyDown(f.r, 0);
        EXPECT_EQ(f.r.keyEdge, 1);
        f.r.keyEdge = 0;
        KpKeyUp(f.r, 0);
        EXPECT_EQ(f.r.releaseLatch, armed);
        f.r.turnState = 1;
        KpKeyDown(f.r, 0);
        EXPECT_EQ(f.r.keyEdge, armed ? 1 : 0) << armed;
    }
}

// The live run holds key 0 on frames 50 to 59, steps on frame 200 and may turn early on frame 120,
// and stops at 600 frames or when the level stops or is lost.
TEST(Frames, PlaybackRepeatsTheGame)
{
    const char *const b[11] = {"...........", "...........", "..........r", "#..........", "...........",
                               "......b....", "...........", "...........", "..........E", "...........",
                               "..........."};
    Game live(b);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 600 && !live.r.levelLost && live.r.levelRunning; i++) {
        if (i == 50)
            KpKeyDown(live.r, 0);
        if (i == 60)
            KpKeyUp(live.r, 0);
        if (i == 200)
            KpStepKey(live.r);
        live.frame();
        // The early turn at the first increment of a cell step.
        if (i == 120 && live.r.subStep == 1) {
            KpKeyDown(live.r, 1);
            KpEarlyTurn(live.r, live.d);
            KpKeyUp(live.r, 1);
        }
    }
    Game replay(b);
    replay.r.replayPlaying = 0;  // same rows: the seeded host gives the same colours
    for (const auto &f : live.host.frames)
        KpDriveFrame(replay.r, replay.d, f.data());
    // Cube ids start at 1, as id 0 marks an empty slot, so every game cube is compared by exact
    // position.
    for (int i = 0; i < kKpGameCubes; i++) {
        EXPECT_EQ(live.cubes.cubes[i + 1].x, replay.cubes.cubes[i + 1].x) << i;
        EXPECT_EQ(live.cubes.cubes[i + 1].z, replay.cubes.cubes[i + 1].z) << i;
    }
}

}  // namespace

// The step key by the window's rule, the one the tools share: refused in a replay, while a match or an
// exit plays out, when the last frame allowed no step, and while paused; before the start a step is
// taken at once and its phase counts round the live segments; while running it waits for the frame.
TEST(StepKey, TakenAndRefusedAsTheWindowTakesThem)
{
    // running and taken give a pending step for the next frame; taken before the start moves
    // stepPhase to 1 at once; every refusal leaves both at 0.
    struct Case {
        const char *name;
        int running, replay, finishing, mayStep, paused;
        bool taken;
        int pending, phase;
    } cases[] = {
        {"running", 1, 0, 0, 1, 0, true, 1, 0},
        {"before the start", 0, 0, 0, 1, 0, true, 0, 1},
        {"replay", 1, 1, 0, 1, 0, false, 0, 0},
        {"match playing out", 1, 0, 1, 1, 0, false, 0, 0},
        {"no step allowed", 1, 0, 0, 0, 0, false, 0, 0},
        {"paused", 1, 0, 0, 1, 1, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        g.r.levelRunning = c.running;
        g.r.replayPlaying = c.replay;
        g.r.finishing = c.finishing;
        g.r.mayStep = c.mayStep;
        g.r.paused = c.paused;
        const int head = g.cubes.colour(g.head().cube);
        EXPECT_EQ(KpStepKey(g.r), c.taken);
        EXPECT_EQ(g.r.pendingSteps, c.pending);
        EXPECT_EQ(g.r.stepPhase, c.phase);
        // Only a step before the start turns the colours now.
        EXPECT_EQ(g.cubes.colour(g.head().cube) != head, !c.running && c.taken);
    }
    // Five steps before the start bring the phase round to 0 again.
    Game g;
    g.r.levelRunning = 0;
    for (int i = 0; i < 5; i++)
        KpStepKey(g.r);
    EXPECT_EQ(g.r.stepPhase, 0);
}
