// The tick on the virtual clock inside a running game: its pacing, the clock texts and the time
// spent in another window.
#include <string.h>

#include "kelpa/kprules.h"
#include "support.h"
#include "vokplat/savefile.h"
#include "vokplat/window.h"
#include "vokscore/vokpath.h"

using namespace kptest;

TEST_F(Game, TickPacingClockAndInactiveTime)
{
    face->gameKind = 101;
    face->levelFamily = 0;
    DWORD tenTicks = 0;
    std::string atStart, afterTwoSeconds, afterClickActive, afterActive;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 21)
            return;
        HWND w = kpModule().gameWindow;
        KpFrameTick();
        // No frame shorter than 25 ms: ten ticks take at least 250 ms.
        const DWORD t0 = timeGetTime();
        for (int i = 0; i < 10; i++)
            KpFrameTick();
        tenTicks = timeGetTime() - t0;
        KpTestLevel(kpButton(KP_BTN_START));
        KpFrameTick();
        atStart = KpClockText();
        while (kpRules().elapsedTenths < 20 && !kpRules().levelLost)
            KpFrameTick();
        afterTwoSeconds = KpClockText();
        // Three seconds in another window (the level pauses), back by a click: still counted.
        SendMessageA(w, WM_ACTIVATE, WA_INACTIVE, 0);
        Sleep(3000);
        SendMessageA(w, WM_ACTIVATE, WA_CLICKACTIVE, 0);
        KpFrameTick();
        afterClickActive = KpClockText();
        // Back by WA_ACTIVE: the time away is taken off and the level runs on.
        SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
        KpFrameTick();
        KpFrameTick();
        afterActive = KpClockText();
    };
    EXPECT_EQ(run({{WM_USER + 21, 0}}), 0);
    EXPECT_GE(tenTicks, 250u);
    EXPECT_LT(tenTicks, 400u);
    EXPECT_EQ(atStart, " 00:00 ");
    EXPECT_EQ(afterTwoSeconds, " 00:02 ");
    EXPECT_EQ(afterClickActive, " 00:05 ");
    EXPECT_EQ(afterActive, " 00:02 ");
    EXPECT_EQ(kpRules().paused, 0);
}


// A level whose replay cannot be made: the player is told, and in kind 101 the time the results
// screen enters carries no replay's name, neither the title an earlier level left nor its last replay.
namespace {

struct NoReplayCase {
    int kind;
    bool writeFailed, recordingOff;
    bool told, titleCleared, lastGone;
    bool blockOut = false;  // a folder stands where the replay goes: its save fails as on a full disk
};

}  // namespace

class NoReplay : public Game {
protected:
    void levelWithoutReplay(const NoReplayCase &c);
};

void NoReplay::levelWithoutReplay(const NoReplayCase &c)
{
    face->gameKind = 101;
    face->levelFamily = 0;
    std::string title = "unset";
    bool lastGone = false, told = false;
    int made = -1;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 22)
            return;
        KpFrameTick();
        KpTestLevel(kpButton(KP_BTN_START));
        for (int i = 0; i < 20; i++)
            KpFrameTick();
        snprintf(face->titleText, sizeof face->titleText, "kp_OLD.rep");
        char last[64];
        snprintf(last, sizeof last, "kp_%s_last.rep", kpReplay().player);
        const std::string lastPath = VokMakeWritePath("kp\\", "%s", last);
        ASSERT_TRUE(PlatSaveFile(lastPath.c_str(), "x", 1));
        // A recording that lost bytes (a full disk) makes no replay.
        kpReplay().writeFailed = c.writeFailed;
        if (c.recordingOff)
            kpReplay().recordingOn = 0;
        kpReplay().gameKind = c.kind;
        const std::string out = KpReplayPath(kpReplay(), KpReplayName(kpReplay()).c_str());
        if (c.blockOut) {
            // A replay another run left under this player's name would take the folder's place.
            DeleteFileA(out.c_str());
            ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
        }
        PlatMsgBoxReset();
        face->messageText = nullptr;
        // The message answers the key waiting for it.
        if (c.told)
            PostMessageA(kpModule().gameWindow, WM_KEYDOWN, VK_RETURN, 0);
        made = KpAssembleReplay();
        told = face->messageText != nullptr && strstr(face->messageText, "Cannot create") != nullptr;
        title = face->titleText;
        lastGone = GetFileAttributesA(lastPath.c_str()) == INVALID_FILE_ATTRIBUTES;
        DeleteFileA(lastPath.c_str());
        if (c.blockOut)
            RemoveDirectoryA(out.c_str());
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 22, 0}}), 0);
    EXPECT_EQ(made, c.recordingOff ? 1 : 0);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(title, c.titleCleared ? "" : "kp_OLD.rep");
    EXPECT_EQ(lastGone, c.lastGone);
}

