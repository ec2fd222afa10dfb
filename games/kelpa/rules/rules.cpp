// The worm: motion one increment at a time, the cell step (turns, arrivals, blocks), matches and
// their blinking, settling, the next worm and its colours. The frame record that drives them is in
// pace.cpp.
#include "kelpa/kprules.h"
#include "runs.h"

// Truncates toward zero, then moves one unit away from zero when the remainder is beyond ±0.49.
// For example, 2.6 gives 3, 2.3 gives 2 and -2.6 gives -3.
int32_t KpRound(float x)
{
    const int32_t t = int32_t(x);
    const float f = x - float(t);
    if (f > 0.49f)
        return t + 1;
    if (f < -0.49f)
        return t - 1;
    return t;
}

// Position in hundredths, offset so that -0.5 maps to 0. For example, 0.55 maps to 105, so the
// board spans values 0 to 109.
int32_t KpCellValue(float position)
{
    return KpRound(position * 100.0f + 50.0f);
}

int32_t KpCellOf(float position)
{
    const int32_t u = KpCellValue(position);
    // Floor division by 10, so negatives round down. For example, u = -1 and u = -10 give cell -1,
    // u = -11 gives -2, and 0 to 9 give cell 0.
    return u < 0 ? -1 - (-u - 1) / 10 : u / 10;
}

namespace {

bool onBoard(int cx, int cz)
{
    // The board is 11 by 11 cells, stored at index `cx * 11 + cz`.
    return cx >= 0 && cx <= 10 && cz >= 0 && cz <= 10;
}

KpSlot &head(KpRules &r)
{
    return r.worm[r.headIndex];
}

int colourOf(KpRules &r, int cube)
{
    // An empty slot (cube 0) never queries the cube store.
    return cube != 0 ? r.cubes->colour(cube) : KP_NO_COLOUR;
}

float heightOf(KpRules &r, int cube)
{
    float x, y, z;
    r.cubes->position(cube, x, y, z);
    return y;
}

void moveSlot(KpRules &r, KpSlot &s, float x, float z)
{
    s.x = x;
    s.z = z;
    // Keeps the slot's coordinates and its cube's placement in step, always at height 0.05.
    r.cubes->place(s.cube, x, 0.05f, z);
}

void park(KpRules &r, KpSlot &s)
{
    r.cubes->show(s.cube, false);
    moveSlot(r, s, 5, 5);
}

// Returns the first empty slot or `nullptr`. Callers then drop the cube rather than store it.
KpSlot *freeSlot(KpSlot *list)
{
    for (int i = 0; i < kKpGameCubes; i++)
        if (list[i].cube == 0)
            return &list[i];
    return nullptr;
}

bool inMatchList(const KpRules &r, int cube)
{
    for (int i = 0; i < r.matchCount; i++)
        if (r.matchList[i] == cube)
            return true;
    return false;
}

void addMatch(KpRules &r, int cube)
{
    // Cube 0, duplicates, and additions to a full list are ignored.
    if (cube != 0 && !inMatchList(r, cube) && r.matchCount < kKpGameCubes)
        r.matchList[r.matchCount++] = cube;
}

void indicatorOver(KpRules &r, const KpSlot &s)
{
    r.indicatorCube = s.cube;
    // A pending turn is shown in preference to the current direction.
    r.indicatorDirection = s.pendingTurn != KP_DIR_NONE ? s.pendingTurn : s.direction;
}

void indicatorGreen(KpRules &r)
{
    r.indicatorRed = 0;
}

void indicatorRest(KpRules &r)
{
    r.indicatorShown = 0;
}

bool headAtBoard(const KpSlot &h)
{
    // Cubes waiting outside sit at -0.6 or below on their entry axis and -0.5 on the other. So
    // (-0.6, -0.5) is false and (-0.55, -0.5) is true.
    return (h.x > -0.58f && h.z >= -0.5f) || (h.x >= -0.5f && h.z > -0.58f);
}


bool headIsLast(const KpRules &r)
{
    // True when no live segment follows the head.
    for (int i = r.headIndex + 1; i < r.wormLength; i++)
        if (r.worm[i].cube != 0)
            return false;
    return true;
}

// The prepared worm (the queue cubes waiting outside the board) becomes the worm.
void takePreparedWorm(KpRules &r)
{
    // Queue cubes with x below -0.45 are those `KpNewWorm` placed outside the board on either
    // entry axis. Up to five are taken in queue order, and the remaining worm slots are cleared.
    int k = 0;
    for (int i = 0; i < kKpGameCubes && k < 5; i++) {
        KpSlot &q = r.queue[i];
        if (q.cube == 0 || !(q.x < -0.45f))
            continue;
        r.worm[k++] = q;
        r.cubes->show(q.cube, true);
        q = KpSlot();
    }
    for (; k < 5; k++)
        r.worm[k] = KpSlot();
}

void loseLevel(KpRules &r)
{
    // Grids are rebuilt and every live segment loses its direction and pending turn, so nothing
    // moves after the loss.
    KpBuildBoardGrid(r);
    KpBuildCubeGrid(r);
    r.newWormPending = 0;
    for (int i = r.headIndex; i < r.wormLength; i++)
        if (r.worm[i].cube != 0)
            r.worm[i].direction = r.worm[i].pendingTurn = KP_DIR_NONE;
    r.levelRunning = 0;
    r.runOver = 1;
    r.levelLost = 1;
}

bool wormEmpty(const KpRules &r)
{
    // Only the first five slots are checked, the length `finishWorm` gives a new worm.
    for (int i = 0; i < 5; i++)
        if (r.worm[i].cube != 0)
            return false;
    return true;
}

void patternDisplayStep(KpRules &r)
{
    // Pattern rows are groups of five cubes from `kKpFirstPatternCube`. On even row counts from 2,
    // rows 0 and 2 copy onto 2 and 4; on odd counts from 3, rows 1 and 3 copy onto 3 and 5. The
    // streak count limits which copies happen.
    const int rr = r.rowsDone, s = r.header[KP_H_STREAKS];
    auto take = [&](int to, int from) {
        for (int p = 0; p < 5; p++) {
            float x, y, z;
            r.cubes->position(kKpFirstPatternCube + from * 5 + p, x, y, z);
            r.cubes->place(kKpFirstPatternCube + to * 5 + p, x, y, z);
        }
    };
    if (rr >= 2 && rr % 2 == 0) {
        if (s > 4)
            take(4, 2);
        if (s > 2)
            take(2, 0);
    } else if (rr >= 3) {
        if (s > 5)
            take(5, 3);
        if (s > 3)
            take(3, 1);
    }
}

// Live segments become loose cubes with no direction; a cube with no free loose slot is dropped.
// The worm is then reset to length 5 with head 0 and refilled from the prepared cubes.
void finishWorm(KpRules &r)
{
    for (int i = r.headIndex; i < r.wormLength; i++) {
        KpSlot &s = r.worm[i];
        if (s.cube == 0)
            continue;
        if (KpSlot *l = freeSlot(r.looseCubes)) {
            *l = s;
            l->direction = l->pendingTurn = KP_DIR_NONE;
        }
        s = KpSlot();
    }
    for (int i = 0; i < kKpGameCubes; i++)
        r.worm[i] = KpSlot();
    r.newWormPending = 1;
    r.headIndex = 0;
    r.wormLength = 5;
    takePreparedWorm(r);
}

}  // namespace

