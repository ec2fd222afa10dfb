// Pieces of the demo clip maker that its tests share: pictures read from the games' captures, the
// clip's own size and colours, the clip written as an .mzi movie, and a Kelpa replay made from a level
// won with its seed and keys.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "kelpa/kprules.h"

namespace democlip {

// A picture as 0xRRGGBB pixels, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

bool read_png(const std::string &path, Picture &out, std::string &error);
bool write_png(const std::string &path, const Picture &picture, std::string &error);

// The clip's frame from a game's picture: the same size, or halved (each pixel the mean of four,
// rounded down) when the picture is twice the clip's size; pixels as the clip stores them (5-6-5).
// Empty for another size.
std::vector<uint16_t> clip_frame(const Picture &picture, int width, int height);
uint16_t rgb565(uint32_t rgb);
uint32_t rgb_of(uint16_t v);  // the 5-6-5 value widened back, the low bits copied from the high ones

// A clip of whole frames (5-6-5, top row first) at `fps`: stored as the first frame whole, then the
// rectangle that changed from the frame before (one pixel where nothing did), with one mono 16-bit
// track of `rate` starting at frame 0 (none when empty).
std::vector<uint8_t> encode_clip(const std::vector<std::vector<uint16_t>> &frames, int width, int height, int fps,
                                 const std::vector<int16_t> &track, uint32_t rate);
// The whole frames of a clip this maker wrote (each later frame drawn over the one before), its
// frame rate and track; false with a reason for another file. The tests' reader of the clips.
bool decode_clip(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint16_t>> &frames, int &width,
                 int &height, int &fps, std::vector<int16_t> &track, std::string &error);

// Records a kind-100 game of `level` as the game's tick records it (set-up from `seed`, the key
// events at their frames, at `speed`) into `folder`, and assembles its replay there; the replay's path,
// the frame the level was won at, the frames of the step presses and the sounds the game plays
// (frame and index in the game's sound pack).
struct KelpaRecording {
    std::string replay;
    int wonAt = -1;
    std::vector<int> steps;
    std::vector<std::pair<int, int>> sounds;
};
bool record_kelpa(const KpLevelFile &level, uint32_t seed, const char *keys, int speed, const std::string &folder,
                  KelpaRecording &out, std::string &error);

}  // namespace democlip
