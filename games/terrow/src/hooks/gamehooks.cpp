// The game screen's calls in the current field's seams: the frame, sounds, status texts, the copies'
// repair, the toolbar's run state, the start button's lock and the keys posted to the window.
#include "screen/gameint.h"
#include "terrow/trdib.h"
#include "terrow/trgame.h"
#include "terrow/trplay.h"
#include "terrow/trshell.h"
#include "win32/wintime.h"
#include "win32/winuser.h"

extern "C" {

void TrInstallGameHooks(void)
{
    TrPlayHooks h = *TrPlayHooksGet();
    h.drawFrame = [] {
        TrShell *shell = TrGetShell();
        if (shell->view != nullptr) {
            TrRenderView();
            TrDibPresent(shell->dc);
        }
    };
    h.sound = [](int id) { TrPlaySound(id); };
    h.status = [](const char *text, int32_t ms) {
        if (ms > 0)
            TrStatusTimed(text, ms);
        else
            TrStatusPlain(text);
    };
    h.backgroundRepair = TrCopiesRepair;
    // The run's start and stop: the toolbar's run state and the run copies' lifetime.
    h.toolbarRun = [](int running) {
        TrToolbarRunState(running);
        if (running && !TrCopiesGet()->runInUse)
            TrCopiesRunStart();
        else if (!running) {
            TrCopiesRunEnd();
            // The run's tally leaves the strip: the next run takes its pieces from a clean one.
            TrStatusBar(0);
        }
    };
    // A solved game ends in the game-over popup unless the effects bring their own sequence.
    // Posted: the run stops inside a frame, and the popup comes once that frame is done.
    if (h.victory == nullptr)
        h.victory = [] { PostMessageA(TrGetShell()->window, TR_WM_GAME_OVER, 0, 0); };
    h.startButton = [](int enabled, int32_t ms) {
        TrControl *ctl = TrControlGet();
        if (enabled) {
            ctl->startLock = 0;
            tr_toolbar_start_enable(1);
            return;
        }
        ctl->startLock = 1;
        ctl->startLockTime = timeGetTime() + (uint32_t)(ms > 0 ? ms : 0);
        tr_toolbar_start_enable(0);
    };
    h.startRefused = [] { tr_toolbar_test_release(); };
    h.postKey = [](int32_t key) { PostMessageA(TrGetShell()->window, WM_KEYDOWN, (WPARAM)key, 0); };
    TrSetPlayHooks(&h);
}

}  // extern "C"
