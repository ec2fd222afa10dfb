// Elements breaking into shards: the debris' pieces fly out from the centre, spin and fall.
#include <stdlib.h>
#include <string.h>

#include <brondel/bractor.h>
#include <brondel/brmatrix.h>
#include <brondel/brmodel.h>

#include "fx/fxint.h"
#include "terrow/trfx.h"
#include "terrow/trplay.h"

using namespace tr::fx;

extern "C" {

// Turns each child actor of a debris element into a shard that flies from where it stands.
// Shards_New gives each child a centre (the mean of its model's vertices), a velocity along
// axis_of that centre plus 0.4 upward, a spin and a lifetime, and keeps the inverse turn of the
// debris actor. Shards_Step rewrites every child's matrix for the time since the start until it
// returns 0, after which Shards_Free releases the arrays.
TrShardSet *Shards_New(TrElem *debris, uint32_t startMs)
{
    if (debris == nullptr || debris->actor == nullptr)
        return nullptr;
    br_actor *actor = debris->actor;
    int32_t n = 0;
    for (br_actor *c = actor->children; c != nullptr; c = c->next)
        n++;
    if (n == 0)
        return nullptr;
    auto *set = static_cast<TrShardSet *>(calloc(1, sizeof(TrShardSet)));
    auto *shards = static_cast<TrShard *>(calloc(size_t(n), sizeof(TrShard)));
    if (set == nullptr || shards == nullptr) {
        free(set);
        free(shards);
        return nullptr;
    }
    set->count = n;
    set->shards = shards;
    set->actor = actor;
    set->startTime = startMs;
    set->elem = debris;
    BrMatrix34Inverse(&set->startTransform, &actor->t.t.mat);
    // Only the inverse turn is kept; Shards_Step multiplies ball debris by it.
    set->startTransform.m[3][0] = set->startTransform.m[3][1] = set->startTransform.m[3][2] = 0.0f;
    int32_t i = 0;
    for (br_actor *c = actor->children; c != nullptr; c = c->next, i++) {
        TrShard &s = shards[i];
        s.actor = c;
        float centre[3] = {0, 0, 0};
        if (c->model != nullptr && c->model->nvertices > 0) {
            for (int v = 0; v < c->model->nvertices; v++)
                for (int k = 0; k < 3; k++)
                    centre[k] += c->model->vertices[v].p.v[k];
            for (float &k : centre)
                k /= float(c->model->nvertices);
        }
        memcpy(s.centre, centre, sizeof centre);
        const br_vector3 d = axis_of(centre[0], centre[1], centre[2]);
        // TrRand gives 0..32767, so speed runs 0.15 to about 0.30, lifetime 1300 to 2210 ms and
        // spin -60 to 60.
        const float v = 0.15f + float(TrRand()) * 4.5777765e-6f;
        s.velocity[0] = d.v[0] * v;
        s.velocity[1] = d.v[1] * v + 0.4f;
        s.velocity[2] = d.v[2] * v;
        s.lifetime = 1300 + TrRand() / 36;
        s.spin = -60.0f + float(TrRand()) * 120.0f / 32767.0f;
        for (int k = 0; k < 3; k++)
            s.start[k] = c->t.t.mat.m[3][k];
    }
    return set;
}

int32_t Shards_Step(TrShardSet *set, uint32_t nowMs)
{
    if (set == nullptr)
        return 0;
    const float t = nowMs > set->startTime ? float(nowMs - set->startTime) / 1000.0f : 0.0f;
    const int32_t type = set->elem != nullptr && set->elem->io != nullptr ? set->elem->io->type : 0;
    const bool ballDebris = type >= TY_DEBRIS_BASE && type <= TY_DEBRIS_BASE + 3;
    for (int32_t i = 0; i < set->count; i++) {
        TrShard &s = set->shards[i];
        // The set ends as a whole when any shard reaches its lifetime, even if shards before it
        // were already moved this step.
        if (t * 1000.0f >= float(s.lifetime))
            return 0;
        br_matrix34 *m = &s.actor->t.t.mat;
        BrMatrix34Translate(m, -s.centre[0], -s.centre[1], -s.centre[2]);
        const br_vector3 axis = axis_of(s.velocity[0], s.velocity[1], s.velocity[2]);
        BrMatrix34PostRotate(m, degrees(s.spin * t), &axis);
        BrMatrix34PostTranslate(m, s.centre[0], s.centre[1], s.centre[2]);
        if (!ballDebris) {
            // Other debris shrinks from 1 to 0.3 over its lifetime: halfway gives 0.3 + 0.7*0.5 =
            // 0.65.
            const float k = 0.3f + 0.7f * (1.0f - t * 1000.0f / float(s.lifetime));
            BrMatrix34PreScale(m, k, k, k);
        }
        // Straight flight from the start place minus 0.2*t*t: at t = 1 s the shard is 0.2 below
        // its straight path.
        BrMatrix34PostTranslate(m, s.start[0] + s.velocity[0] * t, s.start[1] + s.velocity[1] * t - 0.2f * t * t,
                                s.start[2] + s.velocity[2] * t);
        if (ballDebris)
            BrMatrix34Post(m, &set->startTransform);
    }
    return 1;
}

void Shards_Free(TrShardSet *set)
{
    if (set == nullptr)
        return;
    // The shard actors stay with the debris actor; only the two arrays are freed.
    free(set->shards);
    free(set);
}

}  // extern "C"