TEST_F(NoReplay, AKind101LevelWithoutItsReplaySaysSoAndNamesNoOtherReplay)
{
    levelWithoutReplay({101, true, false, true, true, true});
}

// A recording that could not start said so then: the time still names no earlier replay.
TEST_F(NoReplay, AKind101LevelThatRecordedNothingNamesNoOtherReplay)
{
    levelWithoutReplay({101, false, true, false, true, true});
}

// A replay of a player's own level (kind 100) that cannot be saved is told too, as the results
// screen's Save button asks for it; the title and the last replay are no business of this kind.
TEST_F(NoReplay, AKind100ReplayThatCannotBeSavedIsTold)
{
    levelWithoutReplay({100, false, false, true, false, false, true});
}

TEST_F(NoReplay, AKind100LevelWithoutItsReplayIsTold)
{
    levelWithoutReplay({100, true, false, true, false, false});
}

// The editor's levels record nothing and leave the title and the last replay alone.
TEST_F(NoReplay, AnEditorLevelLeavesTheTitleAndTheLastReplay)
{
    levelWithoutReplay({102, false, true, false, false, false});
}

// The turn keys are polled against the held-key state: a key still down is no new press, a release
// is a change, both pressed in one poll turn right, and the player's own left key replaces the arrow.
TEST_F(Game, PollTurnKeysFollowsTheHeldKeys)
{
    face->gameKind = 101;
    face->levelFamily = 0;
    struct Seen {
        int changed, left, right, state;
        bool operator==(const Seen &o) const
        {
            return changed == o.changed && left == o.left && right == o.right && state == o.state;
        }
    };
    std::vector<Seen> seen;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 23)
            return;
        HWND w = kpModule().gameWindow;
        KpRules &r = kpRules();
        auto poll = [&]() {
            const int changed = KpPollTurnKeys();
            seen.push_back({changed, r.leftHeld, r.rightHeld, r.turnState});
        };
        poll();
        VokKey(w, VK_LEFT, TRUE);
        poll();
        poll();
        VokKey(w, VK_RIGHT, TRUE);
        poll();
        VokKey(w, VK_RIGHT, FALSE);
        poll();
        VokKey(w, VK_LEFT, FALSE);
        poll();
        VokKey(w, VK_LEFT, TRUE);
        VokKey(w, VK_RIGHT, TRUE);
        poll();
        VokKey(w, VK_LEFT, FALSE);
        VokKey(w, VK_RIGHT, FALSE);
        poll();
        // The player's left key: the arrow is no turn key then.
        const int32_t keptKey = kpSettings().keys[1];
        kpSettings().keys[1] = 'A';
        VokKey(w, VK_LEFT, TRUE);
        poll();
        VokKey(w, 'A', TRUE);
        poll();
        VokKey(w, 'A', FALSE);
        VokKey(w, VK_LEFT, FALSE);
        poll();
        kpSettings().keys[1] = keptKey;
        MSG msg;
        while (PeekMessageA(&msg, w, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 23, 0}}), 0);
    const std::vector<Seen> expected = {
        {0, 0, 0, 0}, {1, 1, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 2}, {1, 1, 0, 1}, {1, 0, 0, 0},
        {1, 1, 1, 2}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 1}, {1, 0, 0, 0},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); i++)
        EXPECT_TRUE(seen[i] == expected[i]) << "poll " << i << ": " << seen[i].changed << " " << seen[i].left << " "
                                            << seen[i].right << " " << seen[i].state;
}

