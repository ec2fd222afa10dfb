// Hover and highlight: what the pointer is over, the side the hand would take there, the tooltip.
#include "terrow/tredit.h"

#include <brondel/bractor.h>
#include <brondel/brmaterial.h>

#include "terrow/trlook.h"

#include "ui/editint.h"

using namespace tr::edit;

extern "C" {

// Test seam: what a point picks, for the tests; the editor picks through pick() itself.
br_actor *Edit_PickActor(int32_t x, int32_t y)
{
    br_actor *a = nullptr;
    pick(x, y, &a, nullptr);
    return a;
}

int32_t Edit_PickFace(int32_t x, int32_t y)
{
    int32_t f = -1;
    br_actor *a = nullptr;
    pick(x, y, &a, &f);
    // Returns -1 when nothing was picked, whatever the face holds.
    return a != nullptr ? f : -1;
}

// Test seam: the element behind a picked actor.
TrElem *Edit_ElemOfActor(br_actor *actor)
{
    return actor != nullptr ? Look_ElemOfActor(actor) : nullptr;
}

void Edit_Highlight(TrElem *e, float amount)
{
    if (e == nullptr || e->actor == nullptr || e->actor->material == nullptr || e->actor->render_style == 3)
        return;
    // The amount is added to the material's ambient term, so two calls add twice. Edit_Hover and
    // Edit_ClearHover call restore_look on the element before another is lit.
    e->io->flags |= EF_SELECTED;
    if (e->markerActor == nullptr)
        g.arrowHover = 0;
    br_material *m = g.arrowHover && e->markerActor != nullptr && e->markerActor->material != nullptr
                         ? e->markerActor->material
                         : e->actor->material;
    m->ka += amount;
    BrMaterialUpdate(m, BR_MATU_ALL);
}

void Edit_ClearHover(void)
{
    if (g.hover != nullptr) {
        restore_look(g.hover);
        g.arrowHover = 0;
    }
    g.hover = nullptr;
}

void Edit_ResetHover(void)
{
    g.hover = nullptr;
    g.lastActor = nullptr;
}

// Test seam: the element under the pointer.
TrElem *Edit_HoverElem(void)
{
    return g.hover;
}

void Edit_Hover(int32_t x, int32_t y)
{
    if (!g.reHover) {
        g.mouseX = x;
        g.mouseY = y;
    }
    br_actor *actor = nullptr;
    TrElem *e = pick(x, y, &actor, nullptr);
    // Nothing is redone while the same element is under the pointer through the same actor, or
    // through any actor of a sample. With a piece carried, a change of side still forces a new
    // pass.
    if (e == g.hover && (actor == g.lastActor || is_sample(e))) {
        if (g.hand == nullptr || e == nullptr)
            return;
        const int32_t side = Edit_ChooseSide(e, g.hand->io->type, x, y);
        if (side == g.lastSide)
            return;
        g.lastSide = side;
    }
    g.lastActor = actor;
    if (g.hover != nullptr) {
        restore_look(g.hover);
        g.arrowHover = 0;
    }
    bool shown = false;
    if (e != nullptr) {
        tooltip(nullptr, x, y);
        if (g.hand == nullptr) {
            // Pointing at a non-sample through an actor other than its body counts as the arrow.
            // An element with an unset direction is then given one by Dir_Switch.
            g.arrowHover = actor != e->actor && !is_sample(e) ? 1 : 0;
            if (g.arrowHover && e->io->direction == TR_DIR_UNSET)
                Dir_Switch(e);
            if (is_sample(e)) {
                // Samples out of stock get neither highlight nor tooltip.
                if (!(e->io->flags & EF_OUT_OF_STOCK)) {
                    Edit_Highlight(e, 0.2f);
                    tooltip(Elem_TypeName(e->io->type), x, y - 12);
                }
            } else if (game() ? !fixed(e) : e->io->y != 0) {
                Edit_Highlight(e, 0.2f);
            }
        } else if (!is_sample(e)) {
            if (game()) {
                // The game only places on top, side 4. The editor chooses the side from the picked
                // face and stores it for the early exit above.
                if (Edit_CheckTop(e, g.hand->io->type, g.lastDirection)) {
                    move_hand(e, 4);
                    Edit_Highlight(e, 0.2f);
                    shown = true;
                }
            } else {
                const int32_t side = Edit_ChooseSide(e, g.hand->io->type, x, y);
                g.lastSide = side;
                if (Edit_CheckSide(e, g.hand->io->type, side)) {
                    move_hand(e, side);
                    Edit_Highlight(e, 0.2f);
                    shown = true;
                }
            }
        }
    } else {
        tooltip(nullptr, x, y);
    }
    // With a piece carried, the model shows only where the place was accepted; elsewhere the
    // cursor shows.
    if (g.hand != nullptr) {
        if (shown)
            Edit_ShowHandModel();
        else
            Edit_ShowHandCursor();
    }
    // g.hover is stored last so the next pass restores this element's look.
    g.hover = e;
}

}  // extern "C"
