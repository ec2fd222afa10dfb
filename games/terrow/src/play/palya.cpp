// The current field: loading and releasing it, its scene, cells, adding and removing elements, the
// placement of their actors, and the supplied pieces of the game and the editor.
#include <stdlib.h>
#include <string.h>

#include <brondel/bractor.h>
#include <brondel/brmaterial.h>

#include "terrow/trfield.h"
#include "terrow/trlook.h"
#include "terrow/trmsg.h"
#include "terrow/trplay.h"

namespace {

// The one current field: the game, the editor, the run and the window all work on this record.
TrPalya *g_current = nullptr;
// The window shows the current field (its scene hangs under the window's root): a field that
// replaces it is shown in its place, and the window's clean-up releases it. Tools and benches
// install fields that no window shows.
bool g_shown = false;
// All hooks start null. Every use checks for null and then falls back to plain actor handling or
// does nothing.
TrPlayHooks g_hooks{};
TrPlayMode g_mode{1, 0, 0, 0, 0, nullptr, {nullptr, nullptr}};

constexpr br_angle kQuarter = 16380;  // 90 degrees at 182 units a degree
// Offsets by side index: 0 is +z, 1 is -z, 2 is -x, 3 is +x, 4 is up and 5 is down.
constexpr int kSideOffsets[6][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};

// The first selection parent counts for any actor, the second only for samples.
bool under_selection(const br_actor *a, bool sample)
{
    if (a == nullptr || a->parent == nullptr)
        return false;
    if (a->parent == g_mode.selectionParents[0])
        return a->parent != nullptr;
    return sample && a->parent == g_mode.selectionParents[1] && a->parent != nullptr;
}

// The answer picks the parent in hang. The lookOpaque hook answers first, then a material opacity
// of 255 or more. With neither, only TY_G_GUMI counts as translucent.
bool opaque(TrElem *e)
{
    if (g_hooks.lookOpaque != nullptr)
        return g_hooks.lookOpaque(e) != 0;
    if (e->actor != nullptr && e->actor->material != nullptr)
        return e->actor->material->opacity >= 255;
    return e->io->type != TY_G_GUMI;
}

void detach(TrElem *e)
{
    // The marker is taken off its parent, the element's actor, as well, so hang has to add it
    // back.
    if (e->markerActor != nullptr && e->markerActor->parent != nullptr)
        BrActorRemove(e->markerActor);
    if (e->actor != nullptr && e->actor->parent != nullptr)
        BrActorRemove(e->actor);
}

void hang(TrElem *e, br_actor *opaqueParent, br_actor *translucentParent)
{
    if (e->actor == nullptr)
        return;
    br_actor *parent = opaque(e) ? opaqueParent : translucentParent;
    // An actor hanging under the other parent, for instance after its opacity changed, is moved;
    // one already under the right parent is left alone.
    if (e->actor->parent != nullptr && e->actor->parent != parent)
        BrActorRemove(e->actor);
    if (parent != nullptr && e->actor->parent == nullptr)
        BrActorAdd(parent, e->actor);
    if (e->markerActor != nullptr && e->markerActor->parent == nullptr)
        BrActorAdd(e->actor, e->markerActor);
}

// Takes the element's actors out of the scene and gives its look back.
void drop_look(TrElem *e)
{
    detach(e);
    // A timed action still moving one of these actors (a fly-in under way) goes first.
    if (e->actor != nullptr)
        TrActionFreeForActor(e->actor);
    if (e->markerActor != nullptr)
        TrActionFreeForActor(e->markerActor);
    // With a lookFree hook the hook frees the actors; otherwise both are freed here.
    if (g_hooks.lookFree != nullptr) {
        g_hooks.lookFree(e);
    } else {
        if (e->markerActor != nullptr)
            BrActorFree(e->markerActor);
        if (e->actor != nullptr)
            BrActorFree(e->actor);
    }
    e->markerActor = nullptr;
    e->actor = nullptr;
}

// An element freed through the field's own operations (debris at a save) leaves the scene and the
// run's debris list first.
void release_elem(TrElem *e)
{
    if (e->io != nullptr && (e->io->flags & EF_RUN_MADE))
        Sim_ForgetDebris(e);
    drop_look(e);
}

void make_look(TrElem *e)
{
    if (g_hooks.lookMake != nullptr)
        g_hooks.lookMake(e);
}

void refresh_look(TrElem *e)
{
    if (g_hooks.lookRefresh != nullptr)
        g_hooks.lookRefresh(e);
}

TrElem *ball_on(const TrElem *e)
{
    TrElem *above = Palya_Above(e);
    return above != nullptr && (above->io->flags & EF_BALL) ? above : nullptr;
}

// A saved position's piece enters the current field as the player would put it there: added in a
// free cell, hung into the scene, placed and taken from the supply. Other fields just take it.
void place_user(TrPalya *field, TrElem *elem)
{
    if (field != g_current) {
        Palya_AddElem(field, elem);
        return;
    }
    // In the game a piece comes out of the supply: one the field does not hand out (a position
    // saved before the field changed, or a damaged file) stays out as well.
    const bool unsupplied = g_mode.game && Supply_Get(elem->io->type, elem->io->direction) < 1;
    if (unsupplied || Palya_FindCell(field, elem->io->x, elem->io->y, elem->io->z) != nullptr) {
        Elem_Free(elem);
        return;
    }
    // The record is copied before the element is freed, because Palya_Add builds a fresh element
    // with its own look from the copy.
    const EIo io = *elem->io;
    Elem_Free(elem);
    // If Palya_Add refuses the piece, it is simply dropped and the supply is left as it was.
    if (TrElem *e = Palya_Add(io.x, io.y, io.z, io.direction, io.type, 0, io.variant)) {
        e->io->flags = io.flags & ~(EF_SAMPLE | EF_SELECTED);
        Supply_Take(io.type, io.direction);
    }
}

// Takes the current field out of the scene; `keep` leaves the record itself alone (it is installed
// again). A record that goes is no longer shown.
void release_field(bool keep = false)
{
    if (g_current == nullptr)
        return;
    // A running simulation is stopped before any actor goes.
    if (TrSimGet()->runActive) {
        TrSimGet()->runActive = 0;
        Sim_Stop();
    }
    for (int32_t i = 0; i < g_current->count; i++)
        drop_look(g_current->elements[i]);
    // With keep, the record stays and g_shown keeps its value.
    if (!keep) {
        g_shown = false;
        Palya_Free(g_current);
    }
    g_current = nullptr;
}

void remove_without_mark(TrElem *e)
{
    // The previous suppression state is restored afterwards, so a caller that already suppressed
    // marks keeps that.
    const int was = Field_SuppressChangeMark(1);
    Palya_RemoveElem(g_current, e);
    Field_SuppressChangeMark(was);
}

}  // namespace