// Only loose cubes fill the grid, and a later cube in the same cell overwrites an earlier one.
// Off-board cubes are skipped but still count in `looseCount`.
void KpBuildBoardGrid(KpRules &r)
{
    for (int i = 0; i < kKpCells; i++)
        r.materialGrid[i] = KP_NO_COLOUR;
    for (const KpSlot &s : r.looseCubes) {
        if (s.cube == 0)
            continue;
        const int cx = KpCellOf(s.x), cz = KpCellOf(s.z);
        if (onBoard(cx, cz))
            r.materialGrid[cx * 11 + cz] = colourOf(r, s.cube);
    }
    r.looseCount = 0;
    for (const KpSlot &s : r.looseCubes)
        r.looseCount += s.cube != 0;
}

void KpBuildCubeGrid(KpRules &r)
{
    for (int i = 0; i < kKpCells; i++)
        r.cubeGrid[i] = 0;
    for (const KpSlot &s : r.looseCubes) {
        if (s.cube == 0)
            continue;
        const int cx = KpCellOf(s.x), cz = KpCellOf(s.z);
        if (onBoard(cx, cz))
            r.cubeGrid[cx * 11 + cz] = s.cube;
    }
}

// Empty, fixed, out-of-range colour or off-board segments give 0. Cells are written only up to
// `capacity`, but the count goes on. `KpCheckMatches` treats 2 or more as a match.
int KpMatchCount(KpRules &r, int segment, int *cells, int capacity)
{
    const KpSlot &s = r.worm[segment];
    const int m = colourOf(r, s.cube);
    if (s.cube == 0 || m == KP_FIXED || m < 0 || m > KP_ORANGE)
        return 0;
    const int cx = KpCellOf(s.x), cz = KpCellOf(s.z);
    if (cx < 0 || cz < 0)
        return 0;
    int count = 0;
    // The grid holds loose cubes only, so the segment itself is never counted.
    auto at = [&](int x, int z) { return onBoard(x, z) && r.materialGrid[x * 11 + z] == m; };
    auto note = [&](int x, int z) {
        if (cells != nullptr && count < capacity)
            cells[count] = x * 11 + z;
        count++;
    };
    KpVisitRuns(cx, cz, at, note);
    return count;
}

