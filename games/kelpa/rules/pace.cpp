// The pace of play: the step tables by pacing and speed, the five-byte frame record and the key state
// it carries, a recorded frame applied, and the tick's rule drive (live or played back, the early turn).
#include <string.h>

#include "kelpa/kprules.h"

// Sub-steps a segment takes to cross one cell, indexed by `[pacingIndex][speed]`. `KpAdvance`
// halves the value while `speedMode` is 2. For example, pacing 0 at speed 0 gives 40 sub-steps per
// cell.
const int32_t kKpStepCounts[3][9] = {
    {40, 30, 20, 16, 12, 10, 8, 6, 5},
    {72, 56, 42, 32, 24, 18, 14, 10, 8},
    {120, 90, 60, 48, 36, 30, 24, 18, 15},
};
// A cell is 0.1 wide in position units, since `KpCellValue` scales by 100 and `KpCellOf` divides
// by 10. So n increments of `0.1 / n` cross exactly one cell.
#define KP_INC(n) float(0.1 / (n))
// Each entry pairs with the count at the same index, so count times increment is 0.1. For example,
// 40 × 0.0025 = 0.1.
const float kKpStepIncrement[3][9] = {
    {KP_INC(40), KP_INC(30), KP_INC(20), KP_INC(16), KP_INC(12), KP_INC(10), KP_INC(8), KP_INC(6), KP_INC(5)},
    {KP_INC(72), KP_INC(56), KP_INC(42), KP_INC(32), KP_INC(24), KP_INC(18), KP_INC(14), KP_INC(10), KP_INC(8)},
    {KP_INC(120), KP_INC(90), KP_INC(60), KP_INC(48), KP_INC(36), KP_INC(30), KP_INC(24), KP_INC(18), KP_INC(15)},
};
// Countdown length, in steps, that `KpCheckMatches` starts on a block, indexed by `pacingIndex`.
const int32_t kKpWaitSteps[4] = {7, 15, 21, 1};

// The 32-bit word goes out low byte first in bytes 0 to 3, and byte 4 holds the low 8 bits of the
// 22-bit time. Every field is masked to its width, so oversized values wrap: `steps` 17 is stored
// as 1. Bit 19 is left zero.
void KpEncodeFrame(const KpFrameInput &in, uint8_t out[5])
{
    // For example, a time of 0x123456 puts 0x1234 in the word's low 14 bits and 0x56 in byte 4.
    const uint32_t time = in.time & 0x3FFFFF;
    const uint32_t word = uint32_t(in.left & 1) << 31 | uint32_t(in.right & 1) << 30 |
                          uint32_t(in.turnState & 3) << 28 | uint32_t(in.mayTurn & 1) << 27 |
                          uint32_t(in.mayStep & 1) << 26 | uint32_t(in.steps & 15) << 22 |
                          uint32_t(in.edge & 3) << 20 | uint32_t(in.turnRun & 1) << 18 |
                          uint32_t(in.speed & 15) << 14 | (time >> 8);
    for (int k = 0; k < 4; k++)
        out[k] = uint8_t(word >> (8 * k));
    out[4] = uint8_t(time);
}

// Inverse of `KpEncodeFrame`. A frame survives the round trip only in its masked values.
KpFrameInput KpDecodeFrame(const uint8_t f[5])
{
    const uint32_t w = uint32_t(f[0]) | uint32_t(f[1]) << 8 | uint32_t(f[2]) << 16 | uint32_t(f[3]) << 24;
    KpFrameInput in;
    in.left = int32_t(w >> 31 & 1);
    in.right = int32_t(w >> 30 & 1);
    in.turnState = int32_t(w >> 28 & 3);
    in.mayTurn = int32_t(w >> 27 & 1);
    in.mayStep = int32_t(w >> 26 & 1);
    in.steps = int32_t(w >> 22 & 15);
    in.edge = int32_t(w >> 20 & 3);
    in.turnRun = int32_t(w >> 18 & 1);
    in.speed = int32_t(w >> 14 & 15);
    // 14 bits from the word and 8 from byte 4 rebuild the 22-bit time.
    in.time = (w & 0x3FFF) << 8 | f[4];
    return in;
}