extern "C" {

// A null hooks pointer clears every hook. The old set is returned so the caller can put it back.
TrPlayHooks TrSetPlayHooks(const TrPlayHooks *hooks)
{
    const TrPlayHooks old = g_hooks;
    g_hooks = hooks != nullptr ? *hooks : TrPlayHooks{};
    return old;
}

const TrPlayHooks *TrPlayHooksGet(void)
{
    return &g_hooks;
}

TrPlayMode *TrPlayModeGet(void)
{
    return &g_mode;
}

TrPalya *Palya_Current(void)
{
    return g_current;
}

TrPalya *Palya_Shown(void)
{
    // Null whenever the current field is not the one the window shows.
    return g_shown ? g_current : nullptr;
}

// Only sets the pointer: nothing is released, no look is built, the supply is untouched and
// g_shown stays as it was.
void Palya_SetCurrent(TrPalya *field)
{
    g_current = field;
}

}  // extern "C"

namespace {

bool shown_in_window()
{
    return g_current != nullptr && g_shown;
}

int install(TrPalya *field, br_actor *opaqueParent, br_actor *translucentParent, br_actor *fieldRoot, bool shown)
{
    // Reinstalling the record that is already current keeps it; any other current record is freed.
    release_field(field == g_current);
    if (field == nullptr)
        field = Palya_New();
    g_current = field;
    // A field shown in the window is followed there by the one that replaces it.
    if (shown)
        g_shown = true;
    // Points the loader at this file's handlers, so later loads into this field add user pieces
    // and release debris through them.
    FieldFile_SetUserPlace(place_user);
    Field_SetElemRelease(release_elem);
    // The ball list is the loader's; looks and parents are built here.
    for (int32_t i = 0; i < field->count; i++)
        make_look(field->elements[i]);
    // Looks are built before attaching, because hang chooses the parent by opacity, which the look
    // decides.
    Palya_AttachAll(opaqueParent, translucentParent);
    Palya_PlaceAll();
    if (fieldRoot != nullptr) {
        fieldRoot->t.type = BR_TRANSFORM_MATRIX34;
        // The root is shifted back by half the field. Cells lie at 0.05 + 0.1 x, so a field 10
        // cells wide spans 0 to 1.0 and is shifted by -0.5.
        BrMatrix34Translate(&fieldRoot->t.t.mat, -field->extentX * 0.05f, 0.055f, -field->extentZ * 0.05f);
    }
    for (int32_t i = 0; i < field->count; i++)
        refresh_look(field->elements[i]);
    // The supply is rebuilt from nothing. In the game, supplied pieces go back to it and leave the
    // field. In the editor they stay and are counted, unless the field is secret and secret mode
    // is off, in which case they are removed first.
    Supply_Clear();
    if (g_mode.game) {
        Palya_TakeBackSupplied();
    } else {
        if ((field->levelFlags & LF_SECRET) && !g_mode.secret)
            Palya_RemoveSupplied();
        Palya_CountSupplied();
    }
    // The secret flag is cleared once it has been acted on.
    field->levelFlags &= ~LF_SECRET;
    return 1;
}

}  // namespace

