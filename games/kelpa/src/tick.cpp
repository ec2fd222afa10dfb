// The frame tick: set-up and the playback's intro, the clock texts, the recording or the playback of
// a frame, the won and lost paths, the early turn, time spent in another window, and the pacing
// (frames at most every 25 ms; a still screen draws none).
#include <stdio.h>
#include <string.h>

#include <string>

#include "kelpa/kelpa.h"
#include "kelpa/kpeditor.h"
#include "kelpa/kprules.h"
#include "gamestate.h"
#include "pannix/pxfont.h"
#include "vokplat/window.h"
#include "vokscore/vokloading.h"
#include "vokscore/vokpopup.h"

using namespace kpgame;

namespace {

DWORD g_lastFrame = 0;
const int32_t kMinFrameTime[4] = {50, 25, 16, 1};

}  // namespace

int KpPollTurnKeys()
{
    const KpSettings &k = kpSettings();
    const int leftKey = (k.keys[1] & 0xFF) != 0 ? (k.keys[1] & 0xFF) : VK_LEFT;
    const int rightKey = (k.keys[0] & 0xFF) != 0 ? (k.keys[0] & 0xFF) : VK_RIGHT;
    KpRules &r = g_rules;
    // A side whose key differs from what the rules hold goes down or up: 1 when it did.
    auto follow = [&r](int key, bool held, int side) {
        const bool down = GetAsyncKeyState(key) < 0;
        if (down == held)
            return 0;
        if (down)
            KpKeyDown(r, side);
        else
            KpKeyUp(r, side);
        return 1;
    };
    const int left = follow(leftKey, r.leftHeld != 0, 0);
    const int right = follow(rightKey, r.rightHeld != 0, 1);
    return left | right;
}