// Live play (`liveFrame`) and playback both go through this one path. It copies the key state,
// runs the frame's steps, flags a speed change and handles turns. It returns the low byte of the
// time.
int KpApplyReplayFrame(KpRules &r, const uint8_t frame[5])
{
    const KpFrameInput in = KpDecodeFrame(frame);
    r.leftHeld = in.left;
    r.rightHeld = in.right;
    r.turnState = in.turnState;
    r.mayTurn = in.mayTurn;
    r.mayStep = in.mayStep;
    r.pendingSteps = in.steps;
    r.keyEdge = in.edge;
    r.turnRun = in.turnRun;
    // The frame's step count includes `stepPhase`, so only the excess runs. For example, steps 3
    // with phase 1 runs `KpStep` twice and leaves `pendingSteps` at 1.
    while (r.pendingSteps - r.stepPhase > 0) {
        KpStep(r);
        r.pendingSteps--;
    }
    // The field holds 0 to 15, but the step tables have nine speed columns, so the speed is
    // clamped to 8.
    const int32_t speed = in.speed > 8 ? 8 : in.speed;
    // The change is only flagged here; `KpAdvance` applies `newSpeed` at the next cell step.
    if (speed != KpDecodeFrame(r.lastFrame).speed || speed != r.speed) {
        r.newSpeed = speed;
        r.speedChanged = 1;
    }
    // A fresh key edge during the finish countdown turns a finishing segment. Otherwise, a held
    // key that does not match `turnState` (1 with left, 2 with right) resets the count; a match
    // turns the head when allowed.
    if (r.keyEdge == 1 && r.finishCountdown > 0) {
        KpFinishTurn(r, kKpLeftKey);
    } else if (r.keyEdge == 2 && r.finishCountdown > 0) {
        KpFinishTurn(r, kKpRightKey);
    } else if (!((r.turnState == 1 && r.leftHeld) || (r.turnState == 2 && r.rightHeld))) {
        r.turnCount = 0;
    } else if (r.mayTurn && !r.finishing) {
        KpTurn(r, r.turnState == 1 ? kKpLeftKey : kKpRightKey);
    }
    // The next frame compares its speed with this stored frame.
    memcpy(r.lastFrame, frame, 5);
    return frame[4];
}

// Side 0 is left and any other value is right. Repeats while the key is held change nothing. An
// edge (1 left, 2 right) is set only when `turnState` changes or `releaseLatch` is set, so
// pressing the side already in `turnState` gives edge 0.
void KpKeyDown(KpRules &r, int side)
{
    if (side == 0) {
        if (r.leftHeld)
            return;
        r.keyEdge = r.releaseLatch || r.turnState != 1 ? 1 : 0;
        r.leftHeld = 1;
        r.turnState = 1;
    } else {
        if (r.rightHeld)
            return;
        r.keyEdge = r.releaseLatch || r.turnState != 2 ? 2 : 0;
        r.rightHeld = 1;
        r.turnState = 2;
    }
}

// Releasing one key while the other is held hands `turnState` to the other side. Releasing the
// last one clears `turnState` and `turnRun`. `releaseLatch` then makes the next press an edge even
// on the same side.
void KpKeyUp(KpRules &r, int side)
{
    int32_t &held = side == 0 ? r.leftHeld : r.rightHeld;
    const int32_t other = side == 0 ? r.rightHeld : r.leftHeld;
    if (!held)
        return;
    if (other) {
        r.turnState = side == 0 ? 2 : 1;
    } else {
        r.turnRun = 0;
        r.turnState = 0;
    }
    held = 0;
    r.releaseLatch = r.turnArmed && r.turnState == 0;
}

// Refused during replay, while finishing, or when `mayStep` is 0; the return value says whether
// the step was taken. Outside a running level the step runs at once. Inside one it is queued for
// the next frame, unless paused.
bool KpStepKey(KpRules &r)
{
    if (r.replayPlaying || r.finishing || !r.mayStep)
        return false;
    if (!r.levelRunning) {
        KpStep(r);
        const int32_t live = r.wormLength - r.headIndex;
        // `stepPhase` cycles over the live segment count; for example, with 5 live segments phase
        // 4 goes to 0. No live segment resets it to 0 rather than dividing by zero.
        r.stepPhase = live > 0 ? (r.stepPhase + 1) % live : 0;
        return true;
    }
    if (r.paused)
        return false;
    r.pendingSteps++;
    return true;
}

