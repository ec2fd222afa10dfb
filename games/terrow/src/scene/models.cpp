// The models of terrow.pck: loading through OwnFs with their scales, the texture maps (.uvd files,
// planar maps, the debris taking their whole's coordinates) and the list the partial redraw uses.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <brondel/brcore.h>
#include <brondel/brmaterial.h>
#include <brondel/brmatrix.h>
#include <brondel/brmodel.h>
#include <brondel/brpixmap.h>
#include <brondel/brres.h>

#include "terrow/trlook.h"
#include "terrow/trmsg.h"
#include "terrow/trpick.h"
#include "vokplat/stdio.h"

namespace {

// How apply_scale resizes a model right after it loads; kNone leaves it as loaded.
enum Scale { kNone, kBlock, kBall, kCorner, kArrow, kCountPlate, kDigit };

// One entry of kSlots. Count is how many models the file must yield; if fewer come, loading fails.
struct ModelSlot {
    const char *slot;  // the name Model_Get knows it by
    const char *file;
    int count;
    Scale scale;
};

// In the order they load; the flat magnet is a second copy of lap.mod.
const ModelSlot kSlots[] = {
    {"kocka.mod", "kocka.mod", 1, kBlock},       {"lejto.mod", "lejto.mod", 1, kBlock},
    {"lejtof.mod", "lejtof.mod", 1, kBlock},     {"lap.mod", "lap.mod", 1, kBlock},
    {"lapf.mod", "lapf.mod", 1, kBlock},         {"tuskes.mod", "tuskes.mod", 1, kBlock},
    {"tuskesb.mod", "tuskesb.mod", 1, kBlock},   {"magnes.mod", "magnes.mod", 1, kBlock},
    {"lapmagnes", "lap.mod", 1, kBlock},         {"gomb.mod", "gomb.mod", 1, kBall},
    {"bomb.mod", "bomb.mod", 1, kBall},          {"utkozo.mod", "utkozo.mod", 1, kCorner},
    {"nyil.mod", "nyil.mod", 1, kArrow},         {"picinyil.mod", "picinyil.mod", 1, kArrow},
    {"szamlap.mod", "szamlap.mod", 1, kCountPlate}, {"palastm.mod", "palastm.mod", 1, kNone},
    {"palasta.mod", "palasta.mod", 1, kNone},    {"palastaf.mod", "palastaf.mod", 1, kNone},
    {"alap.mod", "alap.mod", 1, kNone},          {"button.mod", "button.mod", 1, kNone},
    {"bny.mod", "bny.mod", 1, kNone},            {"negyzet.mod", "negyzet.mod", 1, kNone},
    {"negyzet3.mod", "negyzet3.mod", 1, kNone},  {"pieces_g.mod", "pieces_g.mod", 12, kBall},
    {"pieces_k.mod", "pieces_k.mod", 12, kBlock}, {"pieces_l.mod", "pieces_l.mod", 8, kBlock},
    {"pieces_m.mod", "pieces_m.mod", 14, kBlock}, {"utkozo_r.mod", "utkozo_r.mod", 8, kCorner},
    {"s0.mod", "s0.mod", 1, kDigit},             {"s1.mod", "s1.mod", 1, kDigit},
    {"s2.mod", "s2.mod", 1, kDigit},             {"s3.mod", "s3.mod", 1, kDigit},
    {"s4.mod", "s4.mod", 1, kDigit},             {"s5.mod", "s5.mod", 1, kDigit},
    {"s6.mod", "s6.mod", 1, kDigit},             {"s7.mod", "s7.mod", 1, kDigit},
    {"s8.mod", "s8.mod", 1, kDigit},             {"s9.mod", "s9.mod", 1, kDigit},
};
constexpr int kSlotCount = int(sizeof kSlots / sizeof kSlots[0]);

// g_models[i] holds the models of kSlots[i], in the order the file gave them.
std::vector<br_model *> g_models[kSlotCount];
// The partial-redraw list, ended by a null pointer and built only by finish_maps.
std::vector<br_model *> g_redraw;
// Created by finish_maps and released by Model_FreeAll.
br_material *g_spikeMaterial = nullptr, *g_emptyMaterial = nullptr;

// Linear search by slot name, giving -1 for a name not in kSlots.
int slot_index(const char *slot)
{
    for (int i = 0; i < kSlotCount; i++)
        if (std::strcmp(kSlots[i].slot, slot) == 0)
            return i;
    return -1;
}

// Gives null for an unknown slot or an index past what was loaded, so the helpers below can take
// the result straight, as they all test for null.
br_model *model(const char *slot, size_t index = 0)
{
    int i = slot_index(slot);
    return i >= 0 && index < g_models[i].size() ? g_models[i][index] : nullptr;
}

void apply_scale(br_model *m, Scale s)
{
    static const float block[3] = {1, 0.55f, 1}, ball[3] = {0.7f, 0.7f, 0.7f}, arrow[3] = {0.7f, 0.55f, 0.7f},
                       plate[3] = {0.4f, 0.55f, 0.5f}, digit[3] = {1.3f, 1.1f, 1.3f};
    // Corners get the x/z factor a, about 1.111 (1.1 × (2 − 0.99)), applied about a point slightly
    // off the origin instead of the origin itself.
    const float a = 1.1f * (2.0f - 0.7f * std::sqrt(2.0f));
    const float corner[3] = {a, 0.55f, a}, centre[3] = {-0.05f, 0, -0.05f};
    switch (s) {
    case kNone: break;
    case kBlock: Model_Scale(m, block); break;
    case kBall: Model_Scale(m, ball); break;
    case kCorner: Model_ScaleAbout(m, corner, centre); break;
    case kArrow: Model_Scale(m, arrow); break;
    case kCountPlate: Model_Scale(m, plate); break;
    // Digits also get a planar map fitted over x and y and shifted 0.2 along y. The map is fitted
    // after the scaling, so it covers the scaled shape.
    case kDigit: {
        Model_Scale(m, digit);
        br_matrix34 t;
        BrModelFitMap(m, BR_FIT_PLUS_X, BR_FIT_PLUS_Y, &t);
        BrMatrix34PostTranslate(&t, 0, 0.2f, 0);
        BrModelApplyMap(m, BR_MAP_PLANAR, &t);
        break;
    }
    }
}

// Each vertex takes the map coordinates of the first reference vertex at its place.
void copy_coordinates(br_model *piece, const br_model *ref, bool setUnmatched, float u, float v)
{
    if (piece == nullptr || ref == nullptr)
        return;
    // Brute force over both vertex lists; two positions match when every axis differs by under
    // 0.001. Unmatched vertices keep their own coordinates unless setUnmatched is true, in which
    // case they take (u, v).
    for (int i = 0; i < piece->nvertices; i++) {
        br_vertex &pv = piece->vertices[i];
        bool found = false;
        // The search stops at the first match, so where the whole has several vertices at one
        // place, such as a seam, the first one's coordinates win.
        for (int k = 0; k < ref->nvertices && !found; k++) {
            const br_vertex &rv = ref->vertices[k];
            if (std::fabs(rv.p.v[0] - pv.p.v[0]) < 0.001f && std::fabs(rv.p.v[1] - pv.p.v[1]) < 0.001f &&
                std::fabs(rv.p.v[2] - pv.p.v[2]) < 0.001f) {
                pv.map = rv.map;
                found = true;
            }
        }
        if (!found && setUnmatched) {
            pv.map.v[0] = u;
            pv.map.v[1] = v;
        }
    }
    BrModelUpdate(piece, BR_MODU_ALL);
}

// Fits a planar map over the two given axes and shifts it along y when moveY is non-zero.
void planar(br_model *m, int axis0, int axis1, float moveY = 0)
{
    if (m == nullptr)
        return;
    br_matrix34 t;
    BrModelFitMap(m, axis0, axis1, &t);
    if (moveY != 0)
        BrMatrix34PostTranslate(&t, 0, moveY, 0);
    BrModelApplyMap(m, BR_MAP_PLANAR, &t);
    BrModelUpdate(m, BR_MODU_ALL);
}

// Sets the material on faces from through to−1, clipped to nfaces.
void set_faces_material(br_model *m, int from, br_material *mat, int to = 0xffff)
{
    if (m == nullptr)
        return;
    for (int f = from; f < m->nfaces && f < to; f++)
        m->faces[f].material = mat;
    BrModelUpdate(m, BR_MODU_ALL);
}

void finish_maps()
{
    // The grid maps.
    UVMap(model("kocka.mod"), "kocka.uvd", TrUTable, TrVTable, 0);
    UVMap(model("lap.mod"), "lap.uvd", TrUTable, TrVTable, 0);
    UVMap(model("lejto.mod"), "lejto.uvd", TrUTable, TrVTable, 0);
    UVMap(model("utkozo.mod"), "lejto.uvd", TrUTable, TrVTable, 0);
    // Debris takes the coordinates of its whole.
    for (br_model *p : g_models[slot_index("pieces_k.mod")])
        copy_coordinates(p, model("kocka.mod"), true, 1.0f / 6.0f, 0.25f);
    // The grid maps above must be on the wholes before their debris copies them. Ball and bumper
    // debris keep their own coordinates wherever they match nothing.
    for (br_model *p : g_models[slot_index("pieces_g.mod")])
        copy_coordinates(p, model("gomb.mod"), false, 0, 0);
    for (br_model *p : g_models[slot_index("utkozo_r.mod")])
        copy_coordinates(p, model("utkozo.mod"), false, 0, 0);
    for (br_model *p : g_models[slot_index("pieces_l.mod")])
        copy_coordinates(p, model("lejto.mod"), true, 0, 0);
    // A hair larger, so that neighbours' faces do not fight in the depth buffer.
    static const float grow[3] = {1.01f, 1.01f, 1.01f};
    // Growing must come after the debris copies: scaled by 1.01, a whole's vertices away from the
    // origin move out of the 0.001 matching tolerance.
    for (const char *s : {"kocka.mod", "lap.mod", "lejto.mod", "tuskes.mod", "tuskesb.mod"})
        if (br_model *m = model(s))
            Model_Scale(m, grow);
    // The spikes: a planar map over the top, the block's grid, the spikes themselves shiny metal.
    br_model *spikes = model("tuskes.mod"), *flatSpikes = model("tuskesb.mod");
    // The map is fitted over x and z, then scaled and shifted. The flat spikes reuse the same
    // matrix, so both variants line up.
    if (spikes != nullptr) {
        br_matrix34 t;
        BrModelFitMap(spikes, BR_FIT_PLUS_X, BR_FIT_PLUS_Z, &t);
        BrMatrix34PostScale(&t, 0.3f, 0.45f, 1.0f);
        BrMatrix34PreTranslate(&t, -2.67f, -2.5f, 0);
        BrModelApplyMap(spikes, BR_MAP_PLANAR, &t);
        UVMap(spikes, "szoges.uvd", TrUTable, TrVTable, 1);
        if (flatSpikes != nullptr)
            BrModelApplyMap(flatSpikes, BR_MAP_PLANAR, &t);
    }
    g_spikeMaterial = BrMaterialAllocate("yeeyeee");
    g_spikeMaterial->colour = 0xFFFFFF;
    g_spikeMaterial->ka = 0.1f;
    g_spikeMaterial->kd = 0.5f;
    g_spikeMaterial->ks = 1.5f;
    g_spikeMaterial->power = 30;
    g_spikeMaterial->flags = BR_MATF_LIT;
    BrMaterialAdd(g_spikeMaterial);
    // Faces from 14 on, or from 4 on for the flat variant, take the shiny material; the earlier
    // faces keep theirs.
    set_faces_material(spikes, 14, g_spikeMaterial);
    set_faces_material(flatSpikes, 4, g_spikeMaterial);
    // The small arrow's base is drawn with an empty (black, keyed) map.
    br_pixelmap *empty = BrPixelmapAllocate(BR_PMT_RGB_565, 4, 4, nullptr, 0);
    if (empty != nullptr) {
        empty->identifier = BrResStrDup(empty, "ures-1");
        BrPixelmapFill(empty, 0);
        BrMapAdd(empty);
    }
    g_emptyMaterial = BrMaterialAllocate("ures-1");
    g_emptyMaterial->colour_map = empty;
    BrMaterialAdd(g_emptyMaterial);
    // Only faces 0 and 1 of the small arrow take the empty material.
    set_faces_material(model("picinyil.mod"), 0, g_emptyMaterial, 2);
    // Planar maps.
    for (const char *s : {"magnes.mod", "lapmagnes", "szamlap.mod", "button.mod", "bny.mod", "lapf.mod", "lejtof.mod"})
        planar(model(s), BR_FIT_PLUS_X, BR_FIT_PLUS_Z);
    // Magnet debris copies only after the magnet's planar map is in place.
    for (br_model *p : g_models[slot_index("pieces_m.mod")])
        copy_coordinates(p, model("magnes.mod"), false, 0, 0);
    // Both arrows get an x/y map shifted 0.40004 along y. The square's map runs along −y, which
    // turns it upside down compared with the +y fits.
    planar(model("nyil.mod"), BR_FIT_PLUS_X, BR_FIT_PLUS_Y, 0.40004f);
    planar(model("picinyil.mod"), BR_FIT_PLUS_X, BR_FIT_PLUS_Y, 0.40004f);
    planar(model("negyzet.mod"), BR_FIT_PLUS_X, BR_FIT_MINUS_Y);
    // The list is cleared first so a second load does not append it twice. The null pushed last
    // marks the end for callers of Model_RedrawList.
    g_redraw.clear();
    for (const char *s : {"lejto.mod", "utkozo.mod", "kocka.mod", "magnes.mod", "tuskes.mod", "nyil.mod", "lap.mod",
                          "lapmagnes", "tuskesb.mod"})
        if (br_model *m = model(s))
            g_redraw.push_back(m);
    g_redraw.push_back(nullptr);
}

}  // namespace

