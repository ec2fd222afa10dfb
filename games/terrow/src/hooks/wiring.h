// Where the game screen meets the toolbar's buttons, the editor's mouse work and the effects: the
// calls the set-up, the frame, the window procedure and the clean-up make into them.
#ifndef TERROW_SRC_WIRING_H
#define TERROW_SRC_WIRING_H

#include <stdint.h>

// The hook tables and the order they are filled in.
//
// Five tables: TrButtonHooks (the buttons' calls, trtoolbar.h), TrToolbarHooks (the game's toolbar
// states, trgame.h), TrEditHooks (the mouse work's calls, tredit.h), TrOverlayHost (the overlay's
// host, trfx.h) and TrPlayHooks (the current field's seams: looks, sounds, status, effects, keys,
// trplay.h). The first four are set whole, once a set-up, by tr_wire_toolbar_setup and
// tr_wire_fx_setup, and cleared at the clean-up (step 6). TrPlayHooks is shared: each installer
// reads it, changes its own entries and sets it back, so the later one wins where two touch one.
//
// Set-up (TrInterfaceSetup), then each field the window shows (TrShowField), then the clean-up:
//  1. tr_wire_toolbar_setup: the buttons', toolbar states' and mouse work's tables. First: the
//     toolbar states set next in the set-up go through them.
//  2. TrInstallLookHooks: lookMake, lookRefresh, lookFree, lookOpaque, lookSetMaterialOf,
//     markerModel, markerMaterialShift, countModel, plainly (whatever wrapped them is dropped).
//  3. tr_wire_fx_setup: TrInstallFxHooks wraps lookMake and lookFree with the balls' shadows
//     (the looks' own kept inside) and sets the tally, pulse, shards, shadow and fly-in entries;
//     then wiring wraps lookFree once more to free an element's timed actions (g_lookFree keeps
//     the shadows' wrapper). Freeing thus runs actions, shadows, actors: an action still moving
//     the actors must go before them, and the shadows, made after the look, go before it. The
//     overlay's host is set. The catalogue is
//     built after this, so its samples get their looks through the wrapped hooks.
//  Each field shown: 4. tr_wire_looks: step 2 again, then step 3's wraps again once the effects
//     are set up (a wrapper that finds itself installed does not wrap itself: that would recurse).
//  5. TrInstallGameHooks: drawFrame, sound, status, backgroundRepair, toolbarRun, startButton,
//     startRefused, postKey; victory only when none is set (the effects may bring their own).
//     No entry of steps 2-4, so its place after them is free; the physics' host follows apart.
//  Clean-up: 6. tr_wire_shutdown: the buttons', mouse work's and overlay's tables cleared, the
//     timed actions freed, and wiring's lookFree wrapper taken off again; TrInterfaceShutdown
//     clears the toolbar states' table last. The shadows' wrapper and the looks stay, since the
//     shown field is released after the interface (TrModuleShutdown).

// At set-up with trb as the current pack: the buttons, their buffer, hooks and worker.
void tr_wire_toolbar_setup();
// After the looks' hooks: the effects' hooks, the overlay's host and the sprites.
void tr_wire_fx_setup();
// The looks' hooks for a new field, with the effects' wrapped round them once set up.
void tr_wire_looks();
// Before the set-up gives the scene back (the window's DC still held).
void tr_wire_shutdown();
// The frame's start (before the run's step): the trace marks and the fly-in's countdown.
void tr_wire_frame_work();
// The window's mouse messages and keys the toolbar and the editor take; 1 when taken.
int tr_wire_mouse(unsigned message, int32_t x, int32_t y);
int tr_wire_key(unsigned key);
// The preview's light show over the field (the producer thread).
void tr_wire_preview();

#endif