namespace {

// The frame of live play. At most 15 steps ride in one frame; the rest wait for the next.
void liveFrame(KpRules &r, KpDriveState &d)
{
    // The cap is 15 because the `steps` field is 4 bits. For example, pending 14 with phase 3: sum
    // 17, total 15, phase 3, so 12 steps run now and 2 carry over.
    const int32_t sum = r.pendingSteps + r.stepPhase;
    const int32_t total = sum > 15 ? 15 : sum;
    const int32_t phase = r.stepPhase < total ? r.stepPhase : total;
    const int32_t carryPhase = r.stepPhase - phase, carrySteps = r.pendingSteps - (total - phase);
    KpFrameInput in;
    in.left = r.leftHeld;
    in.right = r.rightHeld;
    in.turnState = r.turnState;
    in.mayTurn = r.mayTurn;
    in.mayStep = r.mayStep;
    in.steps = total;
    in.edge = r.keyEdge;
    in.turnRun = r.turnRun;
    in.speed = r.speedIndex;
    in.time = r.elapsedTenths;
    KpEncodeFrame(in, d.frame);
    // Saved so that `KpEarlyTurn` can restore the turn counters and rebuild this frame's step
    // count.
    d.savedTurnCount = r.turnCount;
    d.savedTurnRun = r.turnRun;
    d.savedTotal = total;
    // With the phase set, the apply loop runs `total - phase` steps.
    r.stepPhase = phase;
    KpApplyReplayFrame(r, d.frame);
    // This passes `false`, where `KpEarlyTurn` passes `true` for its rewritten frame.
    if (r.gameKind != 102)
        r.host->recordFrame(d.frame, false);
    // The carried amounts wait for the next frame. The edge is cleared so that one press acts only
    // once.
    r.pendingSteps = carrySteps;
    r.stepPhase = carryPhase;
    r.keyEdge = 0;
}

}  // namespace

// Does nothing unless a level is running and not paused. A playback frame is copied, applied, and
// sets the clock; otherwise a live frame is built. Then the tick either waits out a countdown or
// finish, or advances one sub-step.
int KpDriveFrame(KpRules &r, KpDriveState &d, const uint8_t *playback)
{
    if (!r.levelRunning || r.paused)
        return KP_FRAME_IDLE;
    if (playback != nullptr) {
        memcpy(d.frame, playback, 5);
        KpApplyReplayFrame(r, d.frame);
        r.elapsedTenths = KpDecodeFrame(d.frame).time;
    } else {
        liveFrame(r, d);
    }
    if (r.finishing || r.stepCountdown) {
        if (r.stepCountdown > 0) {
            // At zero, stepping and turning stay off until the next advance turns them back on.
            if (--r.stepCountdown == 0)
                r.mayTurn = r.mayStep = 0;
            r.graceOver = 1;
            return KP_FRAME_WAITED;
        }
        KpFinishUpdate(r);
        // A win needs every exit reached and the finish countdown run out. The level then stops
        // and `KpFinishUpdate` runs once more.
        if (KpLevelWon(r) && r.finishCountdown == 0) {
            r.levelRunning = 0;
            KpFinishUpdate(r);
            return KP_FRAME_WON;
        }
        return r.levelLost ? KP_FRAME_LOST : KP_FRAME_WAITED;
    }
    KpAdvance(r);
    r.graceOver = 0;
    // Each advance re-enables stepping and turning.
    r.mayStep = r.mayTurn = 1;
    return r.levelLost ? KP_FRAME_LOST : KP_FRAME_MOVED;
}

// Undoes the last sub-step and restores the turn counters `liveFrame` saved. It applies a frame
// with no steps, then overwrites the last recorded frame (passing `true`) with the saved total
// plus phase, and advances again.
void KpEarlyTurn(KpRules &r, KpDriveState &d)
{
    KpBackOff(r);
    // With `pendingSteps` at 0, applying sets it equal to `stepPhase`, so the apply loop runs no
    // step.
    r.pendingSteps = 0;
    r.turnCount = d.savedTurnCount;
    r.turnRun = d.savedTurnRun;
    const int32_t saved = d.savedTotal;
    KpFrameInput in;
    in.left = r.leftHeld;
    in.right = r.rightHeld;
    in.turnState = r.turnState;
    in.mayTurn = r.mayTurn;
    in.mayStep = r.mayStep;
    in.steps = r.stepPhase;
    in.edge = r.keyEdge;
    in.turnRun = r.turnRun;
    in.speed = r.speedIndex;
    in.time = r.elapsedTenths;
    KpEncodeFrame(in, d.frame);
    KpApplyReplayFrame(r, d.frame);
    // For example, a saved total of 4 with phase 2 records 6 steps; the sum is capped at 15.
    in.steps = saved + r.stepPhase > 15 ? 15 : saved + r.stepPhase;
    KpEncodeFrame(in, d.frame);
    // Later speed comparisons see the rewritten frame.
    memcpy(r.lastFrame, d.frame, 5);
    if (r.gameKind != 102)
        r.host->recordFrame(d.frame, true);
    KpAdvance(r);
    d.savedTotal = 0;
    r.pendingSteps = r.stepPhase = r.keyEdge = 0;
    r.graceOver = 0;
    r.mayStep = r.mayTurn = 1;
}