namespace {

void collect(KpRules &r, int segment)
{
    // Adds the matched loose cubes and then the segment to the match list, and starts finishing.
    // Fixed-colour or off-board segments add nothing.
    const KpSlot &s = r.worm[segment];
    const int cx = KpCellOf(s.x), cz = KpCellOf(s.z);
    if (colourOf(r, s.cube) == KP_FIXED || !onBoard(cx, cz))
        return;
    int cells[kKpCells];
    const int n = KpMatchCount(r, segment, cells, kKpCells);
    for (int i = 0; i < n && i < kKpCells; i++)
        addMatch(r, r.cubeGrid[cells[i]]);
    addMatch(r, s.cube);
    r.finishing = 1;
}

}  // namespace

// For each live segment with no match, a block wait starts once, unless a segment already settled
// this pass. A matching head collects at once after a pressed step; otherwise it waits out the
// countdown. Other matching segments collect once the grace is over.
void KpCheckMatches(KpRules &r)
{
    bool matchedNow = false, settledNow = false;
    r.headShift = 0;
    r.fastGrace = 0;
    const int32_t wait = kKpWaitSteps[r.pacingIndex];
    for (int i = r.headIndex; i < r.wormLength; i++) {
        if (r.worm[i].cube == 0)
            continue;
        const bool match = KpMatchCount(r, i) >= 2;
        if (!match) {
            if (!r.blockWait && !settledNow) {
                r.host->sound(3);
                r.stepCountdown = wait;
                r.blockWait = 1;
            }
        } else if (i == r.headIndex) {
            // `stepPressed` is cleared at the end of the first live segment's pass, so only that
            // segment sees a pressed step.
            if (r.stepPressed) {
                r.graceOver = 0;
                collect(r, i);
                r.finishCountdown = 7;
                r.stepCountdown = 0;
                r.blockWait = 0;
                matchedNow = settledNow = true;
            } else if (r.stepCountdown > 0) {
                if (--r.stepCountdown == 0)
                    r.graceOver = 1;
            } else {
                // At speed 8, the last column, a head match first gets a 2-step countdown instead
                // of collecting. The check below then sees the countdown and waits.
                if (r.graceOver == 0 && r.speed == 8) {
                    r.blockWait = 1;
                    r.stepCountdown = 2;
                    r.fastGrace = 1;
                }
                if (r.stepCountdown == 0) {
                    r.graceOver = 0;
                    collect(r, i);
                    r.finishCountdown = 7;
                    r.blockWait = 0;
                    matchedNow = settledNow = true;
                    r.fastGrace = 0;
                }
            }
        } else {
            if (r.graceOver || r.fastGrace || matchedNow) {
                if (!matchedNow && !r.fastGrace) {
                    collect(r, i);
                    r.finishCountdown = 7;
                    r.stepCountdown = 0;
                    r.blockWait = 0;
                    settledNow = true;
                }
            } else {
                r.stepCountdown = wait;
                r.blockWait = 1;
            }
        }
        if (match)
            r.headShift = i == r.headIndex;
        r.stepPressed = 0;
    }
}

void KpTailCheck(KpRules &r)
{
    const KpSlot &t = r.worm[r.wormLength - 1];
    // A tail that is gone (removed, or the worm went out through an exit) blocks no entry.
    r.tailInside = t.cube == 0 || KpCellValue(t.x) > 0 || KpCellValue(t.z) > 0;
}

void KpSettleWorm(KpRules &r)
{
    // Skipped once more rows are done than the streak count allows (with a pattern), while
    // finishing, or during a countdown.
    if (!(!r.patternInUse || r.rowsDone <= r.header[KP_H_STREAKS]) || r.finishing || r.stepCountdown)
        return;
    finishWorm(r);
    r.pathCount = 0;
    r.host->redraw(KP_REDRAW_BOARD);
    r.startDelay = 5;
    KpArmTurn(r);
    const int32_t streaks = r.header[KP_H_STREAKS];
    // The level is lost when the tail never entered, when the last pattern row is reached, or when
    // no cube is left for the next worm.
    if ((!r.patternInUse && !r.tailInside) ||
        (r.patternInUse && (r.rowsDone == streaks || !r.tailInside)) || wormEmpty(r))
        loseLevel(r);
    r.rowsDone++;
    patternDisplayStep(r);
    r.host->redraw(KP_REDRAW_FRAME);
    KpBuildBoardGrid(r);
    KpBuildCubeGrid(r);
}

