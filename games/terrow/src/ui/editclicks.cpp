// The clicks of the game and of the editor, the press and release that tell a click from a drag,
// and the right-drag orbit.
#include "terrow/tredit.h"

#include <cmath>

#include "terrow/trlook.h"
#include "terrow/trmsg.h"
#include "terrow/trshell.h"
#include "terrow/trtoolbar.h"

#include "ui/editint.h"

namespace tr::edit {

// Step 4 of both clicks: a toolbar button under the point; 1 when it took the click. A button that
// waits for an empty hand says so and keeps the piece, rather than dropping it without a word.
bool toolbar_press(int32_t x, int32_t y)
{
    // The screen's hook, when set, takes over the whole lookup and decides alone. It is told
    // whether a piece is carried, and any nonzero answer counts as taken.
    if (g_hooks.toolbarPress != nullptr)
        return g_hooks.toolbarPress(x, y, g.hand != nullptr) != 0;
    TrButton *b = TrButtonEnabledAt(x, y);
    if (b == nullptr)
        return false;
    // Returning true here still consumes the click, so neither click handler goes on to place or
    // drop the carried piece on what lies under the button.
    if (g.hand != nullptr && !TrToolbarWorksWithHand(b)) {
        status(TrMessage(TR_MSG_HAND_FIRST));
        return true;
    }
    status(nullptr);
    TrButtonPress(b, TrGetShell()->screenPix);
    return true;
}

// Runs the hover pass again at the same point right after the field changed. With keepHand,
// g.reHover stops Edit_Hover from overwriting g.mouseX/Y and stops move_hand from moving the hand
// model. It is cleared afterwards so ordinary hovers behave as before.
void rehover(int32_t x, int32_t y, bool keepHand)
{
    g.reHover = keepHand ? 1 : 0;
    Edit_Hover(x, y);
    g.reHover = 0;
}

}  // namespace tr::edit

using namespace tr::edit;

