// Which form of the pixel rows (win/pixels.h) runs: the widest the processor has, unless forced.
#include "win/pixels.h"

#include <atomic>

#include "vokplat/window.h"

namespace plat {
namespace {

int widest()
{
#ifdef __x86_64__
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return PixelAvx2;
    return PixelSse2;
#else
    return PixelPlain;
#endif
}

std::atomic<int> g_path{-1};

}  // namespace

int pixel_path()
{
    int p = g_path.load(std::memory_order_relaxed);
    if (p < 0) {
        p = widest();
        g_path.store(p, std::memory_order_relaxed);
    }
    return p;
}

}  // namespace plat

WIN32_BEGIN

// A seam for tests and benchmarks: the program itself always takes the widest path.
int VokPixelPath(int path)
{
    if (path >= 0) {
        static const int cap = plat::widest();
        plat::g_path.store(path < cap ? path : cap, std::memory_order_relaxed);
    }
    return plat::pixel_path();
}

WIN32_END
