// The element catalogue beside the field: its samples, where they stand, which the supply shows, and
// the ring of sixteen pieces of the supply tool.
#include <math.h>

#include <initializer_list>

#include <brondel/bractor.h>
#include <brondel/brmaterial.h>
#include <brondel/brmatrix.h>

#include "terrow/trplay.h"

namespace {

// One catalogue entry: the element type, its cell within its group, its facing and the parent its
// actor hangs under. A direction of -1 gives a sample without a count marker, and that sample is
// created facing 0.
struct SampleDef {
    int32_t type;
    int32_t x, y, z;
    int32_t direction;  // -1: none (0 without a marker)
    // 0 hangs the sample under the ball slot parent and 1 under the selection parent. Values 2 to
    // 6 map to nodes[0] to nodes[4], so TY_T_CEL, with 6, goes under nodes[4].
    int parent;         // 0 ball slot, 1 second selection parent, 2.. node 1..5
};

// Entry i here is also entry i of g_samples and g_shownCount, because TrCatalogueBuild creates the
// samples in this order. The four TY_T_SAROK and four TY_T_LEJTO entries differ only in cell and
// facing, so TrCatalogueFind tells them apart by direction.
const SampleDef kSamples[TR_CATALOGUE_SAMPLES] = {
    {TY_G_UVEG, 0, 0, 0, 0, 0},      {TY_G_FEM, 0, 0, 0, 0, 0},         {TY_G_GUMI, 0, 0, 0, 0, 0},
    {TY_G_BOMBA, 0, 0, 0, 0, 0},     {TY_T_SAROK, 1, 0, 1, 2, 1},       {TY_T_SAROK, -1, 0, 1, 1, 1},
    {TY_T_SAROK, -1, 0, -1, 0, 1},   {TY_T_SAROK, 1, 0, -1, 3, 1},      {TY_T_LEJTO, 1, 0, 0, 2, 1},
    {TY_T_LEJTO, 0, 0, 1, 1, 1},     {TY_T_LEJTO, -1, 0, 0, 0, 1},      {TY_T_LEJTO, 0, 0, -1, 3, 1},
    {TY_T_SIMA, 0, 0, 0, 0, 2},      {TY_T_MAGNES, 0, 0, 0, -1, 4},     {TY_T_INDITO, 0, 0, 0, 0, 3},
    {TY_T_SZOGES, 0, 0, 0, -1, 5},   {TY_T_CEL, 0, 0, 0, -1, 6},
};

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kRing = 16;
constexpr float kSlotBall = 0.9f;    // a ball in its slot, of a ball on the field
constexpr float kCompassTile = 0.6f;  // a slope or corner in its group, of one on the field

// TrCatalogueBuild fills this in kSamples order. g_count is how many have been built, and it
// bounds every loop over the samples.
TrElem *g_samples[TR_CATALOGUE_SAMPLES];
int32_t g_count = 0;
// The count figure shown for each sample, 0 to 9. It is -1 when the sample has no supply and its
// marker is hidden.
int32_t g_shownCount[TR_CATALOGUE_SAMPLES];
TrElem *g_ring[kRing];
// The two positions that stored_pair writes and TrCataloguePair copies out.
float g_pair[2][3];

bool has_marker(int32_t i)
{
    return kSamples[i].direction >= 0;
}

// The lookMake hook may build the actors itself; any actor still missing is allocated as a bare
// model. The marker hangs under the element's actor, so it follows every move of the sample.
void make_actors(TrElem *e, bool marker)
{
    const TrPlayHooks *h = TrPlayHooksGet();
    if (h->lookMake != nullptr)
        h->lookMake(e);
    if (e->actor == nullptr)
        e->actor = BrActorAllocate(BR_ACTOR_MODEL, nullptr);
    if (marker && e->markerActor == nullptr)
        e->markerActor = BrActorAllocate(BR_ACTOR_MODEL, nullptr);
    if (e->markerActor != nullptr) {
        const bool ball = (e->io->flags & EF_BALL) != 0;
        br_matrix34 *m = &e->markerActor->t.t.mat;
        e->markerActor->t.type = BR_TRANSFORM_MATRIX34;
        // A ball's marker is shrunk to 0.7 and lifted 0.05; any other marker is only lifted 0.04.
        if (ball) {
            BrMatrix34Scale(m, 0.7f, 0.7f, 0.7f);
            BrMatrix34PostTranslate(m, 0.0f, 0.05f, 0.0f);
        } else {
            BrMatrix34Translate(m, 0.0f, 0.04f, 0.0f);
        }
        if (e->markerActor->parent == nullptr)
            BrActorAdd(e->actor, e->markerActor);
    }
}

// The actor leaves its parent before the look goes. With a lookFree hook the freeing is left to
// the hook; otherwise the marker is taken off and freed before the actor. Both pointers end null
// either way.
void free_actors(TrElem *e)
{
    const TrPlayHooks *h = TrPlayHooksGet();
    if (e->actor != nullptr && e->actor->parent != nullptr)
        BrActorRemove(e->actor);
    if (h->lookFree != nullptr) {
        h->lookFree(e);
    } else {
        if (e->markerActor != nullptr) {
            if (e->markerActor->parent != nullptr)
                BrActorRemove(e->markerActor);
            BrActorFree(e->markerActor);
        }
        if (e->actor != nullptr)
            BrActorFree(e->actor);
    }
    e->actor = e->markerActor = nullptr;
}

// Hides by switching the actor type rather than detaching it, so the sample keeps its parent and
// matrix. TrCatalogueShown reads this type back.
void show(TrElem *e, bool on)
{
    if (e != nullptr && e->actor != nullptr)
        e->actor->type = on ? BR_ACTOR_MODEL : BR_ACTOR_NONE;
}

void refresh(TrElem *e)
{
    if (TrPlayHooksGet()->lookRefresh != nullptr)
        TrPlayHooksGet()->lookRefresh(e);
}

// A sample without a marker is looked up under direction 0, the facing it was created with.
bool supplied(int32_t i)
{
    const SampleDef &s = kSamples[i];
    return Supply_Get(s.type, s.direction < 0 ? 0 : s.direction) > 0;
}

// A slot is laid out as a sample's cell is: under a selection parent it turns with the sample's
// quarter turn into the plane that faces the viewer.
void put(TrElem *e, const float p[3])
{
    if (e == nullptr || e->actor == nullptr)
        return;
    e->actor->t.type = BR_TRANSFORM_MATRIX34;
    br_matrix34 *m = &e->actor->t.t.mat;
    br_vector3 at = {{p[0], p[1], p[2]}};
    const TrPlayMode *mode = TrPlayModeGet();
    if (e->actor->parent != nullptr &&
        (e->actor->parent == mode->selectionParents[0] || e->actor->parent == mode->selectionParents[1])) {
        br_matrix34 turn;
        BrMatrix34RotateX(&turn, br_angle(16380));
        BrMatrix34ApplyP(&at, &at, &turn);
        // The slots lie closer than a whole ball is wide: a sample in one is drawn smaller, turned
        // as every ball sample is.
        if (e->io->flags & EF_BALL) {
            // Setting the rotation replaces the whole matrix, including the direction turn and the
            // larger sample scale that Palya_Place gave it. A slotted ball therefore ends up as
            // only a quarter turn about X, scaled by kSlotBall.
            BrMatrix34RotateX(m, br_angle(16380));
            BrMatrix34PreScale(m, kSlotBall, kSlotBall, kSlotBall);
        }
    }
    // Only the translation row is written, so the rotation and scale already in the matrix stay as
    // they are.
    m->m[3][0] = at.v[0];
    m->m[3][1] = at.v[1];
    m->m[3][2] = at.v[2];
}

// Writes two fixed positions: the one built from a goes first and the one from b second, or the
// other way round when swapped.
void stored_pair(float out[2][3], bool swapped)
{
    const float a[3] = {float(0.795 * cos(3 * kPi / 16)), 0.04f, float(0.725 * sin(3 * kPi / 16))};
    const float b[3] = {float(0.795 * cos(11 * kPi / 32)), 0.04f, float(0.795 * sin(11 * kPi / 32))};
    for (int k = 0; k < 3; k++) {
        out[swapped ? 1 : 0][k] = a[k];
        out[swapped ? 0 : 1][k] = b[k];
    }
}

}  // namespace

