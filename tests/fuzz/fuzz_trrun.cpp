// libFuzzer target: bytes read as a field file (and as a saved position over it), the physics world
// built from what is accepted and stepped 300 times (7.5 s of game time), then built and run again
// from where the balls came to rest. Reading alone cannot find what the run meets.
#include <stdint.h>
#include <stdio.h>

#include "physrun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    fuzz::quiet_physics();
    PhyParams = Phy_Defaults();
    Phy_Derive();
    FILE *s = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (s == nullptr)
        return 0;
    TrPalya *f = Palya_FLoad(s);
    rewind(s);
    if (f == nullptr)
        f = Palya_New();
    Palya_FLoadUser(s, f);
    fclose(s);
    fuzz::run_field(f, 300);
    fuzz::run_field(f, 20);
    Palya_Free(f);
    return 0;
}
