// The fly-in of a level's elements: each drops in from its own offset, turning, over its own count
// of frames.
#include <brondel/bractor.h>
#include <brondel/brmatrix.h>

#include "fx/fxint.h"
#include "terrow/trfx.h"
#include "terrow/trplay.h"

using namespace tr::fx;

namespace {

int32_t g_flyInCountdown = 0;

// Fly-in data kept in the action itself: the frame count in `steps`, the offset and the spin in the
// first rows of the (otherwise unused) target matrix.
float &fly_spin(TrTimedAction *a)
{
    return a->toMatrix.m[1][0];
}
float *fly_offset(TrTimedAction *a)
{
    return a->toMatrix.m[0];
}

}  // namespace

extern "C" {

int32_t Fx_FlyInCountdown(void)
{
    return g_flyInCountdown;
}

void Fx_SetFlyInCountdown(int32_t frames)
{
    g_flyInCountdown = frames;
}

void Fx_FlyInFrame(void)
{
    if (g_flyInCountdown > 0)
        g_flyInCountdown--;
}

float Fx_FlyInOffset(int32_t cell)
{
    const int32_t c = cell < 5 ? cell - 1 : cell + 1;
    return float(c - 5) * 0.3f;
}

int Fx_FlyInStep(TrTimedAction *a)
{
    if (a == nullptr || a->actor == nullptr || a->steps <= 0)
        return 0;
    const float t = float(a->progress) / float(a->steps);
    const float s = t >= 1.0f ? 0.0f : 1.0f - t * t;
    const float *o = fly_offset(a);
    br_matrix34 *m = &a->actor->t.t.mat;
    BrMatrix34Copy(m, &a->fromMatrix);
    BrMatrix34PostTranslate(m, o[0] * s, o[1] * s, o[2] * s);
    const br_vector3 axis = axis_of(o[0], o[1], o[2]);
    BrMatrix34PreRotate(m, degrees(fly_spin(a) * s), &axis);
    return a->progress < a->steps ? 1 : 0;
}

void Fx_FlyIn(TrElem *elem)
{
    if (elem == nullptr || elem->actor == nullptr || elem->io == nullptr)
        return;
    br_actor *actor = elem->actor;
    TrTimedAction *a = TrActionNewFrame(actor, &actor->t.t.mat, nullptr, Fx_FlyInStep);
    if (a == nullptr)
        return;
    a->steps = 20 + int32_t(30.0f * float(TrRand()) / 32767.0f);
    if (a->steps > g_flyInCountdown)
        g_flyInCountdown = a->steps;
    fly_spin(a) = 360.0f * float(TrRand()) / 32767.0f - 180.0f;
    float *o = fly_offset(a);
    o[0] = Fx_FlyInOffset(elem->io->x);
    o[1] = 2.0f * float(TrRand()) / 32767.0f;
    o[2] = Fx_FlyInOffset(elem->io->z);
    if (TrActionAdd(a) != nullptr)
        Fx_FlyInStep(a);  // the first picture already shows it out there
}

void Fx_FlyInFinish(void)
{
    for (TrTimedAction *a = TrActionFirst(); a != nullptr;) {
        TrTimedAction *next = a->next;
        if (a->callback == Fx_FlyInStep) {
            a->progress = a->steps;
            Fx_FlyInStep(a);
            TrActionFree(a);
        }
        a = next;
    }
    g_flyInCountdown = 0;
}
}  // extern "C"
