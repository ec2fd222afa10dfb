// What the help pages' demo clips show and when: Kelpa's clip is a level's replay played by the game,
// Terrow's the stored solutions of two fields run by the game's own looks and physics. The clips are
// made after the data tree (tools/democlip); the captions, timed in clip frames, go into the demo
// scripts of the text packs, so both sides read them from here.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace datagen {

constexpr int kDemoWidth = 320, kDemoHeight = 240, kDemoFps = 10;
constexpr int kDemoFrameMs = 1000 / kDemoFps;

struct DemoCue {
    int start, end;  // clip frames, both shown
    std::string text;
};

// Kelpa: Standard 1 won with these keys at the speed a replay starts at (the game's own default),
// played back by the game; its frame n (25 ms each) shows at n * 25 ms after the start.
struct KelpaDemo {
    int recipe;        // index in kelpa_levels(): the level and its seed
    int speed;
    const char *keys;  // "23l 24L 41s ..."
    int frames;        // of the clip, one every kDemoFrameMs from the replay's start
};
const KelpaDemo &kelpa_demo();
// The game frames the step key was pressed at, and the frame the level is won at (-1: not won).
void kelpa_demo_events(std::vector<int> &steps, int &wonAt);

// Terrow: each field still for `lead` frames (the start), then its run with the stored solution for
// `run` frames, one every kDemoFrameMs of game time; `goal` is the clip frame (from the field's first)
// at which the last ball needed lies in the goal.
struct TerrowDemoField {
    const char *file;  // under the program folder
    int balls, lead, run, goal;
};
const std::vector<TerrowDemoField> &terrow_demo();

// The captions of a game's clip ("kp", "fw"); empty for a game without a clip made from it.
std::vector<DemoCue> demo_cues(const std::string &prefix);
int demo_frames(const std::string &prefix);

}  // namespace datagen
