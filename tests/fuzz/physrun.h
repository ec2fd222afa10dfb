// The physics run of the fuzz targets: a world built from a field and stepped as the game steps it,
// 25 ms at a time, a few hundred times; boxes answered unseen and the process never ended.
#pragma once

#include <stdint.h>

#include "terrow/phys/phmsg.h"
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

// Steps until the physics reports the end of the run, at most `steps` times. The field keeps its
// elements; what the run marked on them is cleared afterwards, as the game's clean-up does.
inline void run_field(TrPalya *field, int steps)
{
    PhysCounters = {};
    if (Phys_Build(field)) {
        for (int k = 0; k < steps; k++)
            if (Phys_Step(field, k * 25) != 0)
                break;
    }
    Phys_Free();
    for (int32_t i = 0; i < field->count; i++)
        field->elements[i]->io->flags &= ~(EF_SUNK | EF_DESTROYED | EF_HANDLED);
}

}  // namespace fuzz