// A level played frame by frame: what the window shows after each running frame is what a full
// redraw of the same state shows (F1's path), so no cube is left behind where it stood.
namespace {

struct KeptPicture {
    std::vector<uint8_t> colour, depth, savedColour, savedDepth;
    KpSwitches switches;
    int dirty[4] = {};
};

// A 16-bit map's rows in picture order (the screen's rows run bottom-up in memory).
const uint8_t *rowOf(const br_pixelmap *pm, int y)
{
    return static_cast<const uint8_t *>(pm->pixels) + ptrdiff_t(y) * pm->row_bytes;
}

void keepMap(std::vector<uint8_t> &to, const br_pixelmap *pm)
{
    const size_t row = size_t(pm->width) * 2;
    to.resize(row * pm->height);
    for (int y = 0; y < pm->height; y++)
        memcpy(to.data() + row * y, rowOf(pm, y), row);
}

void putMap(br_pixelmap *pm, const std::vector<uint8_t> &from)
{
    const size_t row = size_t(pm->width) * 2;
    for (int y = 0; y < pm->height; y++)
        memcpy(const_cast<uint8_t *>(rowOf(pm, y)), from.data() + row * y, row);
}

KeptPicture keepPicture()
{
    KeptPicture k;
    KpScreen *s = kpRenderer().screen;
    keepMap(k.colour, s->colour);
    keepMap(k.depth, s->depth);
    keepMap(k.savedColour, kpRenderer().savedColour);
    keepMap(k.savedDepth, kpRenderer().savedDepth);
    k.switches = kpSwitches();
    k.dirty[0] = s->dirtyX, k.dirty[1] = s->dirtyY, k.dirty[2] = s->dirtyRight, k.dirty[3] = s->dirtyBottom;
    return k;
}

void putPicture(const KeptPicture &k)
{
    KpScreen *s = kpRenderer().screen;
    putMap(s->colour, k.colour);
    putMap(s->depth, k.depth);
    putMap(kpRenderer().savedColour, k.savedColour);
    putMap(kpRenderer().savedDepth, k.savedDepth);
    kpSwitches() = k.switches;
    s->dirtyX = k.dirty[0], s->dirtyY = k.dirty[1], s->dirtyRight = k.dirty[2], s->dirtyBottom = k.dirty[3];
}

int endScreen(unsigned)
{
    return 1;
}

}  // namespace

