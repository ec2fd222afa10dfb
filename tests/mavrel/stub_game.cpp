// A game module for the launcher tests: reports what it saw of the record, then leaves the current
// folder and the host window's title changed, as a game does.
#include <stdio.h>
#include <stdlib.h>

#include "vokplat/export.h"
#include "vokscore/vokiface.h"
#include "win32/windows.h"

namespace {

WNDPROC g_hostProc = nullptr;
KpSettings g_settings = {0, 1, 7, {39, 37, 32}, 0, 0};
br_pixelmap *g_frames[1] = {};

LRESULT CALLBACK stubProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcA(g_hostProc, window, message, wParam, lParam);
}

void stubProducer(void *) {}
void stubEnd(void) {}
int stubReplay(void) { return 0; }

// What a careless game leaves: its procedure on the host window, its routines and frames in the record
// and its own settings block in the general settings.
void leaveBehind(VokInterFace *face)
{
    if (face->hostWnd != nullptr)
        g_hostProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(face->hostWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(stubProc)));
    face->imgThreadProc = stubProducer;
    face->imgEndProc = stubEnd;
    face->replayProc = stubReplay;
    face->imgFrameList = g_frames;
    face->imgFrameCount = 1;
    if (face->generalSettings != nullptr)
        face->generalSettings->gameBlocks[VOK_GAME_KELPA - VOK_GAME_BASE] = &g_settings;
}

}  // namespace

VOK_EXPORT int StartKelpa(void)
{
    VokInterFace *face = VokGetInterFace(VOK_GAME_KELPA);
    if (const char *report = getenv("MAVREL_STUB_REPORT")) {
        if (FILE *f = fopen(report, "a")) {
            // A picture left in the record is one the menu has freed by now.
            fprintf(f, "StartKelpa inGame=%d screenPix=%s\n", face->inGame, face->screenPix != nullptr ? "left" : "none");
            fclose(f);
        }
    }
    if (const char *fields = getenv("MAVREL_STUB_FIELDS")) {
        if (FILE *f = fopen(fields, "a")) {
            fprintf(f, "kind=%d family=%d number=%d\n", face->gameKind, face->levelFamily, face->levelNumber);
            fclose(f);
        }
    }
    if (const char *away = getenv("MAVREL_STUB_AWAY"))
        SetCurrentDirectoryA(away);
    // A game leaves its own picture in the record, as Kelpa's results screens do; it goes with the module.
    static char picture[64];
    face->screenPix = reinterpret_cast<br_pixelmap *>(picture);
    if (face->hostWnd != nullptr)
        SetWindowTextA(face->hostWnd, "Kelpa");
    if (getenv("MAVREL_STUB_LEAVE") != nullptr)
        leaveBehind(face);
    return 0;
}