void KpHeadArrive(KpRules &r)
{
    r.reachedExit = 0;
    KpSlot &h = head(r);
    if (h.cube == 0)
        return;
    const int cx = KpCellOf(h.x), cz = KpCellOf(h.z);
    // An exit is used up: every live segment stops and is marked for removal, and a 7-frame finish
    // starts.
    if (onBoard(cx, cz) && r.board[cx * 11 + cz] == KP_CELL_EXIT) {
        r.exitsReached++;
        r.board[cx * 11 + cz] = KP_CELL_EMPTY;
        r.host->floorTile(cx, cz, false);
        r.matchCount = 0;
        for (int i = r.headIndex; i < r.wormLength; i++)
            if (r.worm[i].cube != 0) {
                r.worm[i].direction = KP_DIR_NONE;
                addMatch(r, r.worm[i].cube);
            }
        r.finishCountdown = 7;
        r.finishing = 1;
        r.reachedExit = 1;
    }
    if (h.direction >= 10)
        return;
    // Only +X and +Z moves are checked; any other direction below 10 counts as blocked. For
    // example, `u` = 100 moving +X looks at 110, beyond 109, so it is blocked.
    const int u = KpCellValue(h.x), v = KpCellValue(h.z);
    int au = u, av = v;
    bool blocked = false;
    if (h.direction == KP_DIR_PX)
        au += 10;
    else if (h.direction == KP_DIR_PZ)
        av += 10;
    else
        blocked = true;
    if (au < 0 || au > 109 || av < 0 || av > 109)
        blocked = true;
    for (int i = 0; !blocked && i < kKpGameCubes; i++) {
        const KpSlot &s = r.looseCubes[i];
        // Removed cubes are lifted to height 5 by `KpFinishUpdate`, so the height limit keeps them
        // from blocking.
        blocked = s.cube != 0 && heightOf(r, s.cube) < 4.0f && KpCellValue(s.x) == au && KpCellValue(s.z) == av;
    }
    if (blocked) {
        KpCheckMatches(r);
        KpSettleWorm(r);
    }
}

void KpArmTurn(KpRules &r)
{
    KpSlot &h = head(r);
    // The head is aimed along the axis `KpNewWorm` chose; `entryAlongX` flips with each new worm.
    if (h.cube != 0)
        h.pendingTurn = r.entryAlongX ? KP_DIR_PX : KP_DIR_PZ;
    indicatorGreen(r);
    r.turnShown = 0;
}

void KpNextWormRow(KpRules &r)
{
    const bool replay = r.replayPlaying && r.gameKind != 102;
    bool fromRecording = false;
    // In a replay, rows after the first come from the recording.
    if (replay && !r.firstRow)
        fromRecording = r.host->wormRowRead(r.wormRow);
    const int32_t streaks = r.header[KP_H_STREAKS];
    if (streaks != kKpNoPattern || replay) {
        if (r.patternInUse && r.patternRow != streaks && r.patternRow >= 0 && r.patternRow < 6) {
            for (int p = 0; p < 5; p++) {
                const int c = KpColourOfCell(r.header[KP_H_PATTERN + r.patternRow * 5 + p]);
                // Only pattern cells of 4 or more with a colour up to `KP_ORANGE` overwrite the
                // row.
                if (c >= 0 && c <= KP_ORANGE && r.header[KP_H_PATTERN + r.patternRow * 5 + p] >= 4)
                    r.wormRow[p] = uint8_t(c);
            }
            r.patternRow++;
        }
    }
    (void)fromRecording;
    if (streaks == kKpNoPattern && !replay) {
        bool used[8] = {};
        bool filled[5] = {};
        int count = 0;
        auto freePlace = [&]() {
            if (count >= 5)
                return -1;
            int p;
            // The loop always ends, because `count` below 5 means some place is still free.
            do
                p = r.host->random() % 5;
            while (filled[p]);
            return p;
        };
        for (int c = 0; c <= KP_FIXED; c++) {
            if (!r.header[KP_H_FIRST_GROUP + kKpColours[c].flag])
                continue;
            const int p = freePlace();
            if (p < 0)
                break;
            r.wormRow[p] = uint8_t(c);
            filled[p] = true;
            used[c] = true;
            count++;
        }
        // Starts at 7 and drops once per second-group colour. The result is the top of the random
        // draw: two such colours give `random() % 6`.
        r.header[KP_H_COLOURS] = 7;
        int q = -1, rr = -1;
        for (int c = 0; c <= KP_FIXED; c++) {
            if (!r.header[KP_H_SECOND_GROUP + kKpColours[c].flag])
                continue;
            (q < 0 ? q : rr) = c;
            r.header[KP_H_COLOURS]--;
        }
        // 80 marks no colour carried from the previous row.
        if (r.nextColour != 80 && r.nextColour != q && r.nextColour != rr && r.nextColour >= 0 &&
            r.nextColour <= KP_FIXED) {
            const int p = freePlace();
            if (p >= 0) {
                r.wormRow[p] = uint8_t(r.nextColour);
                filled[p] = true;
                used[r.nextColour] = true;
                count++;
            }
        }
        const int top = r.header[KP_H_COLOURS];
        auto drawable = [&](int c) { return c != q && c != rr && c <= KP_FIXED && !used[c]; };
        while (count < 5) {
            // The draw ends when no colour is left to draw: the places left keep what they held.
            bool any = false;
            for (int c = 0; c <= top && c <= KP_FIXED; c++)
                any = any || drawable(c);
            // Also stops before `top < 0` could make the modulo below invalid.
            if (!any || top < 0)
                break;
            const int c = r.host->random() % (top + 1);
            if (!drawable(c))
                continue;
            int p = 0;
            // Random draws fill the lowest free place, unlike `freePlace`.
            while (filled[p])
                p++;
            r.wormRow[p] = uint8_t(c);
            filled[p] = true;
            used[c] = true;
            count++;
        }
        // The first colour left unused is carried into the next row.
        r.nextColour = 80;
        for (int c = 0; c <= KP_FIXED; c++)
            if (!used[c]) {
                r.nextColour = c;
                break;
            }
    }
    if (r.gameKind != 102 && !replay)
        r.host->wormRowWrite(r.wormRow, r.firstRow != 0);
}

