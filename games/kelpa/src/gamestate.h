// What the rules' binding (game.cpp), the replay files (replayfiles.cpp) and the tick (tick.cpp)
// share: the one rules record, the replay files, the turn drive, the clock, and the steps that bring
// the rules' state to the module.
#pragma once

#include <stdint.h>

#include "kelpa/kelpa.h"
#include "kelpa/kprules.h"

namespace kpgame {

extern KpRules g_rules;
extern KpReplayFiles g_files;
extern KpDriveState g_drive;
// The clock: the text shown, the level's start, a won level's clock held, the intro just shown,
// an assembly asked for by the tick (not by the results screen's button).
extern char g_clockText[64];
extern DWORD g_levelStart;
extern int32_t g_clockFrozen, g_introShown, g_tickAssembly;

// The rules bound to the module's actors and host (once a game).
void bindRules();
// The rules' cubes, worm and switches into the module's objects and actors.
void mirror();
// What the buttons and keys left in the module's objects into the rules.
void takeInput();
// The set-up's buttons (KP_BUTTONS_SETUP_*).
void setUpButtons(int when);
// Help, speed and level take no click during a kind-101 replay.
void replayButtons();

}  // namespace kpgame
