/*
 * Plans the help pages' demo clips and their captions. kelpa_demo and terrow_demo hold the fixed
 * inputs, and demo_frames adds up each clip's length. demo_cues turns these inputs into captions.
 * For Kelpa, the key string is parsed and replayed through the game rules to find the step presses
 * and the winning frame, and these 25 ms game frames are converted to clip frames. For Terrow, the
 * captions follow each field's lead, goal and run counts laid end to end, and every cue list
 * passes through ordered before it is returned.
 */
#include "demo_plan.h"

#include <algorithm>

#include "kelpa/kprules.h"
#include "kelpa_levels.h"

namespace datagen {

namespace {

// The length of one Kelpa game frame in milliseconds. With kDemoFrameMs at 100, four game frames
// make one clip frame.
constexpr int kKelpaFrameMs = 25;

// Integer division rounds down: game frame 23 gives 23 * 25 / 100 = 5, and frame 600 gives 150.
int clip_frame_of_kelpa(int gameFrame) { return gameFrame * kKelpaFrameMs / kDemoFrameMs; }

// Cues from events in time order: each lasts its length or up to the next one. A script's cue that
// starts at 0 would end the script: the first starts at frame 1 at the earliest.
std::vector<DemoCue> ordered(std::vector<DemoCue> cues, int frames)
{
    // stable_sort keeps cues with equal starts in the order they were added. The earlier of two
    // equal starts is then clipped below its own start and dropped further down.
    std::stable_sort(cues.begin(), cues.end(), [](const DemoCue &a, const DemoCue &b) { return a.start < b.start; });
    for (size_t i = 0; i < cues.size(); i++) {
        // The start is raised before the next cue's start is read, so a cue at 0 becomes 1. The
        // next cue's start, still unraised, is what clips this cue's end.
        cues[i].start = std::max(cues[i].start, 1);
        if (i + 1 < cues.size())
            cues[i].end = std::min(cues[i].end, cues[i + 1].start - 1);
        // No cue runs past the clip's last frame, frames - 1.
        cues[i].end = std::min(cues[i].end, frames - 1);
    }
    // Cues squeezed to nothing by the trims above, or starting after the clip's last frame, are
    // removed.
    cues.erase(std::remove_if(cues.begin(), cues.end(), [](const DemoCue &c) { return c.end < c.start; }), cues.end());
    return cues;
}

}  // namespace

// A function-local static, built on the first call and shared by reference afterwards. Its 161
// clip frames at 100 ms cover the 15 s up to the win plus the second that follows.
const KelpaDemo &kelpa_demo()
{
    // Found by `kplevel solve kp/k100_0_0.KPP --seed 11 --speed 2`: the level is won at frame 600
    // (15 s), and the win animation runs a second more.
    static const KelpaDemo demo = {
        0, 2,
        "23l 24L 41s 46l 47L 62r 65R 71r 74R 85r 89R 96l 98L 111r 114R 121r 123R 136l 138L 151r 153R 161l 163L "
        "171r 173R 180s 196l 200L 205r 209R 220r 223R 234l 237L 242l 243L 251r 252R 258l 261L 276l 280L 286s "
        "293r 295R 310r 311R 326r 330R 344l 346L 351r 354R 359s 368r 369R 382l 384L 398r 400R 410l 412L 422r "
        "424R 436r 440R 446r 449R 463l 464L 480l 483L 492r 495R 505l 508L 524l 527L 544l 548L 555l 558L 567r "
        "568R 582r 586R 593l 594L",
        161};
    return demo;
}

// Both outputs are reset first, so on a parse failure or a level file that cannot be made, the
// caller gets no steps and wonAt -1.
void kelpa_demo_events(std::vector<int> &steps, int &wonAt)
{
    const KelpaDemo &d = kelpa_demo();
    steps.clear();
    wonAt = -1;
    std::vector<KpKeyEvent> keys;
    std::string error;
    KpLevelFile level;
    if (!KpParseKeys(d.keys, keys, error) || !kelpa_level_file(kelpa_levels()[size_t(d.recipe)], level))
        return;
    // The 's' events are the step presses. Their game frames come straight from the parsed keys,
    // not from the replay.
    for (const KpKeyEvent &k : keys)
        if (k.key == 's')
            steps.push_back(k.frame);
    // Replays the level with the recipe's own seed, the recorded keys and the demo's speed.
    const KpPlayResult r = KpPlayLevel(level, kelpa_levels()[size_t(d.recipe)].seed, keys, d.speed);
    // Only verdict 1 sets wonAt, to the last frame the replay reports (frames - 1).
    if (r.verdict == 1)
        wonAt = r.frames - 1;
}

// The fields are played in this order, each as {file, balls, lead, run, goal}, all counted in clip
// frames.
const std::vector<TerrowDemoField> &terrow_demo()
{
    // The goal frames are what the game's run gives (tools/democlip checks them as it makes the clip).
    static const std::vector<TerrowDemoField> fields = {
        {"fw/Fields/Ch_Gr.trl", 2, 15, 45, 34},
        {"fw/Fields/Ch_Pa.trl", 2, 15, 55, 42},
    };
    return fields;
}

// Kelpa's length is fixed in its demo. Terrow's is the sum of lead + run over its fields: 15 + 45
// + 15 + 55 = 130. Any other prefix gives 0.
int demo_frames(const std::string &prefix)
{
    if (prefix == "kp")
        return kelpa_demo().frames;
    if (prefix == "fw") {
        int n = 0;
        for (const TerrowDemoField &f : terrow_demo())
            n += f.lead + f.run;
        return n;
    }
    return 0;
}

// With 0 frames, as for an unknown prefix, no cue survives ordered, because every end is cut to
// -1.
std::vector<DemoCue> demo_cues(const std::string &prefix)
{
    const int frames = demo_frames(prefix);
    std::vector<DemoCue> cues;
    if (prefix == "kp") {
        std::vector<int> steps;
        int won = -1;
        kelpa_demo_events(steps, won);
        // The opening caption spans up to frame 30. ordered later raises its start to 1 and cuts
        // it short at the first step's cue.
        cues.push_back({0, 30, "The worm of five coloured cubes sets off across the board."});
        for (int s : steps)
            cues.push_back({clip_frame_of_kelpa(s), clip_frame_of_kelpa(s) + 12,
                            "Space moves the worm's colours on by one place."});
        // Between the steps: the turns.
        std::vector<DemoCue> turns;
        // Compares each cue with the one added after it. A gap of more than 20 clip frames gets a
        // turn caption with 4 frames of margin on each side: a cue ending at 30 and the next
        // starting at 60 give a turn caption at 34..56.
        for (size_t i = 0; i + 1 < cues.size(); i++)
            if (cues[i + 1].start - cues[i].end > 20)
                turns.push_back({cues[i].end + 4, cues[i + 1].start - 4, "Left and Right turn the worm; a match clears "
                                                                         "cubes of one colour."});
        cues.insert(cues.end(), turns.begin(), turns.end());
        if (won >= 0) {
            // The win in clip frames: a win at game frame 600 gives 150.
            const int w = clip_frame_of_kelpa(won);
            // An approach caption is added only when the win comes more than 30 clip frames after
            // the last step. It runs from 16 frames after that step, past its 12-frame caption, to
            // 3 frames before the win.
            if (!steps.empty() && w - clip_frame_of_kelpa(steps.back()) > 30)
                cues.push_back({clip_frame_of_kelpa(steps.back()) + 16, w - 3, "Steering for the exit square..."});
            // The win caption lasts to the clip's last frame.
            cues.push_back({w, frames - 1, "The head reaches the exit: the level is won!"});
        }
    } else if (prefix == "fw") {
        // base is the clip frame where the current field starts. For the two fields, go and goal
        // are 15 and 49 for the first, then 75 and 117 for the second, which starts at 60.
        int base = 0;
        for (const TerrowDemoField &f : terrow_demo()) {
            const int go = base + f.lead, goal = go + f.goal;
            // Only the first field's still frames get the track-is-whole caption; later fields get
            // the new-field one.
            cues.push_back({base, go - 1, base == 0 ? "The supplied pieces are set in place: the track is whole."
                                                    : "A new field: every piece in its place."});
            cues.push_back({go, goal - 1, "Start! The balls roll along the track."});
            // The caption depends on whether more than one ball is needed.
            cues.push_back({goal, base + f.lead + f.run - 1,
                            f.balls > 1 ? "Both balls are in the goal: the field is solved!" : "In the goal: solved!"});
            base += f.lead + f.run;
        }
    }
    // Sorted, made free of overlaps and cut to the clip's length before being returned.
    return ordered(cues, frames);
}

}  // namespace datagen
