// The field record in memory: the default field, adding, removing and compacting elements, the
// ball list and change marks.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/internal.h"
#include "terrow/trfield.h"
#include "terrow/trmodule.h"
#include "terrow/trmsg.h"

namespace {

// Change marks are off while debris is made during a run.
bool g_noChangeMark = false;

// Takes an element's actors out of the scene before the element goes (the current field's own).
TrElemRelease g_release = nullptr;

// An element at the largest coordinate keeps the extent at that coordinate rather than wrapping.
void widen_one(int32_t &extent, int32_t at)
{
    if (at >= extent)
        extent = at == INT32_MAX ? INT32_MAX : at + 1;
}

void widen(TrPalya *f, const EIo &io)
{
    widen_one(f->extentX, io.x);
    widen_one(f->extentY, io.y);
    widen_one(f->extentZ, io.z);
}

bool has_actors(const TrElem *e)
{
    if (e->actor != nullptr || e->markerActor != nullptr)
        return true;
    for (const br_actor *a : e->shadowActors)
        if (a != nullptr)
            return true;
    return false;
}

// An element removed from a field never goes while the scene still shows it. (A whole field, the
// samples, markers and the hand are freed by their owners, who take their actors first.)
void free_field_elem(TrElem *e)
{
    if (g_release != nullptr && has_actors(e))
        g_release(e);
    Elem_Free(e);
}

}  // namespace

extern "C" {

TrElemRelease Field_SetElemRelease(TrElemRelease release)
{
    TrElemRelease old = g_release;
    g_release = release;
    return old;
}

int Field_SuppressChangeMark(int on)
{
    int was = g_noChangeMark ? 1 : 0;
    g_noChangeMark = on != 0;
    return was;
}

void Field_MarkChanged(TrPalya *field)
{
    if (g_noChangeMark)
        return;
    field->flags |= PF_MODIFIED;
    field->levelFlags &= ~(LF_PLAYABLE | LF_SPARE);
}

TrPalya *Palya_NewEmpty(void)
{
    auto *f = static_cast<TrPalya *>(tr::alloc_zeroed(sizeof(TrPalya)));
    f->ballsNeeded = 1;
    f->pitch = TR_CAM_PITCH;
    f->yaw = TR_CAM_YAW;
    f->height = TR_CAM_HEIGHT;
    f->distance = TR_CAM_DISTANCE;
    return f;
}

TrPalya *Palya_New(void)
{
    TrPalya *f = Palya_NewEmpty();
    int32_t side = TrGetModule()->ini.PalyaMeret;
    if (side < 1 || side > TR_PALYA_MERET_MAX)
        side = TR_PALYA_MERET_DEFAULT;
    for (int32_t z = 0; z < side; z++)
        for (int32_t x = 0; x < side; x++)
            Palya_AddElem(f, Elem_New(x, 0, z, 0, TY_T_SIMA, EF_NOT_BALL | EF_LEVEL_PART));
    // A new field is no change of a loaded one.
    f->flags = 0;
    f->levelFlags = 0;
    return f;
}

void Palya_Free(TrPalya *field)
{
    if (field == nullptr)
        return;
    Node_FreeAll(field->balls);
    for (int32_t i = 0; i < field->count; i++)
        if (field->elements[i] != nullptr)
            Elem_Free(field->elements[i]);
    free(field->elements);
    free(field);
}

void Palya_AddElem(TrPalya *field, TrElem *elem)
{
    if (field->count == field->capacity) {
        int32_t room = field->capacity < 16 ? 16 : field->capacity * 2;
        void *grown = realloc(field->elements, size_t(room) * sizeof(TrElem *));
        if (grown == nullptr)
            TrFatal("realloc() failed");
        field->elements = static_cast<TrElem **>(grown);
        field->capacity = room;
    }
    field->elements[field->count++] = elem;
    widen(field, *elem->io);
    if (elem->io->flags & EF_BALL)
        field->balls = Node_Push(elem, field->balls);
    Field_MarkChanged(field);
}

int Palya_IndexOf(const TrPalya *field, const TrElem *elem)
{
    for (int32_t i = 0; i < field->count; i++)
        if (field->elements[i] == elem)
            return i;
    return -1;
}

void Palya_Compact(TrPalya *field)
{
    int32_t kept = 0;
    field->extentX = field->extentY = field->extentZ = 0;
    for (int32_t i = 0; i < field->count; i++) {
        TrElem *e = field->elements[i];
        if (e == nullptr)
            continue;
        field->elements[kept++] = e;
        widen(field, *e->io);
    }
    field->count = kept;
    if (kept == 0) {
        free(field->elements);
        field->elements = nullptr;
        field->capacity = 0;
    } else if (kept < field->capacity) {
        void *shrunk = realloc(field->elements, size_t(kept) * sizeof(TrElem *));
        if (shrunk != nullptr) {
            field->elements = static_cast<TrElem **>(shrunk);
            field->capacity = kept;
        }
    }
}

void Palya_RemoveElem(TrPalya *field, TrElem *elem)
{
    int i = Palya_IndexOf(field, elem);
    if (i < 0)
        TrFatal("connot find elem in palya");
    field->balls = Node_RemoveItem(field->balls, elem);
    field->elements[i] = nullptr;
    free_field_elem(elem);
    Palya_Compact(field);
    Field_MarkChanged(field);
}

int Palya_RemoveRunMade(TrPalya *field)
{
    bool any = false;
    for (int32_t i = 0; i < field->count; i++) {
        TrElem *e = field->elements[i];
        if (e != nullptr && (e->io->flags & EF_RUN_MADE)) {
            field->balls = Node_RemoveItem(field->balls, e);
            field->elements[i] = nullptr;
            free_field_elem(e);
            any = true;
        }
    }
    if (any)
        Palya_Compact(field);
    return any ? 1 : 0;
}

}  // extern "C"
