// The orbit camera about the field and its parallel view.
#include <cmath>

#include <brondel/bractor.h>
#include <brondel/brmatrix.h>

#include "terrow/trpick.h"

namespace {

// The height set by the last Orbit_MakeParallel, 0 before any call.
float g_parallelHeight = 0;

constexpr float kDegreesToBr = 182.0f;

br_angle br_degrees(float d)
{
    // Degrees are multiplied by kDegreesToBr and truncated through a 32-bit integer; 90 degrees
    // gives 16380.
    return (br_angle)(br_int_32)(d * kDegreesToBr);
}

}  // namespace

extern "C" {

float Wrap360(float angle)
{
    // NaN or infinity wraps to 0. fmod keeps the sign, so −30 stays −30 and then becomes 330. A
    // tiny negative such as −1e−6 rounds to 360 after the addition, which the last check turns
    // into 0.
    if (!std::isfinite(angle))
        return 0.0f;
    float a = std::fmod(angle, 360.0f);
    if (a < 0)
        a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

void Orbit_Apply(TrOrbit *o)
{
    if (o == nullptr)
        return;
    o->tilt = Wrap360(o->tilt);
    o->turn = Wrap360(o->turn);
    // An offset that is no number would leave no picture at all.
    if (!std::isfinite(o->x))
        o->x = 0;
    if (!std::isfinite(o->y))
        o->y = 0;
    // The test is written negated so that a NaN distance, which fails every comparison, is also
    // reset to the minimum.
    if (!(o->distance >= TR_ORBIT_MIN_DISTANCE))
        o->distance = TR_ORBIT_MIN_DISTANCE;
    if (o->distance > TR_ORBIT_MAX_DISTANCE)
        o->distance = TR_ORBIT_MAX_DISTANCE;
    if (o->camera != nullptr) {
        br_matrix34 *m = &o->camera->t.t.mat;
        // Translating first and then rotating about x swings the offset (x, y, distance) with the
        // tilt, while the pivot carries the turn about y.
        BrMatrix34Translate(m, o->x, o->y, o->distance);
        BrMatrix34PostRotateX(m, br_degrees(o->tilt));
    }
    if (o->pivot != nullptr)
        BrMatrix34RotateY(&o->pivot->t.t.mat, br_degrees(o->turn));
    if (o->camera != nullptr && o->camera->type_data != nullptr) {
        auto *c = static_cast<br_camera *>(o->camera->type_data);
        // The camera type is set on every call, so clearing parallel returns to perspective.
        if (o->parallel) {
            c->type = BR_CAMERA_PARALLEL_CENTRED;
            Orbit_MakeParallel(o->camera);
        } else {
            c->type = BR_CAMERA_PERSPECTIVE_CENTRED;
        }
    }
}

void Orbit_MakeParallel(br_actor *camera)
{
    if (camera == nullptr || camera->type_data == nullptr)
        return;
    auto *c = static_cast<br_camera *>(camera->type_data);
    br_matrix34 *m = &camera->t.t.mat;
    float angles[3], translation[3];
    Matrix_Decompose(m, nullptr, nullptr, angles, translation);
    // Turned back about x, the translation is the camera's offset from the pivot.
    BrMatrix34PostRotateX(m, br_degrees(-angles[0]));
    translation[0] = m->m[3][0];
    translation[1] = m->m[3][1];
    translation[2] = m->m[3][2];
    // Reads field_of_view in units where 32768 is half a turn. For example, 16384 gives half = π/4
    // and tan = 1, so at distance 10 the view is 10 high and aspect × 10 wide.
    float half = (float)c->field_of_view * 0.5f * float(M_PI) / 32768.0f;
    // This is the height the perspective view covers at the camera's distance, so the parallel
    // view shows the same extent there.
    float w = std::tan(half) * translation[2];
    c->type = BR_CAMERA_PARALLEL_CENTRED;
    c->width = c->aspect * w;
    c->height = w;
    // The matrix is rebuilt the same way Orbit_Apply builds it, with the tilt from the
    // decomposition.
    BrMatrix34Translate(m, translation[0], translation[1], translation[2]);
    BrMatrix34PostRotateX(m, br_degrees(angles[0]));
    g_parallelHeight = w;
}

float Orbit_ParallelHeight(void)
{
    return g_parallelHeight;
}

}  // extern "C"
