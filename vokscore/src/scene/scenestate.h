// State of the scene engine shared by the engine, its input, the session builder and the painting.
#pragma once

#include <stdint.h>

#include <algorithm>

#include "vokscore/vokscene.h"
#include "win32/windows.h"

namespace vok {

struct SceneEngine {
    VokScene *stack[VOK_SCENE_STACK] = {};
    int depth = 0;             // scenes on the stack
    VokScene *running = nullptr;
    bool starting = false;
    bool ending = false;
    bool busy = false;         // a build or paint is under way: mouse and keys wait
    bool runningFlag = false;
    bool abort = false;
    // No screen is being built or torn down: true while a run loop pumps and outside any screen.
    bool mayStart = true;
    // Latched by VokIsAnyPopupAlive: the running scene's loop ends at its next pass.
    bool alive = false;
    PXFONTSET *fonts = nullptr; // the running scene's font chain
    VokSession *page = nullptr;
    VokSession *focusSession = nullptr;
    VokSession *pendingPage = nullptr; // a delayed page switch
    bool pendingSwitch = false;
    uint32_t pendingSince = 0;
    // Arrow focus: the control the focus goes back to after an arrow took it.
    VokSession *arrowSession = nullptr;
    VokIkon *arrowReturn = nullptr;
    VokIkon *repeatArrow = nullptr; // the arrow whose key repeats while it is held
    int wheelRest = 0;              // a part of a wheel notch not yet scrolled
    // Double click.
    UINT dblTime = 500;
    int dblWidth = 4, dblHeight = 4;
    uint32_t lastClickTime = 0;
    int lastClickX = 0, lastClickY = 0;
    bool lastClickValid = false;
    // Auto-repeat.
    int repeatKey = 0;
    bool repeatArmed = false;
    bool captured = false;
    UINT keyTimerMs = 0;
    // Key wait of the key-binding screens: 0 none, -1 waiting, else the answer.
    int keyWait = 0;
    VokIkon *hovered = nullptr;   // the ikon under the mouse
    bool ownClassRegistered = false;
};

SceneEngine &engine();

// An ikon the focus does not follow (one action bit alone) and that marks its focus shows a look of
// its own while the mouse is over it (a dashed frame inside its edge in the colour of that mark), so
// that pointing at a value is not mistaken for choosing it.
inline bool has_hover_look(const VokIkon *k)
{
    uint32_t act = k->flags & (VOK_IK_ACT1 | VOK_IK_ACT2);
    return (k->flags & (VOK_IK_FOCUSBORDER | VOK_IK_FOCUSFILL)) && act && act != (VOK_IK_ACT1 | VOK_IK_ACT2);
}

// Cuts `r` to `clip`; false when nothing of it is left.
inline bool intersect(VokRect &r, const VokRect &clip)
{
    int x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
    int x1 = std::min(r.x + r.width, clip.x + clip.width), y1 = std::min(r.y + r.height, clip.y + clip.height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    r = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// A session with no dirty rectangles.
inline void clear_dirty(VokSession *s)
{
    s->dirtyCount = 0;
    s->dirtyBounds[0] = s->dirtyBounds[1] = s->dirtyBounds[2] = s->dirtyBounds[3] = 0;
    s->state &= ~uint32_t(VOK_SST_DIRTY);
}

// Pixels a row of a list ikon takes: its control's row height, else its row font's height.
int list_row_height(VokIkon *ikon);

// The engine's window procedures (scene_input.cpp): over the window a scene runs on, and of a scene's
// window of its own.
LRESULT CALLBACK scene_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK own_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Stops the auto-repeat of a held arrow or key and lets the mouse go.
void stop_repeat(HWND hwnd);
// Builds the running scene and paints it.
void rebuild_and_paint();

// Puts the mouse cursor on the centre of the focus session's focused ikon when the settings ask for it.
void place_cursor_on_focus();
// Puts it on the centre of `rect` of session `s` (session coordinates) when the settings ask for it
// and the point lies inside the scene; true when it moved.
bool place_cursor_on(VokSession *s, const VokRect &rect);

// Timer ids of the auto-repeat.
constexpr UINT_PTR kTimerArm = 0x5601;
constexpr UINT_PTR kTimerLong = 0x5602;
constexpr UINT_PTR kTimerKey = 0x5603;

// A picture named by a description: the scene's language pack first, then its data pack.
// With `g_placeholders` (the screen viewer) a picture or pack that is missing is not an error: a
// picture of the size hint (or 48x24) in a colour made from its name stands in.
br_pixelmap *load_picture(VokScene *scene, const char *name, int width = 0, int height = 0);
extern bool g_placeholders;
// Paints one session (ikons marked for redraw, or all after a full copy).
void paint_session(VokScene *scene, VokSession *session);
// Frees what the build of an ikon made.
void free_ikon(VokIkon *ikon);
// Hook of the Media clips of ".mzi" ikons: opens a clip over the ikon and gives its size (0: the
// ikon is not built); the close hook frees it. The clip layer's own pair unless a test swaps them.
extern int (*g_openIkonClip)(VokScene *scene, VokSession *session, VokIkon *ikon, int *width, int *height);
extern void (*g_closeIkonClip)(VokIkon *ikon);

}  // namespace vok