extern "C" {

// Frees the samples and the ring pieces and clears each pointer, so a later build or free finds
// nothing stale.
void TrCatalogueFree(void)
{
    for (int32_t i = 0; i < g_count; i++) {
        free_actors(g_samples[i]);
        Elem_Free(g_samples[i]);
        g_samples[i] = nullptr;
    }
    g_count = 0;
    for (TrElem *&r : g_ring) {
        if (r != nullptr) {
            free_actors(r);
            Elem_Free(r);
        }
        r = nullptr;
    }
}

void TrCatalogueBuild(const TrCatalogueParents *parents)
{
    // A second build first frees the earlier samples, which also restarts g_count at 0.
    TrCatalogueFree();
    for (int32_t i = 0; i < TR_CATALOGUE_SAMPLES; i++) {
        const SampleDef &s = kSamples[i];
        TrElem *e = Elem_NewSample(s.type, s.x, s.y, s.z, s.direction < 0 ? 0 : s.direction);
        make_actors(e, has_marker(i));
        br_actor *parent = nullptr;
        // Without parents the actors stay unattached.
        if (parents != nullptr)
            parent = s.parent == 0 ? parents->ballSlot : s.parent == 1 ? parents->selection : parents->nodes[s.parent - 2];
        if (parent != nullptr)
            BrActorAdd(parent, e->actor);
        // The actor must be attached before this call, because Palya_Place checks the parent to
        // decide on the selection quarter turn.
        Palya_Place(e, 0);
        // The group's cells are spread apart by its parent; each piece keeps a gap to the next.
        if (s.parent == 1 && parents != nullptr && e->actor != nullptr)
            BrMatrix34PreScale(&e->actor->t.t.mat, kCompassTile, kCompassTile, kCompassTile);
        g_samples[g_count++] = e;
        g_shownCount[i] = -1;
    }
    // Sets the counts, markers and out-of-stock state from the supply as it stands now.
    TrCatalogueSupplyShow();
}

int32_t TrCatalogueCount(void)
{
    return g_count;
}

// Returns the first sample of the type. Balls and samples without a marker match on type alone;
// the rest must also match direction. For example, TY_T_SAROK with direction 2 finds the sample in
// cell (1, 0, 1).
TrElem *TrCatalogueFind(int32_t type, int32_t direction)
{
    for (int32_t i = 0; i < g_count; i++) {
        const EIo *io = g_samples[i]->io;
        if (io->type != type)
            continue;
        if (type < TY_BALL_LIMIT || !has_marker(i) || io->direction == direction)
            return g_samples[i];
    }
    return nullptr;
}

// Matches samples as TrCatalogueFind does, except that TY_T_MAGNES also matches on type alone. A
// variant that Elem_VariantKnown rejects becomes 0, and the look is refreshed to show the new
// variant.
TrElem *TrCatalogueSetVariant(int32_t type, int32_t direction, int32_t variant)
{
    for (int32_t i = 0; i < g_count; i++) {
        TrElem *e = g_samples[i];
        if (e->io->type != type)
            continue;
        if (type < TY_BALL_LIMIT || type == TY_T_MAGNES || !has_marker(i) || e->io->direction == direction) {
            e->io->variant = Elem_VariantKnown(type, variant) ? variant : 0;
            refresh(e);
            return e;
        }
    }
    return nullptr;
}

TrElem *TrCatalogueAt(int32_t index)
{
    return index >= 0 && index < g_count ? g_samples[index] : nullptr;
}

// Slots lie on an arc of radius 0.795 times factor, each pi/20 further on than the last. Slot 0
// has a = 0.19375 pi and gives about (-0.652, 0.04, 0.455) in x and z times factor; slot 3 gives
// about (-0.375, 0.04, 0.701). The height stays 0.04 whatever the factor, and slots outside 0 to 3
// fall back to 0.
void TrCatalogueSlotPosition(int32_t slot, float factor, float out[3])
{
    if (slot < 0 || slot > 3)
        slot = 0;
    const double a = 0.19375 * kPi + slot * kPi / 20;
    out[0] = float(-0.795 * cos(a)) * factor;
    out[1] = 0.04f;
    out[2] = float(0.795 * sin(a)) * factor;
}

float TrCatalogueLayoutFactor(void)
{
    const TrPalya *f = Palya_Current();
    // A field whose distance is 2.05 or more spreads the slots 10 percent wider.
    return f != nullptr && f->distance >= 2.05f ? 1.1f : 1.0f;
}

void TrCatalogueSlot(int32_t type, int32_t slot, float factor)
{
    float p[3];
    TrCatalogueSlotPosition(slot, factor, p);
    // Direction 0 is enough, because balls match on type alone.
    put(TrCatalogueFind(type, 0), p);
}

// Returns 1 only when the ball is in supply and has been moved, so the caller knows to go on to
// the next slot.
int TrCatalogueSlotIfSupplied(int32_t type, int32_t slot, float factor)
{
    if (Supply_Get(type, 0) <= 0)
        return 0;
    TrCatalogueSlot(type, slot, factor);
    return 1;
}

void TrCataloguePair(float out[2][3])
{
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 3; k++)
            out[i][k] = g_pair[i][k];
}