void KpNewWorm(KpRules &r)
{
    // No new worm once the pattern rows are used up, or while the first live segment is already on
    // the board on both axes.
    if (r.patternInUse && r.rowsDone >= r.header[KP_H_STREAKS]) {
        r.newWormShown = 0;
        return;
    }
    const KpSlot *first = nullptr;
    for (int i = 0; i < r.wormLength && first == nullptr; i++)
        if (r.worm[i].cube != 0)
            first = &r.worm[i];
    if (first != nullptr && !(KpCellValue(first->x) <= 0 || KpCellValue(first->z) <= 0)) {
        r.newWormShown = 0;
        return;
    }
    r.entryAlongX = !r.entryAlongX;
    KpNextWormRow(r);
    int next = 0;
    for (int p = 0; p < 5; p++) {
        const int row = r.patternRow - 1;
        if (r.patternInUse && row >= 0 && row < 6)
            r.cubes->show(kKpFirstPatternCube + row * 5 + p, false);
        // Queue cubes already outside (x below -0.45) are skipped so they are not placed twice.
        // When the queue runs out, the slot is left at 0.
        while (next < kKpGameCubes && (r.queue[next].cube == 0 || r.queue[next].x < -0.45f))
            next++;
        if (next >= kKpGameCubes) {
            r.nextWormCubes[p] = 0;
            continue;
        }
        KpSlot &q = r.queue[next];
        if (r.entryAlongX) {
            // Cubes line up behind the edge, one 0.1 apart: x = -0.6, -0.7 and so on along X, or
            // the same spacing in z.
            moveSlot(r, q, -0.6f - 0.1f * float(p), -0.5f);
            q.direction = KP_DIR_PX;
        } else {
            moveSlot(r, q, -0.5f, -0.6f - 0.1f * float(p));
            q.direction = KP_DIR_PZ;
        }
        q.pendingTurn = KP_DIR_NONE;
        r.cubes->show(q.cube, true);
        // Row values above `KP_FIXED` leave the cube's colour as it was.
        if (r.wormRow[p] <= KP_FIXED)
            r.cubes->setColour(q.cube, r.wormRow[p]);
        r.nextWormCubes[p] = q.cube;
    }
    r.newWormPending = 0;
    r.newWormShown = 1;
    r.introFrame = 1;
    r.newLevelSwitch = 1;
    r.sceneLive = 0;
}