void KpFlushPresents()
{
    // Pictures reach the window when messages are looked at: a sequence that holds the main thread
    // (the intro, the win animation) looks without taking any.
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

namespace {

void clockText(uint32_t tenths, bool withTenths)
{
    if (withTenths)
        snprintf(g_clockText, sizeof g_clockText, " %.2u:%.2u.%.1u ", tenths / 600, (tenths / 10) % 60, tenths % 10);
    else
        snprintf(g_clockText, sizeof g_clockText, " %.2u:%.2u ", tenths / 600, (tenths / 10) % 60);
}

void renderStatusPresent()
{
    KpScreen *s = kpRenderer().screen;
    KpRenderFrame(s);
    KpDrawStatus(s);
    KpPresentFrame(s);
}

// The playback's intro: the level, then "REPLAY" (and the player in kind 101) blinking three times.
void playbackIntro()
{
    KpScreen *s = kpRenderer().screen;
    KpSwitches &sw = kpSwitches();
    const VokInterFace *f = kpModule().interFace;
    const int language = f != nullptr ? f->language : 0;
    sw.introFrame = 1;
    sw.sceneLive = 0;
    KpRenderFrame(s);
    FadeInGame(s->colour);
    KpResources &res = kpResources();
    for (int i = 0; i < 3; i++) {
        sw.introFrame = 1;
        sw.fullRedraw = 1;
        // The first worm waits at the entry as in a level's own start: drawn as what moves, over the
        // picture the frame keeps.
        sw.sceneLive = 1;
        KpRenderFrame(s);
        sw.sceneLive = 0;
        if (g_rules.gameKind == 101 && res.fonts != nullptr) {
            PxLockFonts();
            if (PxSelectFont(res.fonts, 2) != nullptr) {
                char line[64];
                snprintf(line, sizeof line, KpGetText(language, 3), g_files.replayPlayer);
                PxShowText(s->colour, 25, 75, line);
            }
            PxUnlockFonts();
        }
        sw.introFrame = 1;
        KpPresentFrame(s);
        KpFlushPresents();
        Sleep(250);
        if (res.fonts != nullptr) {
            PxLockFonts();
            if (PxSelectFont(res.fonts, 2) != nullptr) {
                const char *text = KpGetText(language, 2);
                PxShowText(s->colour, KpReplayTextX(text), 30, text);
            }
            PxUnlockFonts();
        }
        sw.introFrame = 1;
        KpPresentFrame(s);
        KpFlushPresents();
        Sleep(500);
    }
    sw.introFrame = 1;
    sw.sceneLive = 0;
    sw.fullRedraw = 1;
    sw.presentSuppressed = 1;
    g_introShown = 1;
}

// What the last frame drawn showed beside the switches: a tick that would show the same again
// draws nothing.
struct Shown {
    bool valid = false;
    int32_t running = 0, paused = 0, editor = 0;
    char clock[sizeof g_clockText] = {};
};
Shown g_shown;

Shown shownNow()
{
    Shown s;
    s.valid = true;
    s.running = g_rules.levelRunning;
    s.paused = g_rules.paused;
    s.editor = kpObjects().editorOpen;
    memcpy(s.clock, g_clockText, sizeof s.clock);
    return s;
}

// Nothing moves and nothing asked for a picture since the last frame (no message reached the window,
// no switch is raised, the clock reads the same): the frame is left out, so a still screen costs
// next to no processor while the tick still runs what is due on the clock.
bool stillFrame(bool touched)
{
    const KpSwitches &sw = kpSwitches();
    const Shown now = shownNow();
    return g_shown.valid && !touched && (!g_rules.levelRunning || g_rules.paused) && !kpObjects().setupPending &&
           !sw.fullRedraw && !sw.introFrame && !sw.newLevelSwitch && !sw.backgroundSwitch && !sw.slideSwitch &&
           !sw.paletteMode && !sw.slotsMode && !sw.blinkMode && !sw.presentSuppressed && !g_introShown &&
           now.running == g_shown.running && now.paused == g_shown.paused && now.editor == g_shown.editor &&
           memcmp(now.clock, g_shown.clock, sizeof now.clock) == 0;
}

// Frames at most every 25 ms: the rest is slept, so a running game holds no core and the virtual
// clock moves with the sleep.
void paceFrame()
{
    const DWORD since = timeGetTime() - g_lastFrame;
    if (since < DWORD(kMinFrameTime[1]))
        Sleep(DWORD(kMinFrameTime[1]) - since);
    g_lastFrame = timeGetTime();
}

}  // namespace

// 1: nothing to draw (no scene or screen); 0: a frame was handled.
int KpFrameTick()
{
    KpRenderer &rd = kpRenderer();
    if (rd.scene == nullptr || rd.screen == nullptr || rd.screen->colour == nullptr)
        return 1;
    KpObjects &o = kpObjects();
    KpSwitches &sw = kpSwitches();
    KpModule &m = kpModule();
    VokInterFace *f = m.interFace;
    KpRules &r = g_rules;
    static DWORD now = 0;
    const bool touched = m.messageSeen != 0;
    m.messageSeen = 0;
    if (o.setupPending) {
        g_shown.valid = false;
        sw.fullRedraw = 1;
        sw.sceneLive = 0;
        KpLevelSetup();
        if (r.replayPlaying) {
            playbackIntro();
        } else {
            KpRenderFrame(rd.screen);
            FadeInGame(rd.screen->colour);
            KpPresentFrame(rd.screen);
            sw.sceneLive = 1;
            sw.fullRedraw = 0;
        }
    }
    // A replay starts itself.
    if (r.replayPlaying && !r.levelRunning)
        KpTestLevel(kpButton(r.gameKind == 101 ? KP_BTN_START : KP_BTN_START_N));
    const bool playback = r.replayPlaying != 0;
    if (!playback)
        now = timeGetTime();
    else if (r.paused)
        r.elapsedTenths = KpDecodeFrame(r.lastFrame).time;
    if (!r.levelRunning)
        g_levelStart = now = timeGetTime();
    if (r.gameKind == 101 || playback) {
        if (KpLevelWon(r)) {
            if (!g_clockFrozen && !playback)
                r.elapsedTenths = (now - g_levelStart) / 100;
            if (!g_clockFrozen)
                clockText(r.elapsedTenths, true);
            g_clockFrozen = 1;
        } else {
            if ((!playback && !g_clockFrozen) || (playback && !r.paused))
                r.elapsedTenths = playback ? r.elapsedTenths : (now - g_levelStart) / 100;
            clockText(r.elapsedTenths, false);
        }
    } else if (!playback) {
        r.elapsedTenths = (now - g_levelStart) / 100;
    }
    takeInput();
    if (r.levelRunning && !r.paused) {
        int outcome;
        if (playback) {
            KpReplayNextFrame(g_files);
            outcome = KpDriveFrame(r, g_drive, g_files.readFrame);
            clockText(r.elapsedTenths, g_clockFrozen != 0);
        } else {
            outcome = KpDriveFrame(r, g_drive, nullptr);
        }
        if (r.pathCount > 0)
            KpKeepPath(r);
        if (outcome == KP_FRAME_MOVED) {
            sw.fullRedraw = 0;
            sw.sceneLive = 1;
            sw.indicatorLive = 1;
        }
        mirror();
        if (outcome == KP_FRAME_WON) {
            KpLogLevelEnd(r, true);
            if (f != nullptr && f->popupResult == -1)
                return 0;
            sw.fullRedraw = 1;
            KpReplayWrite(nullptr, 3);
            if (playback)
                KpReplayRead(3);
            if (!g_clockFrozen)
                clockText(r.elapsedTenths, true);
            g_clockFrozen = 1;
            // A trial's end shows the test button again under its message, not the pause button.
            if (r.trialRun)
                setUpButtons(KP_BUTTONS_SETUP_START);
            renderStatusPresent();
            if (r.trialRun) {
                KpMessage("This level playable now !");
                r.header[KP_H_TESTED] = 1;
            } else if (f != nullptr) {
                f->ownerWnd = m.gameWindow;
                f->screenPix = rd.screen->colour;
                f->resultTime = int32_t(r.elapsedTenths);
                g_clockFrozen = 0;
                if (r.gameKind == 100)
                    KpBuildBoardGrid(r);
                if (!playback) {
                    g_tickAssembly = 1;
                    KpAssembleReplay();
                }
                if (r.reachedExit)
                    KpWinAnimation(0);
                KpShowPopup(6);
                if (playback && m.embedded)
                    return 0;
                sw.fullRedraw = 1;
                KpRenderFrame(rd.screen);
                if (playback && f->popupResult == -1)
                    return 0;
            }
            r.levelLost = 0;
            if (r.trialRun) {
                KpEndTrial(r);
                o.editorOpen = 1;
            }
            o.setupPending = 1;
        }
    } else {
        mirror();
    }
    if (r.levelLost) {
        KpLogLevelEnd(r, false);
        g_levelStart = now = timeGetTime();
        if (r.trialRun) {
            setUpButtons(KP_BUTTONS_SETUP_START);
            sw.fullRedraw = 1;
            renderStatusPresent();
            KpMessage("Test failed !");
        } else {
            sw.fullRedraw = 1;
            renderStatusPresent();
            KpShowPopup(5);
        }
        r.levelLost = 0;
        if (r.trialRun) {
            KpEndTrial(r);
            o.editorOpen = 1;
        }
        o.setupPending = 1;
        mirror();
    }
    if (f != nullptr && f->popupResult == -1)
        return 0;
    if (g_introShown) {
        // The first frame after the intro draws everything once more.
        sw.introFrame = 1;
        sw.sceneLive = 0;
        sw.fullRedraw = 1;
        g_introShown = 0;
    }
    if (stillFrame(touched)) {
        paceFrame();
        return 0;
    }
    KpRenderFrame(rd.screen);
    // A turn pressed at the first increment of a cell step turns in that same step: the frame just
    // recorded is replaced. Only in a running, unpaused level that has written a frame.
    if (r.subStep == 1 && !playback && r.levelRunning && !r.paused && g_files.framesWritten > 0 &&
        KpPollTurnKeys()) {
        KpEarlyTurn(r, g_drive);
        mirror();
        KpRenderFrame(rd.screen);
    }
    if (m.inactive && m.reactivated) {
        g_levelStart += timeGetTime() - m.inactiveSince;
        m.inactive = m.reactivated = 0;
        if (r.levelRunning && r.paused && m.autoPaused)
            KpTestLevel(kpButton(r.gameKind == 101 ? KP_BTN_START : KP_BTN_START_N));
        m.autoPaused = 0;
    }
    KpDrawStatus(rd.screen);
    KpPresentFrame(rd.screen);
    g_shown = shownNow();
    // One-shot switches: the new level's and the waiting worm's pictures go into the static picture
    // once. The frame after a set-up or a popup redraws everything once; then only what moves.
    sw.newLevelSwitch = 0;
    if (sw.introFrame) {
        sw.introFrame = 0;
        sw.sceneLive = 1;
    }
    if (sw.fullRedraw) {
        sw.fullRedraw = 0;
        sw.sceneLive = 1;
    }
    paceFrame();
    return 0;
}
