// What the editor's mouse-work sources share: the state of the hand, hover and direction mode, the
// screen's hooks and the small helpers over them.
#pragma once
#include <stdint.h>

#include "terrow/tredit.h"
#include "terrow/trplay.h"

struct br_actor;

namespace tr::edit {

constexpr float kDirRadius = 70.0f;

struct EditState {
    TrElem *hand = nullptr;        // the catalogue item carried
    TrElem *handElem = nullptr;    // the element made for the hand (its actor is the hand model)
    int32_t handHidden = 0;        // 1 while the cursor shows the carried type
    TrElem *hover = nullptr;
    br_actor *lastActor = nullptr;
    int32_t lastSide = -1;
    int32_t arrowHover = 0;
    int32_t freshBall = 0;
    int32_t lastDirection = 0;
    int32_t dragArmed = 0;
    int32_t pressX = 0, pressY = 0;
    int32_t reHover = 0;
    TrElem *dirElem = nullptr;
    int32_t dirMode = 0;
    int32_t dirX = 0, dirY = 0;
    float dirRadius = kDirRadius;
    int32_t orbitDrag = 0;
    int32_t orbitX = 0, orbitY = 0;
    int32_t mouseX = 0, mouseY = 0; // where the mouse was last seen
    int32_t cursorDirection = 0;    // the direction the hand's cursor was last given
};

extern EditState g;
extern TrEditHooks g_hooks;

const TrPlayHooks &play();
void sound(int id);
void status(const char *text);
void refresh(TrElem *e);
void tooltip(const char *text, int32_t x, int32_t y);
void cursor(int32_t code, int32_t direction);
bool game();
bool editing_allowed();
bool is_sample(const TrElem *e);
bool is_ball_type(int32_t type);
bool fixed(const TrElem *e);
bool in_field(const TrElem *e);
TrElem *below(const TrElem *e);
int32_t current_tool();
// A pick that never sees the hand model.
TrElem *pick(int32_t x, int32_t y, br_actor **actor, int32_t *face);
bool is_cube(const TrElem *e);
void restore_look(TrElem *e);
bool near_element(int32_t x, int32_t y);
// The hand (edithand.cpp).
void hide_hand_model(bool hidden);
void move_hand(const TrElem *target, int32_t side);
TrElem *catalogue_item(const TrElem *e);
// The direction mode's markers (direction.cpp).
void make_markers();
void free_markers();
void dir_click(TrElem *clicked);

}  // namespace tr::edit