void KpAdvance(KpRules &r)
{
    const int32_t p = r.pacingIndex;
    int32_t n = kKpStepCounts[p][r.speed];
    if (r.speedMode == 2)
        n /= 2;
    // `subStep` cycles from 1 to n, and 1 is a cell step. For example, with n = 40 it goes 40 then
    // 1.
    r.subStep = r.subStep == n ? 1 : r.subStep + 1;
    const bool cellStep = r.subStep == 1;
    // Speed changes wait for a cell step, so a segment never crosses part of a cell at the old
    // increment and part at the new.
    if (r.speedChanged && cellStep) {
        r.stepSize = kKpStepIncrement[p][r.newSpeed];
        r.speed = r.newSpeed;
        r.speedChanged = 0;
        r.turnRun = 0;
    }
    if (cellStep && !r.turnRun) {
        r.speedMode = 1;
        r.stepSize = kKpStepIncrement[p][r.speed];
        indicatorGreen(r);
    }
    if (cellStep) {
        KpBuildBoardGrid(r);
        KpBuildCubeGrid(r);
        KpSlot &h = head(r);
        if (h.pendingTurn != KP_DIR_NONE && h.pendingTurn != h.direction) {
            h.direction = h.pendingTurn;
            h.pendingTurn = KP_DIR_NONE;
        }
        // Followers turn toward the segment ahead, on +X or +Z only.
        for (int i = r.wormLength - 1; i > r.headIndex; i--) {
            KpSlot &s = r.worm[i], &a = r.worm[i - 1];
            if (s.cube == 0 || a.cube == 0)
                continue;
            if (KpCellValue(s.x) < KpCellValue(a.x))
                s.direction = KP_DIR_PX;
            if (KpCellValue(s.z) < KpCellValue(a.z))
                s.direction = KP_DIR_PZ;
        }
    }
    if (r.newWormPending)
        KpNewWorm(r);
    if (r.subStep > 1)
        r.turnArmed = 0;
    if (cellStep) {
        KpTailCheck(r);
        r.matchCount = 0;
        KpHeadArrive(r);
        // The path of the head since the worm entered.
        const KpSlot &h = head(r);
        const int cx = KpCellOf(h.x), cz = KpCellOf(h.z);
        int found = -1;
        for (int k = 0; k < r.pathCount && found < 0; k++)
            if (r.pathCells[k][0] == cx && r.pathCells[k][1] == cz)
                found = k;
        // Revisiting a cell cuts the loop off the path. For example, with path A B C and the head
        // back on B, the count becomes 2.
        if (found >= 0) {
            r.pathCount = found + 1;
        } else if (r.pathCount < kKpPathMax) {
            r.pathCells[r.pathCount][0] = cx;
            r.pathCells[r.pathCount][1] = cz;
            r.pathCount++;
        }
    }
    if (!r.finishing && !r.stepCountdown) {
        r.blockWait = 0;
        if (r.startDelay >= 1) {
            // Undoing the count holds the worm in place for `startDelay` sub-steps.
            r.subStep--;
            r.startDelay--;
            return;
        }
        for (int i = r.headIndex; i < r.wormLength; i++) {
            KpSlot &s = r.worm[i];
            if (s.cube == 0)
                continue;
            switch (s.direction) {
            case KP_DIR_PX: moveSlot(r, s, s.x + r.stepSize, s.z); break;
            case KP_DIR_NX: moveSlot(r, s, s.x - r.stepSize, s.z); break;
            case KP_DIR_PZ: moveSlot(r, s, s.x, s.z + r.stepSize); break;
            case KP_DIR_NZ: moveSlot(r, s, s.x, s.z - r.stepSize); break;
            default: break;
            }
        }
        const KpSlot &h = head(r);
        indicatorOver(r, h);
        if (h.direction < 5 || r.turnRun) {
            r.indicatorShown = 1;
            r.indicatorRed = r.turnRun;
        }
        // While `turnRun` is set, an even sub-step doubles the increment and halves `subStep`. `n`
        // is halved at the next call, so the cycle stays aligned: `subStep` 10 of 40 becomes 5 of
        // 20.
        if (r.subStep % 2 == 0) {
            if (r.turnRun) {
                if (r.speedMode < 2) {
                    r.speedMode = 2;
                    r.subStep /= 2;
                    r.stepSize = 2 * kKpStepIncrement[p][r.speed];
                }
            } else if (r.speedMode > 1) {
                r.speedMode = 1;
                r.subStep *= 2;
                r.stepSize = kKpStepIncrement[p][r.speed];
            }
            indicatorGreen(r);
        }
    } else {
        // While waiting, the next advance lands on 1, a cell step.
        r.subStep = 0;
        if (!r.reachedExit)
            indicatorOver(r, head(r));
        if (headIsLast(r))
            r.wormSwitch = 0;
    }
}

void KpBackOff(KpRules &r)
{
    // Undoes one sub-step using the current `stepSize`.
    r.subStep--;
    for (int i = r.headIndex; i < r.wormLength; i++) {
        KpSlot &s = r.worm[i];
        if (s.cube == 0)
            continue;
        switch (s.direction) {
        case KP_DIR_PX: moveSlot(r, s, s.x - r.stepSize, s.z); break;
        case KP_DIR_NX: moveSlot(r, s, s.x + r.stepSize, s.z); break;
        case KP_DIR_PZ: moveSlot(r, s, s.x, s.z - r.stepSize); break;
        case KP_DIR_NZ: moveSlot(r, s, s.x, s.z + r.stepSize); break;
        default: break;
        }
    }
}