// The editor puts all four balls in slots 0 to 3 whatever the supply, and leaves the pair
// unswapped.
void TrCatalogueLayoutEditor(void)
{
    const float f = TrCatalogueLayoutFactor();
    TrCatalogueSlot(TY_G_UVEG, 0, f);
    TrCatalogueSlot(TY_G_FEM, 1, f);
    TrCatalogueSlot(TY_G_GUMI, 2, f);
    TrCatalogueSlot(TY_G_BOMBA, 3, f);
    stored_pair(g_pair, false);
}

void TrCatalogueLayoutGame(void)
{
    // Each row is the order in which slots are handed out under one ball layout of the field.
    // Layouts outside 0 to 2 use row 0.
    static const int32_t kLists[3][4] = {{1, 2, 0, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}};
    const TrPalya *field = Palya_Current();
    int32_t layout = field != nullptr ? field->ballLayout : 0;
    if (layout < 0 || layout > 2)
        layout = 0;
    const float f = TrCatalogueLayoutFactor();
    int32_t next = 0;
    // Only supplied balls take a slot, in this type order, each taking the next entry of the row.
    // With layout 0 and only TY_G_FEM and TY_G_BOMBA supplied, they get slots 1 and 2. Unsupplied
    // balls stay where they were.
    for (int32_t type : {TY_G_UVEG, TY_G_FEM, TY_G_GUMI, TY_G_BOMBA})
        if (TrCatalogueSlotIfSupplied(type, kLists[layout][next], f))
            next++;
    stored_pair(g_pair, field != nullptr && field->startLayout == 1);
}

