// The effects' one seedable random source, so that a test sees the same flight twice.
#include <atomic>

#include "terrow/trfx.h"

namespace {

std::atomic<uint32_t> g_seed{1};

}  // namespace

extern "C" {

int32_t TrRand(void)
{
    uint32_t s = g_seed.load(), next;
    do
        next = s * 1103515245u + 12345u;
    while (!g_seed.compare_exchange_weak(s, next));
    return int32_t((next >> 16) & 0x7FFF);
}

void TrRandSeed(uint32_t seed)
{
    g_seed.store(seed);
}
}  // extern "C"