void KpStep(KpRules &r)
{
    r.host->sound(2);
    int live[kKpGameCubes], n = 0;
    for (int i = r.headIndex; i < r.wormLength; i++)
        if (r.worm[i].cube != 0)
            live[n++] = r.worm[i].cube;
    // Colours rotate one place toward the head: A B C becomes B C A.
    if (n > 1) {
        const int first = r.cubes->colour(live[0]);
        for (int i = 0; i < n - 1; i++)
            r.cubes->setColour(live[i], r.cubes->colour(live[i + 1]));
        r.cubes->setColour(live[n - 1], first);
    }
    // During a block countdown, with no finish under way, a step counts as pressed and checks
    // matches again.
    if (r.stepCountdown > 0 && r.finishCountdown == 0) {
        r.host->redraw(KP_REDRAW_FRAME);
        r.stepPressed = 1;
        KpBuildBoardGrid(r);
        KpBuildCubeGrid(r);
        KpCheckMatches(r);
        KpSettleWorm(r);
    }
}

void KpTurn(KpRules &r, int key)
{
    // Ignored after the run is over, or while armed with a key held; the head must also have
    // reached the board.
    if (r.runOver || (r.turnArmed && (r.leftHeld || r.rightHeld)))
        return;
    KpSlot &h = head(r);
    if (h.cube == 0 || !headAtBoard(h))
        return;
    r.turnShown = 0;
    indicatorRest(r);
    auto counting = [&](uint8_t dir) {
        if (h.pendingTurn == dir && r.stepCountdown == 0 && h.direction == dir) {
            if (++r.turnCount > 6) {
                r.turnRun = 1;
                r.turnCount = 0;
            }
        } else {
            r.turnCount = 0;
        }
        h.pendingTurn = dir;
    };
    auto across = [&](uint8_t dir) {
        r.stepCountdown = 0;
        r.graceOver = 1;
        r.turnCount = 0;
        h.pendingTurn = dir;
        r.indicatorDirection = dir;
    };
    // The key matching the head's axis counts toward `turnRun` once `turnCount` passes 6. The
    // other key turns across and cancels any countdown.
    if (h.direction == KP_DIR_PX) {
        if (key == kKpRightKey)
            counting(KP_DIR_PX);
        else if (key == kKpLeftKey)
            across(KP_DIR_PZ);
    } else if (h.direction == KP_DIR_PZ) {
        if (key == kKpRightKey)
            across(KP_DIR_PX);
        else if (key == kKpLeftKey)
            counting(KP_DIR_PZ);
    }
    if (h.pendingTurn != KP_DIR_NONE || r.turnRun) {
        r.indicatorShown = 1;
        r.indicatorRed = r.turnRun;
        indicatorOver(r, h);
    }
    if (r.stepCountdown == 0)
        r.turnArmed = 0;
}

void KpFinishTurn(KpRules &r, int key)
{
    if (!headAtBoard(head(r)))
        return;
    // Only the first live segment not being removed gets a turn. Left turns an X-mover to +Z;
    // right turns a Z-mover to +X.
    for (int i = r.headIndex; i < r.wormLength; i++) {
        KpSlot &s = r.worm[i];
        if (s.cube == 0 || inMatchList(r, s.cube))
            continue;
        if ((s.direction == KP_DIR_PX || s.direction == KP_DIR_NX) && key == kKpLeftKey) {
            s.pendingTurn = KP_DIR_PZ;
            indicatorGreen(r);
            r.turnShown = 1;
        } else if ((s.direction == KP_DIR_PZ || s.direction == KP_DIR_NZ) && key == kKpRightKey) {
            s.pendingTurn = KP_DIR_PX;
            indicatorGreen(r);
            r.turnShown = 1;
        }
        if (s.pendingTurn != KP_DIR_NONE) {
            r.indicatorShown = 1;
            indicatorOver(r, s);
        }
        break;
    }
    if (r.stepCountdown == 0)
        r.turnArmed = 0;
}

