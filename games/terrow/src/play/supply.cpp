// The supply counters: how many of each piece the player may still place.
#include <string.h>

#include "terrow/trplay.h"

namespace {

// Indexed by Supply_Index. A negative index never reaches this array.
int32_t g_supply[TR_SUPPLY_COUNTERS];

}  // namespace

extern "C" {

int32_t Supply_Index(int32_t type, int32_t direction)
{
    if (type < 0 || type >= 100)
        return -1;
    if (type < TY_BALL_LIMIT)
        return type;
    if (direction < 0 || direction > 3)
        return -1;
    return type + direction * 100;
}

void Supply_Clear(void)
{
    memset(g_supply, 0, sizeof g_supply);
    TrCatalogueSupplyShow();
}

void Supply_Add(int32_t type, int32_t direction)
{
    const int32_t i = Supply_Index(type, direction);
    if (i < 0)
        return;
    g_supply[i]++;
    TrCatalogueSupplyShow();
}

// Returns the count before taking, so 0 means nothing was taken. The counter never drops below
// zero, and the catalogue is refreshed even when nothing changed.
int32_t Supply_Take(int32_t type, int32_t direction)
{
    const int32_t i = Supply_Index(type, direction);
    if (i < 0)
        return 0;
    const int32_t before = g_supply[i];
    if (before > 0)
        g_supply[i]--;
    TrCatalogueSupplyShow();
    return before;
}

int32_t Supply_Get(int32_t type, int32_t direction)
{
    const int32_t i = Supply_Index(type, direction);
    return i < 0 ? 0 : g_supply[i];
}

}  // extern "C"
