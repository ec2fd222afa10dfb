// The game's replay files on the module: the recording of a level as it is played, the playback a
// replay opens, and the assembly of the finished replay for the results screen and the best times.
#include <stdio.h>
#include <string.h>

#include <string>

#include "kelpa/kelpa.h"
#include "kelpa/kprules.h"
#include "gamestate.h"
#include "vokplat/window.h"
#include "vokscore/vokloading.h"
#include "vokscore/vokpath.h"
#include "vokscore/vokpopup.h"
#include "vokscore/vokstats.h"

using namespace kpgame;

KpReplayFiles &kpReplay()
{
    return g_files;
}

void KpCloseRecordings()
{
    KpReplayClose(g_files);
}

void KpReplayWrite(const uint8_t *frame, int mode)
{
    switch (mode) {
    case 1:
        if (!KpReplayBegin(g_files, g_rules.header, g_rules.colourGrid)) {
            VokInterFace *f = kpModule().interFace;
            if (f != nullptr && kpRenderer().screen != nullptr)
                f->screenPix = kpRenderer().screen->colour;
            KpMessage(KpGetText(f != nullptr ? f->language : 0, 0));
        }
        break;
    case 2:
    case 7:
        if (frame != nullptr)
            KpReplayFrameWrite(g_files, frame, mode == 7);
        break;
    case 3:
        KpReplayClose(g_files);
        break;
    default:
        break;
    }
}

namespace {

// The replay the playback shows: kind 100 the player's replay of the level; kind 101 the name in
// titleText (a full path as it stands, else a name in the folder) or the player's last replay.
std::string replayToOpen()
{
    const VokInterFace *f = kpModule().interFace;
    if (g_rules.gameKind == 100)
        return KpReplayPath(g_files, KpReplayName(g_files).c_str());
    if (g_rules.gameKind != 101 || f == nullptr)
        return std::string();
    const char *t = f->titleText;
    if (t[0] != '\0') {
        const bool absolute = t[0] == '/' || t[0] == '\\' || (t[0] != '\0' && t[1] == ':');
        return absolute ? std::string(t) : KpReplayPath(g_files, t);
    }
    char last[64];
    snprintf(last, sizeof last, "kp_%s_last.rep", g_files.player);
    return KpReplayPath(g_files, last);
}

}  // namespace

void KpReplayRead(int mode)
{
    VokInterFace *f = kpModule().interFace;
    switch (mode) {
    case 1: {
        KpReplayClose(g_files);
        bindRules();
        g_files.wormRowIndex = 0;
        const bool wanted = f != nullptr && ((f->gameFlags & VOK_GF_REPLAY) || g_rules.replayPlaying);
        if (!wanted)
            return;
        snprintf(g_files.folder, sizeof g_files.folder, "%s", VokMakeWritePath("kp\\", "%s", ""));
        KpReplaySetPlayer(g_files, f->playerName);
        g_files.gameKind = g_rules.gameKind;
        g_files.levelFamily = g_rules.levelFamily;
        g_files.levelNumber = g_rules.levelNumber;
        const std::string path = replayToOpen();
        if (path.empty() || !KpReplayOpen(g_files, path.c_str())) {
            // The box goes over the game drawn whole as it stands now. The screen picture still
            // holds what the last screen composed into it (the results of the game before), and at
            // the game's start the loading screen is still up: a box opened over it would take its
            // picture. The game takes the window first, as its first frame would.
            FadeInGame();
            kpSwitches().fullRedraw = 1;
            KpRenderAndPresent();
            if (kpRenderer().screen != nullptr)
                f->screenPix = kpRenderer().screen->colour;
            KpMessage(KpGetText(f->language, 1));
            f->gameFlags &= ~VOK_GF_REPLAY;
            g_rules.replayPlaying = 0;
            kpObjects().replayPlaying = 0;
            kpSwitches().fullRedraw = 1;
            KpRenderAndPresent();
            KpShowPopup(4);
            return;
        }
        memcpy(g_rules.header, g_files.level.header, sizeof g_rules.header);
        memcpy(g_rules.board, g_files.level.board, sizeof g_rules.board);
        if (g_rules.header[KP_H_STREAKS] == kKpNoPattern)
            g_rules.patternInUse = 0;
        memcpy(g_rules.wormRow, g_files.wormRows, 5);
        g_rules.replayPlaying = 1;
        g_rules.levelCommand = 0;
        kpObjects().replayPlaying = 1;
        kpObjects().setupPending = 1;
        replayButtons();
        break;
    }
    case 2:
        KpReplayNextFrame(g_files);
        break;
    case 3:
        KpReplayClose(g_files);
        break;
    default:
        break;
    }
}

int KpAssembleReplay()
{
    const bool fromTick = g_tickAssembly != 0;
    g_tickAssembly = 0;
    // A second win keeps the level's first replay: no failure.
    const bool keepsFirst = fromTick && g_files.gameKind == 100 && g_files.recordingOn &&
                            GetFileAttributesA(KpReplayPath(g_files, KpReplayName(g_files).c_str()).c_str()) !=
                                INVALID_FILE_ATTRIBUTES;
    uint32_t sum = 0;
    const int result = KpReplayAssemble(g_files, fromTick, &sum);
    VokInterFace *face = kpModule().interFace;
    if (g_files.gameKind == 100) {
        // A replay that could not be saved (a full disk) is told, whether the end of the level or
        // the results screen's button asked for it.
        if (result == 0 && !keepsFirst)
            KpMessage(KpGetText(face != nullptr ? face->language : 0, 0));
        return result;
    }
    if (result == 0 || !g_files.recordingOn) {
        // No replay of this level: the results screen still enters the time, under no replay's name
        // (not the one an earlier level left in the title), and the player hears why. A recording
        // that could not start has said so already. The editor's levels record nothing and keep
        // their title.
        if (face != nullptr && (g_files.recordingOn || g_files.gameKind == 101)) {
            face->titleText[0] = '\0';
            // The player's last replay is an earlier game's: the results screen's replay button
            // must not show it as this one.
            char last[64];
            snprintf(last, sizeof last, "kp_%s_last.rep", g_files.player);
            DeleteFileA(KpReplayPath(g_files, last).c_str());
            if (g_files.recordingOn) {
                if (kpRenderer().screen != nullptr)
                    face->screenPix = kpRenderer().screen->colour;
                KpMessage(KpGetText(face->language, 0));
            }
        }
        return result;
    }
    char pushedOut[VOK_PATH_SIZE] = {};
    const int place = VokCheckHighScore(pushedOut);
    std::string code;
    KpReplayKeep(g_files, place >= 0, sum, pushedOut, &code);
    if (place >= 0 && face != nullptr)
        snprintf(face->titleText, sizeof face->titleText, "%s", code.c_str());
    return result;
}
