// What the effects' sources share: a turn about an axis given by any vector, angles in degrees.
#pragma once
#include <math.h>

#include <brondel/brmath.h>

namespace tr::fx {

constexpr float kShortVector = 2.3841858e-7f;

// The unit vector along (x, y, z); a vector too short to have a way gives the x axis.
inline br_vector3 axis_of(float x, float y, float z)
{
    const float len = sqrtf(x * x + y * y + z * z);
    if (!(len >= kShortVector))
        return br_vector3{{1.0f, 0.0f, 0.0f}};
    return br_vector3{{x / len, y / len, z / len}};
}

inline br_angle degrees(float d)
{
    return br_angle(int32_t(d * 182.0f));
}

}  // namespace tr::fx
