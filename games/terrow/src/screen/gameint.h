// What the game screen's sources share beyond the public headers: the status bar's pictures, the
// rectangle copies of the view pairs, the current font set's styles.
#pragma once

#include <stdint.h>

struct br_pixelmap;
struct br_matrix34;
struct br_actor;

struct TrStatusPictures {
    br_pixelmap *left, *right, *marker, *markerFull;
    int32_t withMarker;
};
TrStatusPictures *tr_status_pictures();

// Row copies and fills between pictures of one pixel size, clipped to both (x, y from the top left).
void tr_copy_rect(br_pixelmap *dst, int32_t dx, int32_t dy, const br_pixelmap *src, int32_t sx, int32_t sy,
                  int32_t w, int32_t h);
void tr_fill_rect(br_pixelmap *dst, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t value);
// The whole of a picture pair.
void tr_copy_all(br_pixelmap *dst, const br_pixelmap *src);

// Draws `text` in font style `style` at (x, y) of the screen picture; x < 0 centres it in the view.
void tr_draw_text(int32_t style, int32_t x, int32_t y, const char *text);
int32_t tr_text_width(int32_t style, const char *text);
// The frame's present after a render (the idle frame and the frames control asks for).
void tr_render_present();
// The editor copies' frames: the field's parents and the selection root out of the scene and back.
void tr_editor_parts_out();
void tr_editor_parts_in();
// The toolbar's buttons through the hooks the buttons install (nothing without them).
void tr_toolbar_draw_all();
void tr_toolbar_start_enable(int32_t enabled);
// The frame after-render's parts the control sets: x < 0 in tr_draw_text centres (-2: one to the right).
void tr_toolbar_test_release();
// The loading bar through the screen hooks.
void tr_progress(unsigned percent);
// The goal's carousel, a frame every 70 ms; answers the frame now shown (0-11), -1 with no goal.
int32_t tr_carousel_step();
// The catalogue's frame at the default view, which its samples' light was made for (camera.cpp).
void tr_catalogue_home(struct br_matrix34 *m);
// The field's world with the catalogue drawn over it, lit as at the default view (frame.cpp).
void tr_render_scene();
// Catalogue actors drawn again over the view's depth, lit as tr_render_scene lights them.
void tr_render_catalogue_parts(struct br_actor *const *actors, int32_t count);
// Frees the catalogue's scratch depth (with the view's buffers).
void tr_catalogue_depth_free();
// True for an actor of the catalogue.
bool tr_in_catalogue(const struct br_actor *a);
// The bombs' sparks at time t over the view (depth-tested against the last whole frame's depth).
void tr_bomb_sparks(uint32_t t);
// The radius about a bomb's centre its sparks and their light stay within.
constexpr float kSparkReach = 0.034f + 0.04f;
// The catalogue's groups at their places beside the field (after every layout).
void tr_place_catalogue_nodes();
// The field's opaque pieces in one drawing order: by their place in the field, the goals last.
void tr_order_opaque();
void tr_copies_forget();
// A popup is up (the start button greyed with the run state) or gone.
void tr_toolbar_popup(int32_t up);
