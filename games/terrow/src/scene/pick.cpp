// Picking: the element's face under a screen point, the nearest face winning and a tie keeping the
// first.
#include <cfloat>
#include <cstring>

#include <brondel/bractor.h>
#include <brondel/brmodel.h>
#include <brondel/brpick.h>
#include <brondel/brpixmap.h>
#include <brondel/brscene.h>

#include "terrow/trlook.h"
#include "terrow/trmsg.h"
#include "terrow/trpick.h"

namespace {

// The scene, camera and view that every pick works on, set by PickInit; ready only when all three
// are non-null.
struct PickState {
    br_actor *world = nullptr, *camera = nullptr;
    br_pixelmap *view = nullptr;
    // Subtracted from the screen y before the view's origin is.
    int32_t yOffset = 0;
    bool ready = false;
};
PickState g_pick;
// One record shared by every pick: each call overwrites it, so the pointer Pick_Record hands out
// describes only the latest pick.
TrPickResult g_result;

}  // namespace

extern "C" int TrPickModelCb(br_actor *, br_model *, br_material *, br_vector3 *, br_vector3 *, br_scalar,
                             br_scalar, void *);

namespace {

bool run_pick(int32_t x, int32_t y)
{
    // Zeroed with t at FLT_MAX, so the first face hit is always nearer than the start.
    std::memset(&g_result, 0, sizeof g_result);
    g_result.t = FLT_MAX;
    if (!g_pick.ready)
        return false;
    // A point far outside the view still picks nothing, without overflowing on the way.
    auto to_view = [](int64_t v) { return (int)(v < -0x1000000 ? -0x1000000 : v > 0x1000000 ? 0x1000000 : v); };
    // Screen points become view-relative before the scene pick. For example, x = 100 with origin_x
    // = 320 gives -220. Values beyond ±0x1000000 are held at that bound.
    BrScenePick2D(g_pick.world, g_pick.camera, g_pick.view, to_view(int64_t(x) - g_pick.view->origin_x),
                  to_view(int64_t(y) - g_pick.yOffset - g_pick.view->origin_y), TrPickModelCb, &g_result);
    // Nothing hit: the record is cleared again, t included, so a failed pick leaves no partial
    // fields behind.
    if (g_result.actor == nullptr) {
        std::memset(&g_result, 0, sizeof g_result);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Called for each face hit. Only a strictly smaller t replaces the record, so of two faces at the
// same distance the first stays. A null point or map is stored as zeros.
int TrPickFaceCb(br_model *model, br_material *material, br_vector3 *, br_vector3 *, br_scalar t, int face, int edge,
            int vertex, br_vector3 *point, br_vector2 *map, void *arg)
{
    auto *r = static_cast<TrPickResult *>(arg);
    if (t < r->t) {
        // The actor comes from currentActor, which TrPickModelCb set before picking this model.
        r->actor = r->currentActor;
        r->model = model;
        r->material = material;
        for (int i = 0; i < 3; i++)
            r->point[i] = point != nullptr ? point->v[i] : 0.0f;
        r->face = face;
        r->edge = edge;
        r->vertex = vertex;
        r->map[0] = map != nullptr ? map->v[0] : 0.0f;
        r->map[1] = map != nullptr ? map->v[1] : 0.0f;
        r->t = t;
    }
    return 0;
}

int TrPickModelCb(br_actor *actor, br_model *model, br_material *material, br_vector3 *pos, br_vector3 *dir,
             br_scalar tNear, br_scalar tFar, void *arg)
{
    auto *r = static_cast<TrPickResult *>(arg);
    // Remembered so that TrPickFaceCb can credit a face to the actor whose model it belongs to.
    r->currentActor = actor;
    BrModelPick2D(model, material, pos, dir, tNear, tFar, TrPickFaceCb, arg);
    return 0;
}

void PickInit(br_actor *world, br_actor *camera, br_pixelmap *view, int32_t yOffset)
{
    g_pick.world = world;
    g_pick.camera = camera;
    g_pick.view = view;
    g_pick.yOffset = yOffset;
    g_pick.ready = world != nullptr && camera != nullptr && view != nullptr;
}

void PickReset(void)
{
    // After a reset, every pick fails until PickInit is called again.
    g_pick = PickState();
}

br_actor *Pick_Actor(int32_t x, int32_t y)
{
    return run_pick(x, y) ? g_result.actor : nullptr;
}

TrPickResult *Pick_Record(int32_t x, int32_t y)
{
    // Only this entry point warns; Pick_Actor and Pick_Elem just get no result.
    if (!g_pick.ready) {
        TrWarning("PickInit() not called yet");
        return nullptr;
    }
    return run_pick(x, y) ? &g_result : nullptr;
}

TrElem *Pick_Elem(int32_t x, int32_t y)
{
    // When nothing is hit, a null actor is passed on to Look_ElemOfActor.
    return Look_ElemOfActor(Pick_Actor(x, y));
}

}  // extern "C"
