// Projection between the view and the world: a screen point's place at a depth, a point's place on
// the screen.
#include <cmath>

#include <brondel/bractor.h>
#include <brondel/brmatrix.h>
#include <brondel/brpixmap.h>
#include <brondel/brscene.h>

#include "terrow/trpick.h"

extern "C" {

void View_PointUnderCursor(br_actor *camera, br_pixelmap *view, float position[3], int32_t sx, int32_t sy)
{
    if (camera == nullptr || camera->type_data == nullptr || view == nullptr || position == nullptr ||
        view->width == 0 || view->height == 0)
        return;
    auto *c = static_cast<br_camera *>(camera->type_data);
    float f = (float)c->field_of_view * float(M_PI) / 32768.0f, a = c->aspect, z = position[2];
    position[0] = std::tan((0.5f - (float)sx / view->width) * a * f) * z;
    position[1] = std::tan(((float)sy / view->height - 0.5f) * f) * z;
}

int32_t View_Project(br_actor *actor, const float point[3], int32_t *sx, int32_t *sy, int32_t *depth,
                     br_actor *camera, br_pixelmap *view)
{
    if (actor == nullptr || camera == nullptr || view == nullptr || point == nullptr)
        return 0;
    br_matrix4 m;
    BrActorToScreenMatrix4(&m, actor, camera);
    br_vector3 p;
    BrVector3Set(&p, point[0], point[1], point[2]);
    br_vector4 s;
    BrMatrix4ApplyP(&s, &p, &m);
    // A point in the camera's plane has no place on the screen.
    if (s.v[3] == 0.0f || !std::isfinite(s.v[3]))
        return 0;
    float x = s.v[0] / s.v[3], y = s.v[1] / s.v[3], z = s.v[2] / s.v[3];
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0;
    // Close to that plane a point lands far off the screen: held where an int still holds it.
    auto screen = [](float v) { return (int32_t)(v < -1e9f ? -1e9f : v > 1e9f ? 1e9f : v); };
    if (sx != nullptr)
        *sx = screen(view->width * (x + 1.0f) * 0.5f);
    if (sy != nullptr)
        *sy = screen(view->height * (1.0f - y) * 0.5f);
    if (depth != nullptr)
        *depth = (int32_t)(BrZbScreenZToDepth(z * -32768.0f) >> 16);
    return 1;
}

int32_t View_ProjectXY(br_actor *actor, const float point[3], int32_t *sx, int32_t *sy, br_actor *camera,
                       br_pixelmap *view)
{
    return View_Project(actor, point, sx, sy, nullptr, camera, view);
}

}  // extern "C"
