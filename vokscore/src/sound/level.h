// The loudness of the options' music and effects levels: 0 is off, the top level plays at full
// loudness and each level between at its share of it, so that both sliders move in the same steps.
#pragma once

#include <algorithm>

namespace vok {

constexpr int kTopSoundLevel = 5;

// The share of full amplitude (0..1) that a level is heard at.
inline double level_share(int level)
{
    return double(std::clamp(level, 0, kTopSoundLevel)) / kTopSoundLevel;
}

}  // namespace vok
