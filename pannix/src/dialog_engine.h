// What the dialog engine's sources share: the engine's state, the state bits of cells and scenes, and
// the helpers the set-up, the drawing and the input all use.
#ifndef PANNIX_DIALOG_ENGINE_H
#define PANNIX_DIALOG_ENGINE_H

#include <stdint.h>

#include <vector>

#include "brondel/brpixmap.h"
#include "pannix/pxdialog.h"

namespace px {

constexpr uint32_t kStateSetUp = 1;
constexpr uint32_t kStateDelayDone = 2;
constexpr uint32_t kStateQuit = 0x80000000u;  // scene: a key asked to end a scene without a window

constexpr uint32_t kSceneLayout = 1;      // engineFlags: this scene turned the layout-edit mode on
constexpr uint32_t kSceneQuitPosted = 2;  // engineFlags: its window's end posted WM_QUIT

// A palette, blend or shade table loaded by a start, and the running scenes that use it.
struct HeldTable {
    br_pixelmap *map;
    int32_t users;
};

// Process-wide engine state: the window class, the switches and the tables starts loaded. Scenes
// run inside one another, so a table lives while any scene uses it and the library-wide pointers
// name the newest one alive.
struct DialogEngine {
    bool class_registered = false;
    bool layout_mode = false;
    bool save_mode = false;
    bool first_window_done = false;
    std::vector<HeldTable> tables[3];  // palette, blend, shade; oldest first
    std::vector<int32_t> renderers;    // pixel types running scenes asked a renderer for; newest last
    int32_t renderer_type = 0;         // pixel type of the renderer begun for them, 0 none
};
extern DialogEngine g_engine;

struct UndoStep {
    int32_t position;
    uint8_t character;
    uint8_t kind;  // 1 inserted, 2 deleted
    uint8_t spare[2];
};
static_assert(sizeof(UndoStep) * PX_UNDO_STEPS == PX_UNDO_BYTES);

PXCONTROL *control_of(PXSCENE *s, int32_t type);
uint32_t now_ms();
void post_command(PXSCENE *s, int32_t command);
// The font number of a cell: 256 or more is the address of a byte holding it.
intptr_t font_of(const PXCELLA *c);
bool select_font(PXSCENE *s, intptr_t number);
void end_scene(PXSCENE *s);
// Draws one cell of the frame (dialog_draw.cpp); 0 ends the frame.
int draw_cell(PXSCENE *s, PXCELLA *c, int32_t index);

}  // namespace px

#endif