void TrCatalogueShowAll(void)
{
    for (int32_t i = 0; i < g_count; i++)
        show(g_samples[i], true);
    TrCatalogueLayoutEditor();
}

// TY_T_LEJTO and TY_T_SAROK samples show as one group: if any one of them is in supply, all of
// them are shown. Every other sample shows only when its own type and direction are supplied.
void TrCatalogueShowSupplied(void)
{
    bool ramps = false;
    for (int32_t i = 0; i < g_count; i++)
        if ((kSamples[i].type == TY_T_LEJTO || kSamples[i].type == TY_T_SAROK) && supplied(i))
            ramps = true;
    for (int32_t i = 0; i < g_count; i++) {
        const bool ramp = kSamples[i].type == TY_T_LEJTO || kSamples[i].type == TY_T_SAROK;
        show(g_samples[i], ramp ? ramps : supplied(i));
    }
}

// A sample with supply has its out-of-stock flag cleared, variant 0 and a clamped count. A sample
// without supply has its marker hidden. In the game it is also marked out of stock with variant 2,
// if that variant is known; in the editor nothing is ever marked out of stock. Every look is
// refreshed.
void TrCatalogueSupplyShow(void)
{
    const TrPlayMode *mode = TrPlayModeGet();
    for (int32_t i = 0; i < g_count; i++) {
        TrElem *e = g_samples[i];
        const SampleDef &s = kSamples[i];
        const int32_t n = Supply_Get(s.type, s.direction < 0 ? 0 : s.direction);
        if (n > 0) {
            e->io->flags &= ~EF_OUT_OF_STOCK;
            e->io->variant = 0;
            // The count models go from 0 to 9.
            g_shownCount[i] = n > 9 ? 9 : n;
            if (e->markerActor != nullptr) {
                e->markerActor->type = BR_ACTOR_MODEL;
                if (TrPlayHooksGet()->countModel != nullptr)
                    TrPlayHooksGet()->countModel(e, g_shownCount[i]);
            }
        } else {
            g_shownCount[i] = -1;
            if (e->markerActor != nullptr)
                e->markerActor->type = BR_ACTOR_NONE;
            if (mode->game) {
                e->io->flags |= EF_OUT_OF_STOCK;
                e->io->variant = Elem_VariantKnown(s.type, 2) ? 2 : 0;
            } else {
                e->io->flags &= ~EF_OUT_OF_STOCK;
                e->io->variant = 0;
            }
        }
        refresh(e);
    }
}