namespace {

void updateTurnMark(KpRules &r)
{
    // Marks the first live segment not being removed. If it moves on +X or +Z with no turn shown,
    // it is aimed along its own direction. With no such segment, the head is armed instead.
    for (int i = r.headIndex; i < r.wormLength; i++) {
        KpSlot &s = r.worm[i];
        if (s.cube == 0 || inMatchList(r, s.cube))
            continue;
        if (r.turnShown) {
            indicatorOver(r, s);
        } else if (s.direction == KP_DIR_PX || s.direction == KP_DIR_PZ) {
            s.pendingTurn = s.direction;
            r.indicatorShown = 1;
            indicatorOver(r, s);
            r.turnShown = 1;
        }
        return;
    }
    KpArmTurn(r);
}

}  // namespace

void KpFinishUpdate(KpRules &r)
{
    // The countdown starts at 7. Matched cubes show when the remaining count is odd, so they blink
    // and end hidden at 0.
    if (r.finishCountdown > 0) {
        const bool allExits = r.exitsReached == r.exitCount;
        if (allExits && r.finishCountdown == 1)
            r.host->sound(10);
        else if (r.finishCountdown == 6 && !allExits)
            r.host->sound(headIsLast(r) ? 5 : 4);
        if (r.finishCountdown == 7) {
            r.host->redraw(KP_REDRAW_BOARD);
            r.fullRedraw = 0;
            r.sceneLive = 1;
            r.indicatorLive = !headIsLast(r);
            r.introFrame = 0;
        } else {
            r.blinkMode = 1;
            r.fullRedraw = 0;
        }
        r.turnArmed = 1;
        r.finishCountdown--;
        for (int i = 0; i < r.matchCount; i++)
            r.cubes->show(r.matchList[i], r.finishCountdown % 2 == 1);
        if (!r.reachedExit)
            updateTurnMark(r);
        return;
    }
    r.blinkMode = 0;
    // Each removed cube goes to the queue, parked and hidden, and is lifted to height 5. A full
    // queue drops the slot.
    for (int i = 0; i < r.matchCount; i++) {
        const int cube = r.matchList[i];
        for (KpSlot &l : r.looseCubes)
            if (l.cube == cube) {
                if (KpSlot *q = freeSlot(r.queue)) {
                    *q = l;
                    park(r, *q);
                }
                l = KpSlot();
            }
        for (int w = r.headIndex; w < r.wormLength; w++)
            if (r.worm[w].cube == cube) {
                if (KpSlot *q = freeSlot(r.queue)) {
                    *q = r.worm[w];
                    park(r, *q);
                }
                r.worm[w] = KpSlot();
            }
        r.cubes->show(cube, false);
        r.cubes->place(cube, 5, 5, 5);
    }
    // The live segments left: one unbroken run from k >= 1 makes k the head.
    int k = -1, m = -1;
    bool broken = false;
    for (int i = 0; i < r.wormLength; i++) {
        if (r.worm[i].cube == 0)
            continue;
        if (k < 0)
            k = i;
        else if (i != m + 1)
            broken = true;
        m = i;
    }
    // For example, slots 0 and 1 removed with 2 to 4 live makes 2 the head. A gap, or a live slot
    // 0, means no shift.
    if (k >= 1 && k <= 4 && !broken && k != r.headIndex) {
        r.headIndex = k;
        r.headShift = 1;
    } else {
        r.headShift = 0;
    }
    KpTailCheck(r);
    const int32_t streaks = r.header[KP_H_STREAKS];
    // The last pattern row ends a level with a pattern only: without one the count goes on past 99.
    const bool lost = (!r.patternInUse && !r.tailInside && !r.headShift) ||
                      (r.patternInUse && !r.headShift && r.rowsDone == streaks);
    if (lost) {
        r.levelRunning = 0;
        r.runOver = 1;
        r.levelLost = 1;
    }
    if (r.headShift)
        for (int i = r.headIndex + 1; i < r.wormLength; i++)
            r.worm[i].pendingTurn = KP_DIR_NONE;
    // With no head shift the worm is finished: always with a pattern, and without one only if its
    // tail is inside.
    if ((!r.patternInUse && r.tailInside && !r.headShift) || (r.patternInUse && !r.headShift)) {
        finishWorm(r);
        if (r.reachedExit && r.exitsReached != r.exitCount)
            r.host->winAnimation(1);
        else
            r.pathCount = 0;
        r.rowsDone++;
        patternDisplayStep(r);
        r.host->redraw(KP_REDRAW_FRAME);
        r.startDelay = 5;
        KpArmTurn(r);
        if (wormEmpty(r) && !KpLevelWon(r) && !r.levelLost)
            loseLevel(r);
    }
    KpBuildBoardGrid(r);
    KpBuildCubeGrid(r);
    r.sceneLive = 1;
    r.finishing = 0;
}

bool KpLevelWon(const KpRules &r)
{
    // A level with no exits is never won.
    return r.exitCount > 0 && r.exitsReached >= r.exitCount;
}
