// The clips made from the games: their frames are the games' own pictures of the same solutions at
// the same moments, the captions lie inside them and name what they show, the sounds are the games',
// the credits keep their words readable, and a second run writes the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "clip.h"
#include "demo_plan.h"
#include "fpk/fpkformat.h"
#include "help_data.h"
#include "kelpa_levels.h"
#include "run.h"

namespace fs = std::filesystem;
using namespace democlip;
using datagen::kDemoFrameMs;
using datagen::kDemoHeight;
using datagen::kDemoWidth;

namespace {

const fs::path kBin = VOK_BIN_DIR;

std::vector<uint8_t> bytes_of(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Decoded {
    std::vector<std::vector<uint16_t>> frames;
    int width = 0, height = 0, fps = 0;
    std::vector<int16_t> track;
};

Decoded clip(const std::string &name)
{
    Decoded d;
    std::string error;
    EXPECT_TRUE(decode_clip(bytes_of(kBin / "Data" / name), d.frames, d.width, d.height, d.fps, d.track, error))
        << name << ": " << error;
    return d;
}

struct Scratch {
    fs::path path;
    explicit Scratch(const char *what)
    {
        path = fs::temp_directory_path() / ("clips_" + std::to_string(getpid()) + "_" + what);
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
};

// Records Kelpa's demo level with the demo's keys and `moreKeys` after them into `into`.
bool record_demo(const Scratch &into, KelpaRecording &rec, std::string &error, const std::string &moreKeys = "")
{
    const datagen::KelpaDemo &demo = datagen::kelpa_demo();
    const auto &recipe = datagen::kelpa_levels()[size_t(demo.recipe)];
    KpLevelFile level;
    if (!datagen::kelpa_level_file(recipe, level)) {
        error = "the demo level cannot be made";
        return false;
    }
    const std::string keys = std::string(demo.keys) + moreKeys;
    return record_kelpa(level, recipe.seed, keys.c_str(), demo.speed, into.path.string(), rec, error);
}

std::vector<uint16_t> picture(const fs::path &png)
{
    Picture p;
    std::string error;
    EXPECT_TRUE(read_png(png.string(), p, error)) << error;
    return clip_frame(p, kDemoWidth, kDemoHeight);
}

// Pixels that differ between two frames of the clip's size.
int differing(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i++)
        n += a[i] != b[i];
    return n;
}

int first_frame_of_field(size_t field)
{
    int base = 0;
    for (size_t i = 0; i < field; i++)
        base += datagen::terrow_demo()[i].lead + datagen::terrow_demo()[i].run;
    return base;
}

}  // namespace

// A step press the game refuses (here while the exit plays out) makes no demo: its caption would
// tell of a step that never happens.
TEST(DemoClips, AStepTheGameRefusesMakesNoRecording)
{
    std::string error;
    KelpaRecording rec;
    Scratch taken("taken");
    ASSERT_TRUE(record_demo(taken, rec, error)) << error;
    Scratch refused("refused");
    EXPECT_FALSE(record_demo(refused, rec, error, " 595s"));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

// The recorded frames carry the game's clock, so the replay's clock runs as the worm moves.
TEST(DemoClips, TheRecordingCarriesTheClock)
{
    std::string error;
    KelpaRecording rec;
    Scratch taken("clock");
    ASSERT_TRUE(record_demo(taken, rec, error)) << error;
    auto files = std::make_unique<KpReplayFiles>();
    ASSERT_TRUE(KpReplayOpen(*files, rec.replay.c_str()));
    uint32_t last = 0;
    bool rising = true;
    while (KpReplayNextFrame(*files)) {
        const uint32_t t = KpDecodeFrame(files->readFrame).time;
        rising = rising && t >= last;
        last = t;
    }
    EXPECT_TRUE(rising);
    EXPECT_GE(last + 1, uint32_t(rec.wonAt) / 4) << "the last frame's clock, tenths";
}

// Frames at chosen moments against the games' own pictures of the same solution, taken by a run of
// their own: Kelpa's replay played again by kprun, Terrow's fields run again by trview to one moment.
TEST(DemoClips, FramesAreTheGamesOwnPicturesAtTheSameMoments)
{
    const Decoded kp = clip("kp.dat"), fw = clip("fw.dat");
    ASSERT_EQ(kp.width, kDemoWidth);
    ASSERT_EQ(kp.height, kDemoHeight);
    EXPECT_EQ(kp.fps, datagen::kDemoFps);
    EXPECT_EQ(int(kp.frames.size()), datagen::demo_frames("kp"));
    EXPECT_EQ(int(fw.frames.size()), datagen::demo_frames("fw"));

    // Kelpa: the start, turns and steps in the middle, the win animation.
    Scratch kelpa("kelpa");
    KelpaRecording rec;
    std::string error;
    ASSERT_TRUE(record_demo(kelpa, rec, error)) << error;
    const int kelpaMs[] = {0, 2500, 8000, 15500};
    std::ofstream script(kelpa.path / "script.txt");
    for (int ms : kelpaMs)
        script << ms << " capture " << (kelpa.path / (std::to_string(ms) + ".png")).string() << "\n";
    script.close();
    ASSERT_TRUE(run_tool((kBin / "kprun").string(), {"--play", rec.replay}, kelpa.path.string(),
                         (kelpa.path / "script.txt").string(), (kelpa.path / "out.txt").string(), error))
        << error;
    for (int ms : kelpaMs) {
        const std::vector<uint16_t> own = picture(kelpa.path / (std::to_string(ms) + ".png"));
        EXPECT_EQ(differing(own, kp.frames[size_t(ms / kDemoFrameMs)]), 0) << "Kelpa at " << ms << " ms";
    }
    // The worm moves: the frames between differ.
    EXPECT_GT(differing(kp.frames[25], kp.frames[80]), 500);

    // Terrow: a field before its run, in the middle of it and at the goal.
    Scratch terrow("terrow");
    const struct {
        size_t field;
        int ms;
    } cases[] = {{0, 0}, {0, 2900}, {0, 3400}, {1, 1500}, {1, 5400}};
    for (const auto &c : cases) {
        const datagen::TerrowDemoField &f = datagen::terrow_demo()[c.field];
        const fs::path png = terrow.path / (std::to_string(c.field) + "_" + std::to_string(c.ms) + ".png");
        ASSERT_TRUE(run_tool((kBin / "trview").string(),
                             {(kBin / f.file).string(), "--run", "--ms", std::to_string(c.ms), "--size", "320x240",
                              "--out", png.string()},
                             terrow.path.string(), "", (terrow.path / "out.txt").string(), error))
            << error;
        const std::vector<uint16_t> own = picture(png);
        const int at = first_frame_of_field(c.field) + f.lead + c.ms / kDemoFrameMs;
        EXPECT_EQ(differing(own, fw.frames[size_t(at)]), 0) << f.file << " at " << c.ms << " ms";
        if (c.ms == 0) {  // the lead shows the field as it stands at the start
            EXPECT_EQ(differing(own, fw.frames[size_t(first_frame_of_field(c.field))]), 0) << f.file;
        }
    }
}

// Terrow's clip shows each field as the game's view does: in the middle of the picture and about
// half its width (the game's own 640 x 480 view shows the same camera at the same share), never
// small in a corner. The background changes only from row to row, so a pixel unlike the first of
// its row belongs to the field.
TEST(DemoClips, TerrowFieldsStandInTheMiddleOfTheClip)
{
    const Decoded fw = clip("fw.dat");
    ASSERT_EQ(fw.width, kDemoWidth);
    ASSERT_EQ(fw.height, kDemoHeight);
    for (size_t field = 0; field < datagen::terrow_demo().size(); field++) {
        const datagen::TerrowDemoField &f = datagen::terrow_demo()[field];
        for (int at : {first_frame_of_field(field), first_frame_of_field(field) + f.lead + f.run - 1}) {
            SCOPED_TRACE(std::string(f.file) + " frame " + std::to_string(at));
            ASSERT_LT(size_t(at), fw.frames.size());
            const std::vector<uint16_t> &p = fw.frames[size_t(at)];
            int left = kDemoWidth, right = -1, top = kDemoHeight, bottom = -1;
            for (int y = 0; y < kDemoHeight; y++)
                for (int x = 1; x < kDemoWidth; x++)
                    if (p[size_t(y * kDemoWidth + x)] != p[size_t(y * kDemoWidth)]) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, left) << "no field in the picture";
            const int width = right - left + 1, height = bottom - top + 1;
            EXPECT_NEAR((left + right) / 2, kDemoWidth / 2, kDemoWidth / 12) << left << ".." << right;
            EXPECT_NEAR((top + bottom) / 2, kDemoHeight / 2, kDemoHeight / 8) << top << ".." << bottom;
            EXPECT_GE(width * 100, kDemoWidth * 45) << width;
            EXPECT_GE(height * 100, kDemoHeight * 45) << height;
            EXPECT_GT(left, 0) << "the field does not run off the picture";
            EXPECT_LT(right, kDemoWidth - 1);
        }
    }
}

// The demo scripts in the text packs: cues in order inside the clip, and what each names is on screen
// then: the steps and the win of Kelpa's level, the start and the goal of Terrow's fields.
TEST(DemoClips, CuesLieInsideTheClipAndNameWhatItShows)
{
    std::vector<uint8_t> pack;
    std::vector<fpk::Entry> entries;
    std::string error;
    ASSERT_TRUE(fpk::read_file((kBin / "Data" / "US" / "mnutext.fpk").string(), pack, error)) << error;
    ASSERT_TRUE(fpk::read(pack, entries, error)) << error;
    auto cues = [&](const std::string &name) {
        std::vector<datagen::DemoCue> out;
        for (const fpk::Entry &e : entries)
            if (e.name == name) {
                std::istringstream in(std::string(e.data.begin(), e.data.end()));
                std::string line;
                while (std::getline(in, line)) {
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    int a = 0, b = 0;
                    if (sscanf(line.c_str(), "~%d,%d", &a, &b) == 2)
                        out.push_back({a, b, ""});
                    else if (!out.empty())
                        out.back().text += line;
                }
            }
        return out;
    };
    // The text a cue shows at a clip frame ("" for none), as the help page finds it.
    auto shown = [](const std::vector<datagen::DemoCue> &list, int frame) {
        for (const datagen::DemoCue &c : list)
            if (frame >= c.start && frame <= c.end)
                return c.text;
        return std::string();
    };
    for (const char *prefix : {"kp", "fw"}) {
        const std::vector<datagen::DemoCue> list = cues(std::string(prefix) + "demo.txt");
        const int frames = int(clip(std::string(prefix) + ".dat").frames.size());
        ASSERT_GE(list.size(), 3u) << prefix;
        int last = -1;
        for (const datagen::DemoCue &c : list) {
            EXPECT_GT(c.start, last) << prefix << " " << c.text;
            EXPECT_LE(c.start, c.end) << prefix << " " << c.text;
            EXPECT_LT(c.end, frames) << prefix << " " << c.text << ": past the clip's end";
            EXPECT_FALSE(c.text.empty());
            last = c.end;
        }
    }
    // The script counts clip frames (10 a second): the game frame f of Kelpa shows at f / 4.
    const std::vector<datagen::DemoCue> kp = cues("kpdemo.txt"), fw = cues("fwdemo.txt");
    std::vector<int> steps;
    int won = -1;
    datagen::kelpa_demo_events(steps, won);
    ASSERT_GT(won, 0);
    EXPECT_NE(shown(kp, 1).find("sets off"), std::string::npos);
    for (int s : steps)
        EXPECT_NE(shown(kp, s / 4).find("Space"), std::string::npos) << "step at game frame " << s;
    EXPECT_NE(shown(kp, won / 4).find("won"), std::string::npos);
    EXPECT_EQ(shown(kp, won / 4 - 4).find("won"), std::string::npos);
    for (size_t i = 0; i < datagen::terrow_demo().size(); i++) {
        const datagen::TerrowDemoField &f = datagen::terrow_demo()[i];
        const int start = first_frame_of_field(i) + f.lead, goal = start + f.goal;
        EXPECT_FALSE(shown(fw, start - 1).empty()) << f.file << ": nothing said before the start";
        EXPECT_NE(shown(fw, start).find("Start"), std::string::npos) << f.file;
        EXPECT_NE(shown(fw, goal).find("goal"), std::string::npos) << f.file;
        EXPECT_EQ(shown(fw, goal - 1).find("goal"), std::string::npos) << f.file;
    }
}

// The clips' tracks are the games' own sounds over the clip's length: Kelpa's recorded as its
// replay played, Terrow's start call where a run starts and its goal chime where a ball comes in.
TEST(DemoClips, TracksCarryTheGamesSoundsWhereTheyHappen)
{
    const Decoded kp = clip("kp.dat"), fw = clip("fw.dat");
    for (const Decoded *d : {&kp, &fw})
        EXPECT_EQ(d->track.size(), d->frames.size() * 2205);
    auto loudest = [](const std::vector<int16_t> &t, int fromFrame, int toFrame) {
        int peak = 0;
        for (size_t i = size_t(fromFrame) * 2205; i < size_t(toFrame) * 2205 && i < t.size(); i++)
            peak = std::max(peak, abs(int(t[i])));
        return peak;
    };
    EXPECT_GT(loudest(kp.track, 0, int(kp.frames.size())), 1000) << "Kelpa's replay is silent";
    const datagen::TerrowDemoField &f = datagen::terrow_demo()[0];
    EXPECT_LT(loudest(fw.track, 0, f.lead), 50) << "sound before the run starts";
    EXPECT_GT(loudest(fw.track, f.lead, f.lead + 3), 3000) << "no start call";
    EXPECT_GT(loudest(fw.track, f.lead + f.goal, f.lead + f.goal + 3), 3000) << "no goal chime";
}

// The credits clips run scenes of the games and the menu under the words: every word of the page
// stays where it is in every frame, and the strip below moves.
TEST(CreditsClips, ScenesRunUnderTheWordsAndLeaveThemReadable)
{
    for (const char *name : datagen::kCreditClips) {
        const Decoded d = clip(name);
        ASSERT_GE(d.frames.size(), 40u) << name;
        const datagen::art::Image page = datagen::art::asset("", name, kDemoWidth, kDemoHeight, "US");
        int words = 0, changed = 0;
        for (const std::vector<uint16_t> &f : d.frames)
            for (int y = 0; y < kDemoHeight * 76 / 100; y++)
                for (int x = 0; x < kDemoWidth; x++) {
                    const uint32_t c = page.argb[size_t(y) * kDemoWidth + size_t(x)];
                    const uint16_t v = rgb565(c & 0xFFFFFF);
                    words += &f == &d.frames[0] && (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200;
                    changed += f[size_t(y) * kDemoWidth + size_t(x)] != v;
                }
        EXPECT_GT(words, 300) << name << ": no words on the page";
        EXPECT_EQ(changed, 0) << name << ": the scenes cover the page";
        // The strip: scenes, moving.
        int strip = 0;
        for (int y = kDemoHeight * 78 / 100; y < kDemoHeight; y++)
            for (int x = 0; x < kDemoWidth; x++) {
                const size_t i = size_t(y) * kDemoWidth + size_t(x);
                strip += d.frames[0][i] != d.frames[d.frames.size() / 2][i];
            }
        EXPECT_GT(strip, 2000) << name;
    }
}

// The build's clips and contact sheet come again, to the byte, from a second run.
TEST(DemoClips, ASecondRunWritesTheSameBytes)
{
    Scratch again("again");
    const fs::path sheet = fs::path(VOK_BIN_DIR).parent_path() / "datagen" / "contact-sheet.png";
    fs::copy_file(sheet.parent_path() / "contact-sheet-tree.png", again.path / "sheet-tree.png");
    fs::create_directories(again.path / "clips");
    std::string error;
    ASSERT_TRUE(run_tool(DEMOCLIP_PATH,
                         {kBin.string(), (again.path / "work").string(), (again.path / "sheet.png").string(), "--out",
                          (again.path / "clips").string()},
                         again.path.string(), "", (again.path / "out.txt").string(), error))
        << error;
    int clips = 0;
    for (const auto &e : fs::directory_iterator(again.path / "clips")) {
        EXPECT_TRUE(bytes_of(e.path()) == bytes_of(kBin / "Data" / e.path().filename()))
            << e.path().filename() << " differs from the build's";
        clips++;
    }
    EXPECT_EQ(clips, 8);
    // The sheet: the tree's pictures, and beside them three frames of each clip (twelve cells a row,
    // as the tree's sheet).
    const std::vector<uint8_t> made = bytes_of(again.path / "sheet.png");
    EXPECT_TRUE(made == bytes_of(sheet));
    Picture tree, whole;
    ASSERT_TRUE(read_png((again.path / "sheet-tree.png").string(), tree, error)) << error;
    ASSERT_TRUE(read_png((again.path / "sheet.png").string(), whole, error)) << error;
    ASSERT_EQ(whole.width, 2 * tree.width);
    EXPECT_EQ(whole.height, std::max(tree.height, (8 * 3 + 11) / 12 * 152 + 4));
    int left = 0;
    for (int y = 0; y < tree.height; y++)
        for (int x = 0; x < tree.width; x++)
            left += tree.at(x, y) != whole.at(x, y);
    EXPECT_EQ(left, 0) << "the tree's pictures changed";
    // The first clip cell holds Kelpa's first frame, scaled into it: not the sheet's background.
    std::set<uint32_t> colours;
    for (int y = 10; y < 100; y++)
        for (int x = tree.width + 10; x < tree.width + 150; x++)
            colours.insert(whole.at(x, y));
    EXPECT_GT(colours.size(), 50u);
}