extern "C" {

void Edit_MouseMove(int32_t x, int32_t y)
{
    g.mouseX = x;
    g.mouseY = y;
    // Only the game tests the pointer's distance while direction mode is on.
    if (g.dirMode && game())
        Dir_LeaveByDistance(x, y);
    if (g.orbitDrag) {
        // The deltas are per event, with the vertical sign flipped so upward motion is positive,
        // and halved for the hook. From (100, 200) to (110, 190) gives dx 10, dy 10 and an orbit
        // of (5, 5).
        const int32_t dx = x - g.orbitX, dy = g.orbitY - y;
        // Moving the anchor each time keeps the deltas incremental; without it each event would
        // repeat the whole distance since the press.
        g.orbitX = x;
        g.orbitY = y;
        if (g_hooks.orbit != nullptr)
            g_hooks.orbit(dx * 0.5f, dy * 0.5f);
    }
}

void Edit_LeftPress(int32_t x, int32_t y)
{
    // The press point is what Edit_LeftRelease measures a drag from.
    g.pressX = x;
    g.pressY = y;
    g.mouseX = x;
    g.mouseY = y;
    if (game())
        Edit_GameClick(x, y);
    else
        Edit_EditorClick(x, y);
    // The click may have taken or dropped a piece, so the hand is moved to the pointer afterwards.
    // Edit_HandFollow acts only while the cursor is shown, so a visible model is refreshed
    // instead.
    Edit_HandFollow(x, y);
    if (g.handElem != nullptr && !g.handHidden)
        refresh(g.handElem);
}

void Edit_LeftRelease(int32_t x, int32_t y)
{
    // g.dragArmed is set by Edit_TakeInHand, so only a press that picked a piece up can turn its
    // release into a drop.
    if (g.dragArmed) {
        const double d = std::hypot(double(x - g.pressX), double(y - g.pressY));
        // Only strictly more than 10 pixels counts as a drag. A release at (6, 8) after a press at
        // (0, 0) is exactly 10 and does nothing; at (8, 8) it is about 11.3 and replays the press
        // at the release point.
        if (d > 10.0) {
            g.dragArmed = 0;
            Edit_LeftPress(x, y);
        }
    }
    // Every release disarms, including one whose replayed press took a piece again and re-armed.
    g.dragArmed = 0;
}

void Edit_RightPress(int32_t x, int32_t y)
{
    g.orbitX = x;
    g.orbitY = y;
    g.orbitDrag = 1;
}

void Edit_OrbitEnd(void)
{
    g.orbitDrag = 0;
}

void Edit_GameClick(int32_t x, int32_t y)
{
    // The pick comes before the fly-in test, but while the countdown is above zero the click only
    // finishes the fly-in.
    br_actor *actor = nullptr;
    TrElem *e = pick(x, y, &actor, nullptr);
    if (g_hooks.flyInCountdown != nullptr && g_hooks.flyInCountdown() > 0) {
        if (g_hooks.flyInFinish != nullptr)
            g_hooks.flyInFinish();
        return;
    }
    // The checks run in a fixed order: fly-in, direction mode, toolbar, then the editing
    // permission. The first one that applies ends the click.
    if (g.dirMode) {
        dir_click(e);
        return;
    }
    if (toolbar_press(x, y))
        return;
    if (!editing_allowed())
        return;
    if (e == nullptr) {
        // A click on empty space drops the hand only away from elements. Release with 0 gives the
        // piece back to the supply, unlike the editor's release with 1.
        if (g.hand != nullptr && !near_element(x, y))
            Edit_ReleaseHand(0);
        status(nullptr);
        return;
    }
    if (is_sample(e)) {
        Edit_SampleClick(e);
        return;
    }
    // A hit on an actor other than the element's own, on a ball, is taken as a hit on its
    // direction arrow.
    const bool arrowHit = actor != nullptr && actor != e->actor && (e->io->flags & EF_BALL);
    if (g.hand == nullptr) {
        if (!fixed(e)) {
            if (arrowHit) {
                sound(TR_SND_DIRECTION);
                Dir_Switch(e);
                return;
            }
            // A piece can be lifted only when nothing stands on it or what stands on it is fixed;
            // otherwise the click does nothing.
            TrElem *above = Palya_Above(e);
            if (above == nullptr || fixed(above)) {
                TrElem *item = catalogue_item(e);
                if (item == nullptr)
                    return;
                // Taken with fromField 1, so no supply count is used. g.lastDirection is then set
                // from the field piece, because catalogue_item may fold the direction to 0.
                Edit_TakeInHand(item, 1);
                g.lastDirection = e->io->direction;
                status(nullptr);
                Edit_ClearHover();
                // Direction mode is ended before the element it is on is removed.
                if (g.dirElem == e)
                    Dir_End(e);
                Palya_Remove(e);
            }
        } else if (!(e->io->flags & EF_DIR_LOCKED) && arrowHit) {
            sound(TR_SND_DIRECTION);
            Dir_Switch(e);
        }
        return;
    }
    const int32_t carried = g.hand->io->type;
    // Carrying a ball onto a free ball swaps them: the field ball goes into the hand and a new
    // ball of the carried type takes its cell and direction. The cell and direction are read
    // before Palya_Remove, and a carried variant of 2 is stored as 0.
    if (is_ball_type(carried) && (e->io->flags & EF_BALL) && !fixed(e)) {
        const int32_t variant = g.hand->io->variant == 2 ? 0 : g.hand->io->variant;
        const int32_t x0 = e->io->x, y0 = e->io->y, z0 = e->io->z, dir = e->io->direction;
        // The carried ball is released with restock 1, so no supply count comes back, before the
        // field ball is taken.
        Edit_ReleaseHand(1);
        TrElem *item = catalogue_item(e);
        if (item != nullptr)
            Edit_TakeInHand(item, 1);
        g.lastDirection = dir;
        Edit_ClearHover();
        if (g.dirElem == e)
            Dir_End(e);
        Palya_Remove(e);
        TrElem *made = Palya_Add(x0, y0, z0, dir, carried, 0, variant);
        refresh(made);
        return;
    }
    // A ball fresh from a sample is placed with an unset direction; anything else takes the last
    // direction used.
    const int32_t dir = is_ball_type(carried) && g.freshBall ? TR_DIR_UNSET : g.lastDirection;
    TrElem *made = Edit_PlaceOnTop(e, dir, carried);
    // A refused place leaves the piece in the hand; Edit_PlaceOnTop has already shown the reason.
    if (made != nullptr) {
        Edit_ReleaseHand(1);
        if (made->io->flags & EF_BALL)
            Dir_Switch(made);
    }
}

void Edit_SampleClick(TrElem *e)
{
    if (e == nullptr || !is_sample(e))
        return;
    // A carried piece goes back to the supply first. Clicking the same sample again (same type,
    // and for non-balls the same direction) ends there, so the second click puts the piece down.
    if (g.hand != nullptr) {
        const TrElem *was = g.hand;
        Edit_ReleaseHand(0);
        status(nullptr);
        if (was->io->type == e->io->type && ((was->io->flags & EF_BALL) || was->io->direction == e->io->direction))
            return;
    }
    // Only a sample with a stock count left is taken, and taking it with fromField 0 uses one
    // count.
    if (Supply_Get(e->io->type, e->io->direction) != 0) {
        Edit_TakeInHand(e, 0);
        // freshBall is set after Edit_TakeInHand, which clears it.
        if (e->io->flags & EF_BALL)
            g.freshBall = 1;
        status(nullptr);
    } else {
        char text[200];
        // snprintf cuts the message to the 200-byte buffer.
        snprintf(text, sizeof text, TrMessage(30), Elem_TypeName(e->io->type));
        status(text);
    }
}

void Edit_EditorClick(int32_t x, int32_t y)
{
    br_actor *actor = nullptr;
    TrElem *e = pick(x, y, &actor, nullptr);
    // Unlike the game click there is no fly-in test; the remaining order of checks is the same.
    if (g.dirMode) {
        dir_click(e);
        return;
    }
    if (toolbar_press(x, y))
        return;
    if (!editing_allowed())
        return;
    if (e == nullptr) {
        // In the editor a dropped piece gives nothing back to the supply.
        if (g.hand != nullptr && !near_element(x, y))
            Edit_ReleaseHand(1);
        status(nullptr);
        return;
    }
    const int32_t tool = current_tool();
    // Tools 0 and 1 take samples; clicking the carried sample again only puts it down.
    if ((tool == 0 || tool == 1) && is_sample(e)) {
        if (g.hand != nullptr) {
            const TrElem *was = g.hand;
            Edit_ReleaseHand(1);
            status(nullptr);
            if (was == e)
                return;
        }
        Edit_TakeInHand(e, 1);
        status(nullptr);
        return;
    }
    // Other tools ignore samples entirely.
    if (is_sample(e))
        return;
    const bool arrowHit = actor != nullptr && actor != e->actor && (e->io->flags & EF_BALL);
    if ((tool == 0 || tool == 1) && g.hand == nullptr) {
        // Ground pieces (y 0) are never lifted with tools 0 and 1.
        if (e->io->y == 0)
            return;
        if (arrowHit) {
            sound(TR_SND_DIRECTION);
            Dir_Switch(e);
            return;
        }
        // The piece is made fixed first so that a supplied piece gives up its supply count before
        // it goes. The catalogue item with the piece's type, direction and variant then goes into
        // the hand.
        Edit_MakeFixed(e);
        TrElem *item = TrCatalogueSetVariant(e->io->type, e->io->type == TY_T_MAGNES ? 0 : e->io->direction,
                                             e->io->variant);
        if (item == nullptr)
            item = catalogue_item(e);
        if (item != nullptr) {
            refresh(item);
            Edit_TakeInHand(item, 1);
            g.lastDirection = e->io->direction;
        }
        status(nullptr);
        Edit_ClearHover();
        if (g.dirElem == e)
            Dir_End(e);
        // Removing a start piece also removes the ball on it. A piece standing on it is fixed when
        // it loses its support, all before Palya_Remove.
        Edit_ClearStartBall(e);
        Edit_FixIfUnsupported(nullptr, Palya_Above(e));
        Palya_Remove(e);
        rehover(x, y, true);
        return;
    }
    const int32_t carried = g.hand != nullptr ? g.hand->io->type : -1;
    // Tool 0 always builds at the chosen side. Tool 1 builds only when carrying a ball, or a
    // TY_T_LEJTO or TY_T_SAROK aimed at a ground piece; otherwise tool 1 replaces the clicked
    // piece.
    bool asBuild = tool == 0;
    if (tool == 1 && g.hand != nullptr &&
        (is_ball_type(carried) || (e->io->y == 0 && (carried == TY_T_LEJTO || carried == TY_T_SAROK))))
        asBuild = true;
    if (asBuild && g.hand != nullptr) {
        const int32_t variant = g.hand->io->variant == 2 ? 0 : g.hand->io->variant;
        TrElem *made = Edit_PlaceAtSide(e, g.lastDirection, carried, x, y);
        if (made != nullptr) {
            // The variant survives only when Elem_VariantKnown accepts it for the type.
            made->io->variant = Elem_VariantKnown(carried, variant) ? variant : 0;
            refresh(made);
            // A placed ball is made supplied and ends the carry. Other pieces stay in the hand, so
            // the same piece can be built again.
            if (made->io->flags & EF_BALL) {
                Edit_MakeSupplied(made);
                refresh(made);
                Edit_ReleaseHand(1);
                Dir_Switch(made);
            } else {
                sound(TR_SND_HAND);
            }
        }
        rehover(x, y, true);
        return;
    }
    if (tool == 1 && g.hand != nullptr) {
        // A ball may replace only a ball; otherwise the click only refreshes the hover.
        if (!(e->io->flags & EF_BALL) && is_ball_type(carried)) {
            rehover(x, y, true);
            return;
        }
        sound(TR_SND_HAND);
        const int32_t variant = g.hand->io->variant == 2 ? 0 : g.hand->io->variant;
        const int32_t x0 = e->io->x, y0 = e->io->y, z0 = e->io->z;
        Edit_MakeFixed(e);
        // A replacement that is itself TY_T_INDITO keeps the ball standing on the old one.
        if (carried != TY_T_INDITO)
            Edit_ClearStartBall(e);
        if (g.hover == e)
            g.hover = nullptr;
        if (g.dirElem == e)
            Dir_End(e);
        Palya_Remove(e);
        // The new piece takes the old cell with the last direction, and whatever stands on it is
        // fixed if it lost its support.
        TrElem *made = Palya_Add(x0, y0, z0, g.lastDirection, carried, 1, variant);
        refresh(made);
        if (made != nullptr)
            Edit_FixIfUnsupported(made, Palya_Above(made));
        g.hover = nullptr;
        hide_hand_model(true);
        return;
    }
    // Tool 2 removes pieces above the ground. A ground piece is instead turned back into
    // TY_T_SIMA, and a TY_T_SIMA ground piece is left alone.
    if (tool == 2) {
        if (e->io->y > 0) {
            sound(TR_SND_DELETE);
            Edit_MakeFixed(e);
            Edit_ClearStartBall(e);
            Edit_FixIfUnsupported(nullptr, Palya_Above(e));
            if (g.dirElem == e)
                Dir_End(e);
            Palya_Remove(e);
            g.hover = nullptr;
        } else if (e->io->type != TY_T_SIMA) {
            sound(TR_SND_DELETE);
            Edit_ClearHover();
            Edit_ClearStartBall(e);
            const int32_t x0 = e->io->x, z0 = e->io->z;
            Palya_Remove(e);
            Palya_Add(x0, 0, z0, 0, TY_T_SIMA, 1, 0);
        }
        // keepHand false lets this hover pass move the hand model.
        rehover(x, y, false);
        return;
    }
    // Tool 3 works only above the ground: balls step through their states, and other pieces swap
    // between fixed and supplied.
    if (tool == 3 && e->io->y > 0) {
        sound(TR_SND_MARK);
        if (e->io->flags & EF_BALL)
            Edit_CycleBall(e);
        else
            Edit_ToggleSupplied(e);
    }
}

}  // extern "C"