extern "C" {

int Palya_Install(TrPalya *field, br_actor *opaqueParent, br_actor *translucentParent, br_actor *fieldRoot)
{
    // The field stays shown in the window only if the current field was shown there.
    return install(field, opaqueParent, translucentParent, fieldRoot, shown_in_window());
}

int Palya_Show(TrPalya *field, br_actor *opaqueParent, br_actor *translucentParent, br_actor *fieldRoot)
{
    return install(field, opaqueParent, translucentParent, fieldRoot, true);
}

int Palya_Replace(const char *path, br_actor *opaqueParent, br_actor *translucentParent, br_actor *fieldRoot)
{
    // Read before release_field, because releasing resets g_shown.
    const bool shown = shown_in_window();
    release_field();
    // With no path, install creates an empty new field.
    TrPalya *field = path != nullptr ? Palya_FOpenLoad(path) : nullptr;
    return install(field, opaqueParent, translucentParent, fieldRoot, shown);
}

int Palya_ReplaceDefault(br_actor *opaqueParent, br_actor *translucentParent, br_actor *fieldRoot)
{
    return Palya_Install(Palya_New(), opaqueParent, translucentParent, fieldRoot);
}

void Palya_Release(void)
{
    release_field();
}

TrElem *Palya_FindCell(const TrPalya *field, int32_t x, int32_t y, int32_t z)
{
    // Cells beyond the field's extents, or below layer 0, hold nothing. There is no upper layer
    // bound in this check.
    if (field == nullptr || x < 0 || x >= field->extentX || z < 0 || z >= field->extentZ || y < 0)
        return nullptr;
    for (int32_t i = 0; i < field->count; i++) {
        const EIo *io = field->elements[i]->io;
        if (io->x == x && io->y == y && io->z == z)
            return field->elements[i];
    }
    return nullptr;
}

void Palya_SideOffset(int32_t side, int32_t *dx, int32_t *dy, int32_t *dz)
{
    // A side outside 0 to 5 falls back to up.
    const int *o = side >= 0 && side < 6 ? kSideOffsets[side] : kSideOffsets[4];
    *dx = o[0];
    *dy = o[1];
    *dz = o[2];
}

int Palya_CellFree(const TrElem *elem, int32_t side)
{
    if (g_current == nullptr || elem == nullptr)
        return 0;
    int32_t dx, dy, dz;
    Palya_SideOffset(side, &dx, &dy, &dz);
    const int32_t x = elem->io->x + dx, y = elem->io->y + dy, z = elem->io->z + dz;
    // A neighbouring cell outside the field or its layers never counts as free.
    if (x < 0 || x >= g_current->extentX || z < 0 || z >= g_current->extentZ || y < 0 || y >= TR_LAYERS)
        return 0;
    return Palya_FindCell(g_current, x, y, z) == nullptr;
}

TrElem *Palya_Above(const TrElem *elem)
{
    return elem != nullptr ? Palya_FindCell(g_current, elem->io->x, elem->io->y + 1, elem->io->z) : nullptr;
}

int Palya_AboveFree(const TrElem *elem)
{
    return Palya_CellFree(elem, 4);
}

int Palya_TwoAboveFree(const TrElem *elem)
{
    // Checks y + 2 here, since Palya_AboveFree only bounds y + 1.
    if (!Palya_AboveFree(elem) || elem->io->y + 2 >= TR_LAYERS)
        return 0;
    return Palya_FindCell(g_current, elem->io->x, elem->io->y + 2, elem->io->z) == nullptr;
}

int Palya_AboveIsLevelPart(const TrElem *elem)
{
    const TrElem *above = Palya_Above(elem);
    return above != nullptr && (above->io->flags & EF_LEVEL_PART) ? 1 : 0;
}

TrElem *Palya_Add(int32_t x, int32_t y, int32_t z, int32_t direction, int32_t type, int levelPart, int32_t variant)
{
    // Bounds here use TR_CELLS_XZ, not the field's extents. The call fails on a taken cell or on a
    // type that Elem_TypeStorable refuses.
    if (g_current == nullptr || x < 0 || z < 0 || y < 0 || x >= TR_CELLS_XZ || z >= TR_CELLS_XZ || y >= TR_LAYERS ||
        !Elem_TypeStorable(type))
        return nullptr;
    for (int32_t i = 0; i < g_current->count; i++) {
        const EIo *io = g_current->elements[i]->io;
        if (io->x == x && io->y == y && io->z == z)
            return nullptr;
    }
    if (!Elem_VariantKnown(type, variant))
        variant = 0;
    TrElem *e = Elem_NewV(x, y, z, direction, type, Elem_ClassOf(type) | (levelPart ? EF_LEVEL_PART : 0u), variant);
    Palya_AddElem(g_current, e);
    make_look(e);
    // Hangs the element under the parents that Palya_AttachAll stored.
    hang(e, g_current->opaqueParent, g_current->translucentParent);
    Palya_Place(e, 1);
    return e;
}

TrElem *Palya_AddAbove(const TrElem *elem, int32_t direction, int32_t type, int levelPart)
{
    return Palya_AddNext(elem, direction, type, levelPart, 4);
}

TrElem *Palya_AddNext(const TrElem *elem, int32_t direction, int32_t type, int levelPart, int32_t side)
{
    if (!Palya_CellFree(elem, side))
        return nullptr;
    int32_t dx, dy, dz;
    Palya_SideOffset(side, &dx, &dy, &dz);
    // Supplied TY_T_LEJTO, TY_T_SAROK, TY_T_SIMA and TY_T_INDITO pieces get variant 1; level parts
    // get variant 0.
    const int32_t variant = !levelPart && (type == TY_T_LEJTO || type == TY_T_SAROK || type == TY_T_SIMA ||
                                           type == TY_T_INDITO)
                                ? 1
                                : 0;
    return Palya_Add(elem->io->x + dx, elem->io->y + dy, elem->io->z + dz, direction, type, levelPart, variant);
}

int Palya_Move(TrElem *elem, const TrElem *target, int32_t side)
{
    // Elem's coordinates change only if the target cell is free.
    if (!Palya_CellFree(target, side))
        return 0;
    int32_t dx, dy, dz;
    Palya_SideOffset(side, &dx, &dy, &dz);
    elem->io->x = target->io->x + dx;
    elem->io->y = target->io->y + dy;
    elem->io->z = target->io->z + dz;
    // Compacting and marking the field happen only when elem belongs to the current field;
    // anything else is just placed again.
    if (g_current != nullptr && Palya_IndexOf(g_current, elem) >= 0) {
        Palya_Compact(g_current);
        Field_MarkChanged(g_current);
    }
    Palya_Place(elem, 1);
    return 1;
}

void Palya_Remove(TrElem *elem)
{
    if (g_current == nullptr || elem == nullptr)
        return;
    // The ball above is found before the removal and placed again after it, so its look and shadow
    // follow the change.
    TrElem *ball = ball_on(elem);
    drop_look(elem);
    Palya_RemoveElem(g_current, elem);
    if (ball != nullptr)
        Palya_Place(ball, 1);
}

// Builds the actor's matrix from scratch in this order: sample ball scale, direction turn, sample
// cell offset, selection quarter turn, field offset. A direction outside 0 to 3, such as an unset
// one, turns as 0.
void Palya_Place(TrElem *elem, int inField)
{
    br_actor *a = elem->actor;
    const EIo *io = elem->io;
    const bool ball = (io->flags & EF_BALL) != 0;
    const bool sample = !inField;
    if (a != nullptr) {
        br_matrix34 *m = &a->t.t.mat;
        a->t.type = BR_TRANSFORM_MATRIX34;
        if (sample && ball)
            BrMatrix34Scale(m, 1.4285714f, 1.4285714f, 1.4285714f);
        else
            BrMatrix34Identity(m);
        const int32_t dir = io->direction >= 0 && io->direction < 4 ? io->direction : 0;
        BrMatrix34PostRotateY(m, br_angle(dir * kQuarter));
        // A sample's cell is laid out before the selection's quarter turn, so that its group turns
        // into the plane that faces the viewer with it.
        if (!inField)
            BrMatrix34PostTranslate(m, 0.1f * io->x, 0.1f * io->y, 0.1f * io->z);
        if (under_selection(a, sample))
            BrMatrix34PostRotateX(m, kQuarter);
        // In the field, cell (2, 1, 3) gives (0.25, 0.0275, 0.35), and a ball is lifted a further
        // 0.0075.
        if (inField)
            BrMatrix34PostTranslate(m, 0.05f + 0.1f * io->x, -0.0275f + 0.055f * io->y + (ball ? 0.0075f : 0.0f),
                                    0.05f + 0.1f * io->z);
    }
    // Only balls in the field other than TY_G_UVEG ask for a shadow update.
    if (ball && io->type != TY_G_UVEG && inField && g_hooks.shadowUpdate != nullptr)
        g_hooks.shadowUpdate(elem);
    refresh_look(elem);
    if (elem->markerActor != nullptr) {
        elem->markerActor->t.type = BR_TRANSFORM_MATRIX34;
        // A ball sample's figure stands beside the ball: drawn across it, a "1" reads as a mark on it.
        BrMatrix34Translate(&elem->markerActor->t.t.mat, ball && !inField ? 0.075f : 0.0f, 0.077f, 0.0f);
        // A sample turned to face the viewer stands its count figure up again to face the viewer.
        if (!inField && a != nullptr && under_selection(a, true))
            BrMatrix34PreRotateX(&elem->markerActor->t.t.mat, br_angle(-kQuarter));
    }
}

void Palya_PlaceAll(void)
{
    if (g_current != nullptr)
        for (int32_t i = 0; i < g_current->count; i++)
            Palya_Place(g_current->elements[i], 1);
}

void Palya_AttachAll(br_actor *opaqueParent, br_actor *translucentParent)
{
    if (g_current == nullptr)
        return;
    // Stored so that Palya_Add and Palya_Reattach hang new elements under the same parents.
    g_current->opaqueParent = opaqueParent;
    g_current->translucentParent = translucentParent;
    for (int32_t i = 0; i < g_current->count; i++)
        hang(g_current->elements[i], opaqueParent, translucentParent);
}

void Palya_Reattach(TrElem *elem)
{
    if (g_current != nullptr && elem != nullptr)
        hang(elem, g_current->opaqueParent, g_current->translucentParent);
}

void Palya_BallsNeededAdd(int32_t delta)
{
    if (g_current == nullptr)
        return;
    // A delta of 0 resets the count to 1. Any other result is clamped to 1 to TR_BALLS_NEEDED_MAX,
    // so 3 plus -5 gives 1.
    int32_t v = delta == 0 ? 1 : g_current->ballsNeeded + delta;
    if (v < 1)
        v = 1;
    if (v > TR_BALLS_NEEDED_MAX)
        v = TR_BALLS_NEEDED_MAX;
    g_current->ballsNeeded = v;
    Field_MarkChanged(g_current);
}

int32_t Palya_BallsNeeded(void)
{
    // A missing field or a stored value below 1 both read as 1.
    if (g_current == nullptr || g_current->ballsNeeded < 1)
        return 1;
    return g_current->ballsNeeded;
}

int Palya_AllDirectionsSet(void)
{
    // With no current field this reports 1.
    if (g_current != nullptr)
        for (int32_t i = 0; i < g_current->count; i++)
            if (g_current->elements[i]->io->direction == TR_DIR_UNSET)
                return 0;
    return 1;
}

int32_t Palya_CountSunk(void)
{
    int32_t n = 0;
    if (g_current != nullptr)
        for (const TrNode *b = g_current->balls; b != nullptr; b = b->next) {
            const uint32_t f = static_cast<const TrElem *>(b->item)->io->flags;
            if ((f & EF_BALL) && (f & EF_SUNK))
                n++;
        }
    return n;
}

int Palya_HasBalls(void)
{
    return g_current != nullptr && g_current->balls != nullptr;
}

int Palya_HasStart(void)
{
    if (g_current != nullptr)
        for (int32_t i = 0; i < g_current->count; i++)
            if (g_current->elements[i]->io->type == TY_T_INDITO)
                return 1;
    return 0;
}

int Palya_SaveCurrent(const char *path)
{
    if (g_current == nullptr || !Palya_FSave(path, g_current))
        return 0;
    // The secret flag is cleared only after a successful save.
    g_current->levelFlags &= ~LF_SECRET;
    return 1;
}

int Palya_SaveCurrentUser(const char *path)
{
    return g_current != nullptr && Palya_FSaveUser(path, g_current);
}

int Palya_LoadCurrentUser(const char *path)
{
    return g_current != nullptr ? Palya_FOpenLoadUser(path, g_current) : 0;
}

void Palya_TakeBackSupplied(void)
{
    if (g_current == nullptr)
        return;
    for (int32_t i = g_current->count - 1; i >= 0; i--) {
        TrElem *e = g_current->elements[i];
        EIo *io = e->io;
        // In the game, each supplied piece goes back to the supply and leaves the field without
        // marking it changed.
        if (!(io->flags & EF_LEVEL_PART)) {
            Supply_Add(io->type, io->direction);
            drop_look(e);
            remove_without_mark(e);
            continue;
        }
        // A fixed ball whose direction the player may set starts without one.
        if ((io->flags & EF_BALL) && !(io->flags & EF_DIR_LOCKED)) {
            io->direction = TR_DIR_UNSET;
            Palya_Place(e, 1);
        }
    }
}

void Palya_FlyInAll(void)
{
    if (g_current == nullptr || g_hooks.flyIn == nullptr)
        return;
    // Only elements above the floor layer fly in.
    for (int32_t i = 0; i < g_current->count; i++)
        if (g_current->elements[i]->io->y > 0)
            g_hooks.flyIn(g_current->elements[i]);
}

void Palya_RemoveSupplied(void)
{
    if (g_current == nullptr)
        return;
    // Unlike taking pieces back, these removals return nothing to the supply and go through plain
    // Palya_RemoveElem. The warning follows even when nothing was removed.
    for (int32_t i = g_current->count - 1; i >= 0; i--) {
        TrElem *e = g_current->elements[i];
        if (!(e->io->flags & EF_LEVEL_PART)) {
            drop_look(e);
            Palya_RemoveElem(g_current, e);
        }
    }
    TrWarningNoFlag("%s", TrMessage(53));
}

void Palya_CountSupplied(void)
{
    if (g_current == nullptr)
        return;
    for (int32_t i = 0; i < g_current->count; i++) {
        const EIo *io = g_current->elements[i]->io;
        // Supplied pieces are only counted into the supply here; they stay on the field.
        if (!(io->flags & EF_LEVEL_PART))
            Supply_Add(io->type, io->direction);
    }
}

void Palya_ClearToFloor(void)
{
    if (g_current == nullptr)
        return;
    // The first pass removes everything above the floor; the second turns every floor element into
    // a flat level part.
    for (int32_t i = g_current->count - 1; i >= 0; i--) {
        TrElem *e = g_current->elements[i];
        if (e->io->y > 0) {
            drop_look(e);
            Palya_RemoveElem(g_current, e);
        }
    }
    for (int32_t i = 0; i < g_current->count; i++) {
        TrElem *e = g_current->elements[i];
        EIo *io = e->io;
        // Elements already of type TY_T_SIMA keep their flags and variant.
        if (io->type == TY_T_SIMA)
            continue;
        // A ball leaves the ball list before it stops being a ball.
        if (io->flags & EF_BALL)
            g_current->balls = Node_RemoveItem(g_current->balls, e);
        io->type = TY_T_SIMA;
        io->variant = 1;
        io->flags = EF_NOT_BALL | EF_LEVEL_PART;
        io->direction = 0;
        // The look is rebuilt and hung again because the type changed.
        drop_look(e);
        make_look(e);
        hang(e, g_current->opaqueParent, g_current->translucentParent);
        Palya_Place(e, 1);
    }
    Field_MarkChanged(g_current);
    // Level flags and the supply are reset, since the field no longer has supplied pieces.
    g_current->levelFlags = 0;
    Supply_Clear();
}

void Palya_MarkerBlink(int32_t state)
{
    if (g_current == nullptr)
        return;
    // States 0 and 4 shift the marker material by +0.2 and -0.2, so a full cycle from 0 to 4 ends
    // where it began.
    if (state == 0 && g_hooks.markerMaterialShift != nullptr)
        g_hooks.markerMaterialShift(0.2f);
    if (state == 4 && g_hooks.markerMaterialShift != nullptr)
        g_hooks.markerMaterialShift(-0.2f);
    for (int32_t i = 0; i < g_current->count; i++) {
        TrElem *e = g_current->elements[i];
        if (e->io->direction != TR_DIR_UNSET)
            continue;
        if (g_hooks.markerModel != nullptr)
            g_hooks.markerModel(e, state < 4 ? 1 : 0);
        // The direction is set to the state just for this placement, so the element is drawn
        // facing that way, and is then set back to unset. States 4 and above place it unset and
        // pass 0 to markerModel.
        e->io->direction = state < 4 ? state : TR_DIR_UNSET;
        Palya_Place(e, 1);
        e->io->direction = TR_DIR_UNSET;
    }
}

// Field flags of the current field. The extras word's bits 2 and 4 are the level flags 0x02 and 0x04.
void Palya_ClearElemFlags(uint32_t bits)
{
    TrPalya *f = g_current;
    if (f == nullptr)
        return;
    // Clears the bits on every element of the current field.
    for (int32_t i = 0; i < f->count; i++)
        f->elements[i]->io->flags &= ~bits;
}

void Palya_SetExtraBit2(void)
{
    // Sets LF_PLAYABLE on the current field, if there is one.
    if (TrPalya *f = g_current)
        f->levelFlags |= LF_PLAYABLE;
}

int32_t Palya_ExtraBit4(void)
{
    TrPalya *f = g_current;
    // Reads LF_SECRET; with no field it gives 0.
    return f != nullptr && (f->levelFlags & LF_SECRET) != 0 ? 1 : 0;
}

int32_t Palya_Modified(void)
{
    TrPalya *f = g_current;
    // Reads PF_MODIFIED from the record's own flags; with no field it gives 0.
    return f != nullptr && (f->flags & PF_MODIFIED) != 0 ? 1 : 0;
}

}  // extern "C"