int32_t TrCatalogueShownCount(int32_t index)
{
    // Gives -1 for an index out of range as well as for a sample with no supply.
    return index >= 0 && index < g_count ? g_shownCount[index] : -1;
}

// Counts as shown only while the actor type is the model type that show() sets.
int TrCatalogueShown(int32_t index)
{
    const TrElem *e = TrCatalogueAt(index);
    return e != nullptr && e->actor != nullptr && e->actor->type == BR_ACTOR_MODEL;
}

// Each rebuild frees the pieces already there. Every piece is a new sample of type 100 with
// variant i when that variant is known, otherwise 0.
void TrRingBuild(br_actor *root)
{
    for (int32_t i = 0; i < kRing; i++) {
        if (g_ring[i] != nullptr) {
            free_actors(g_ring[i]);
            Elem_Free(g_ring[i]);
        }
        TrElem *e = Elem_NewSample(100, 0, 0, 0, 0);
        // Only the first variants of the ring piece have a look.
        e->io->variant = Elem_VariantKnown(100, i) ? i : 0;
        make_actors(e, false);
        br_matrix34 *m = &e->actor->t.t.mat;
        e->actor->t.type = BR_TRANSFORM_MATRIX34;
        BrMatrix34RotateY(m, br_angle(i * 16380));
        // The offset is applied after the turn, in the parent's frame, so every piece sits at the
        // same point and only the turn about Y differs.
        BrMatrix34PostTranslate(m, 0.0f, 0.077f, -0.05f);
        if (root != nullptr)
            BrActorAdd(root, e->actor);
        g_ring[i] = e;
    }
}

TrElem *TrRingAt(int32_t index)
{
    return index >= 0 && index < kRing ? g_ring[index] : nullptr;
}

// Piece i takes variant variantBase + i, or 0 if that variant is unknown. With the
// lookSetMaterialOf hook, the hook applies the variant; otherwise only the variant field is set,
// and no refresh is made here.
void TrRingRefresh(int32_t variantBase)
{
    const TrPlayHooks *h = TrPlayHooksGet();
    for (int32_t i = 0; i < kRing; i++) {
        TrElem *e = g_ring[i];
        if (e == nullptr)
            continue;
        // A variant without a look of its own takes the first.
        const int32_t v = Elem_VariantKnown(100, variantBase + i) ? variantBase + i : 0;
        if (h->lookSetMaterialOf != nullptr)
            h->lookSetMaterialOf(e, 100, v);
        else
            e->io->variant = v;
    }
}

void TrRingShift(float delta)
{
    // Pieces without an actor or a material are skipped.
    for (TrElem *e : g_ring) {
        if (e == nullptr || e->actor == nullptr || e->actor->material == nullptr)
            continue;
        e->actor->material->ka += delta;
        // The update is needed for the changed ambient term to be drawn.
        BrMaterialUpdate(e->actor->material, BR_MATU_ALL);
    }
}

}  // extern "C"
