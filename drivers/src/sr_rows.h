// A triangle's rows as the writers take them: its edges, and its values at the first vertex with
// their steps (Raster::triangle works them out).
#ifndef SOFTREND_SR_ROWS_H
#define SOFTREND_SR_ROWS_H

#include "sr_types.h"

#include <cstddef>
#include <cstdint>

namespace sr {

// Screen z at k pixels along a row from its first pixel's z0: one product from the row's start
// rather than a chain of additions, so every writer reaches it lane by lane in any order.
inline float depth_at(float z0, float dz, int k)
{
    return z0 + (float)k * dz;
}

struct Edge {
    float x0, y0, slope;
};

// What a triangle's rows are worked out from: its edges, and the values at its first vertex with
// their steps along x and y.
struct TriRows {
    Edge lng, upper, lower;
    bool has_upper, has_lower, long_left, smooth, textured;
    float x0, y0, z0, y1;
    float dzdx, dzdy;
    float rgb0[3], drdx[3], drdy[3];
    int32_t drgb[3];
    uint32_t flat_rgb;
    float tv0[3], tdx[3], tdy[3];
    int j0, j1, w;
    uint8_t *cpix, *dpix; // dpix null without depth
    std::ptrdiff_t cstride, dstride;
};

} // namespace sr

#endif