extern "C" {

int32_t Model_LoadAll(void)
{
    // Any earlier set is freed first, so loading twice neither registers models twice nor keeps
    // the old ones.
    Model_FreeAll();
    if (!OwnFs_OpenPack("terrow.pck")) {
        TrWarning("Cannot open terrow.pck");
        return 0;
    }
    for (int i = 0; i < kSlotCount; i++) {
        const ModelSlot &s = kSlots[i];
        std::vector<br_model *> got(size_t(s.count), nullptr);
        // A single model gives n of 1 or 0 from the comparison; a multi-model file gives the count
        // BrModelLoadMany reports.
        uint32_t n = s.count == 1 ? (got[0] = OwnFs_Load(s.file)) != nullptr
                                  : OwnFs_LoadMany(s.file, got.data(), uint16_t(s.count));
        // Shrinking to n keeps only models that actually loaded, so the loop never registers a
        // null.
        got.resize(n);
        for (br_model *m : got) {
            BrModelAdd(m);
            apply_scale(m, s.scale);
            // Bounds are updated here as well, since kNone models get no scaling and so no bounds
            // update from Model_Scale.
            BrModelUpdate(m, BR_MODU_BOUNDS);
        }
        // The models are stored before the checks, so Model_FreeAll releases a partial set too. A
        // missing or short file unloads everything loaded so far and returns 0.
        g_models[i] = got;
        if (n == 0) {
            TrWarning("model file: %s not found", s.file);
            Model_FreeAll();
            return 0;
        }
        if (int(n) < s.count) {
            TrWarning("multi model ld failed: %s", s.file);
            Model_FreeAll();
            return 0;
        }
    }
    finish_maps();
    return 1;
}

void Model_FreeAll(void)
{
    // Each model is taken out of the registry before it is freed.
    for (auto &list : g_models) {
        for (br_model *m : list)
            BrModelFree(BrModelRemove(m));
        list.clear();
    }
    g_redraw.clear();
    for (br_material **mat : {&g_spikeMaterial, &g_emptyMaterial})
        if (*mat != nullptr) {
            // The map is read before its material is freed. Only the empty material's map is freed
            // here, as finish_maps allocated it; the spike material is given no map.
            br_pixelmap *map = (*mat)->colour_map;
            BrMaterialFree(BrMaterialRemove(*mat));
            if (map != nullptr && mat == &g_emptyMaterial)
                BrPixelmapFree(BrMapRemove(map));
            *mat = nullptr;
        }
}

br_model *Model_Get(const char *file, int32_t index)
{
    // Lookup is by slot name, such as "lapmagnes", not by file name. A null name or a negative
    // index yields null.
    return file != nullptr && index >= 0 ? model(file, size_t(index)) : nullptr;
}

br_model *const *Model_RedrawList(void)
{
    // Null until finish_maps has run and again after Model_FreeAll; otherwise a null-terminated
    // array that stays valid until the next load or free.
    return g_redraw.empty() ? nullptr : g_redraw.data();
}

void Model_Scale(br_model *model, const float scale[3])
{
    // Scales each axis about the origin, then recomputes bounds because the vertices moved.
    if (model == nullptr || model->vertices == nullptr || model->nvertices == 0)
        return;
    for (int i = 0; i < model->nvertices; i++)
        for (int k = 0; k < 3; k++)
            model->vertices[i].p.v[k] *= scale[k];
    BrModelUpdate(model, BR_MODU_BOUNDS);
}

void Model_ScaleAbout(br_model *model, const float scale[3], const float centre[3])
{
    if (model == nullptr || model->vertices == nullptr || model->nvertices == 0)
        return;
    for (int i = 0; i < model->nvertices; i++)
        for (int k = 0; k < 3; k++) {
            float &v = model->vertices[i].p.v[k];
            // Scales each axis about centre. With centre −0.05, factor 1.111 and v = 1, v becomes
            // −0.05 + 1.05 × 1.111 ≈ 1.117.
            v = centre[k] + (v - centre[k]) * scale[k];
        }
    BrModelUpdate(model, BR_MODU_BOUNDS);
}

}  // extern "C"
