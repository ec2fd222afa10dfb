// The physics run of the fuzz targets: a world built from a field and stepped as the game steps it,
// 25 ms at a time, a few hundred times; boxes answered unseen and the process never ended.
#pragma once

#include <math.h>
#include <stdint.h>

#include "terrow/phys/phmsg.h"
#include "terrow/phys/phobj.h"
#include "terrow/phys/phparams.h"
#include "terrow/phys/phstep.h"
#include "terrow/phys/phworld.h"
#include "terrow/trfield.h"

namespace fuzz {

inline void quiet_physics()
{
    static const PhReporter quiet{[](const char *, const char *, unsigned) { return 1; }, [](int) {}};
    Phys_SetReporter(&quiet);
    Phys_SetLogPath("/dev/null");  // a traced ball's log
}

// The places along their way at which the balls of the last step were looked for: a ball that
// travels farther than half its radius in a step is looked for every half radius (4096 at most).
inline double swept_samples(const PhWorld &world)
{
    double n = 0;
    for (const PhBall *b = world.balls; b != nullptr; b = b->nextBall) {
        const double travel = sqrt(double((b->position - b->prevPosition).Length2()));
        const double stride = 0.5 * double(b->radius);
        const double want = stride > 0 && travel > stride ? ceil(travel / stride) : 1;
        n += want < 4096 && want == want ? want : 4096;
    }
    return n;
}

// Work a run may do, in looks for contacts: a few thousand runs a minute, whatever the tuning values.
// A world of slow balls (one look a ball a step) runs all its steps; values that make the balls so fast
// that every step looks thousands of times along each path end the run early, after their first steps
// have been taken.
constexpr double kSampleBudget = 20000;

// Steps until the physics reports the end of the run, at most `steps` times or until the run has
// done its share of work. The field keeps its elements; what the run marked on them is cleared
// afterwards, as the game's clean-up does.
inline void run_field(TrPalya *field, int steps)
{
    PhWorld world;
    if (Phys_Build(world, field)) {
        double spent = 0;
        for (int k = 0; k < steps && spent < kSampleBudget; k++) {
            if (Phys_Step(world, field, k * 25) != 0)
                break;
            spent += swept_samples(world);
        }
    }
    Phys_Free(world);
    for (int32_t i = 0; i < field->count; i++)
        field->elements[i]->io->flags &= ~(EF_SUNK | EF_DESTROYED | EF_HANDLED);
}

}  // namespace fuzz