TEST_F(Game, EveryRunningFrameShowsWhatAFullRedrawShows)
{
    face->gameKind = 101;
    face->levelFamily = 0;
    KpSetPopupScreen(endScreen);
    int frames = 0, worms = 0, badFrame = -1, badPixels = 0;
    bool ended = false;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 24)
            return;
        HWND w = kpModule().gameWindow;
        KpRules &r = kpRules();
        std::vector<uint32_t> shown(640 * 480), whole(640 * 480);
        int cw = 0, ch = 0;
        KpFrameTick();
        KpTestLevel(kpButton(KP_BTN_START));
        // Turns and steps on a fixed pattern, so the worms move, match, settle and come anew.
        uint32_t rng = 12345;
        int lastRow = r.rowsDone;
        while (frames < 8000 && r.levelRunning && badFrame < 0) {
            rng = rng * 1103515245u + 12345u;
            const int pick = int((rng >> 16) % 40);
            if (pick < 2) {
                const int key = pick == 0 ? VK_LEFT : VK_RIGHT;
                SendMessageA(w, WM_KEYDOWN, WPARAM(key), 0);
                SendMessageA(w, WM_KEYUP, WPARAM(key), 0);
            } else if (pick == 2) {
                SendMessageA(w, WM_KEYDOWN, VK_SPACE, 0);
            }
            KpFrameTick();
            frames++;
            if (r.rowsDone != lastRow)
                worms++, lastRow = r.rowsDone;
            if (!r.levelRunning || kpObjects().setupPending) {
                ended = true;
                break;
            }
            ASSERT_TRUE(VokCaptureWindow(w, shown.data(), int(shown.size()), &cw, &ch));
            const KeptPicture kept = keepPicture();
            KpRedrawWhole(true);
            ASSERT_TRUE(VokCaptureWindow(w, whole.data(), int(whole.size()), &cw, &ch));
            int differ = 0;
            for (size_t i = 0; i < shown.size(); i++)
                differ += shown[i] != whole[i];
            if (differ > 0) {
                badFrame = frames;
                badPixels = differ;
                VokCaptureWindowPng(w, "/tmp/kelpa_ghost_whole.png");
            }
            putPicture(kept);
        }
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 24, 0}}), 0);
    KpSetPopupScreen(nullptr);
    EXPECT_EQ(badFrame, -1) << badPixels << " pixels differ";
    // The whole level, worms entering one after another to its end.
    EXPECT_TRUE(ended) << frames << " frames";
    EXPECT_GE(worms, 2);
    EXPECT_GT(frames, 200);
}

// A turn asked for shows the arrow over the head: a mark of many pixels round the head's place,
// not a few pixels inside its cube.
TEST_F(Game, TheTurnMarkShowsOverTheHead)
{
    face->gameKind = 101;
    face->levelFamily = 0;
    int markPixels = 0, markX = -1, markY = -1, headX = -1, headY = -1, shown = 0;
    hostLog().onMessage = [&](UINT m, WPARAM) {
        if (m != WM_USER + 25)
            return;
        HWND w = kpModule().gameWindow;
        KpRules &r = kpRules();
        KpFrameTick();
        KpTestLevel(kpButton(KP_BTN_START));
        // On the board, moving along x: ask for a turn to z.
        for (int i = 0; i < 400 && r.worm[r.headIndex].x < -0.3f; i++)
            KpFrameTick();
        SendMessageA(w, WM_KEYDOWN, VK_LEFT, 0);
        KpFrameTick();
        shown = r.indicatorShown;
        KpScreen *s = kpRenderer().screen;
        br_actor *arrow = kpObjects().arrow;
        KpRedrawWhole(false);
        std::vector<uint8_t> with, without;
        keepMap(with, s->colour);
        const br_matrix34 at = arrow->t.t.mat;
        BrMatrix34Translate(&arrow->t.t.mat, 100, 100, 100);
        KpRedrawWhole(false);
        arrow->t.t.mat = at;
        keepMap(without, s->colour);
        long sx = 0, sy = 0;
        for (int y = 0; y < s->colour->height; y++)
            for (int x = 0; x < s->colour->width; x++) {
                const size_t at = (size_t(y) * s->colour->width + size_t(x)) * 2;
                if (memcmp(with.data() + at, without.data() + at, 2) != 0)
                    markPixels++, sx += x, sy += y;
            }
        if (markPixels > 0)
            markX = int(sx / markPixels), markY = int(sy / markPixels);
        br_vector3 centre = {{0, 0.05f, 0}};
        int out[3] = {};
        br_actor *head = kpObjects().worm[r.headIndex].cube;
        KpProjectPoint(head, centre, out, kpRenderer().scene->camera, s->colour);
        headX = out[0], headY = out[1];
        SendMessageA(w, WM_KEYUP, VK_LEFT, 0);
        PostMessageA(host, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({{WM_USER + 25, 0}}), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_GT(markPixels, 80);
    EXPECT_NEAR(markX, headX, 20);
    EXPECT_NEAR(markY, headY, 25);
}
