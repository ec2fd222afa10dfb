// democlip BIN WORK SHEET [--out DIR]: the clips of the help pages (kp.dat, fw.dat), the credits (crpage.dat,
// cr1..cr4.dat) and the support movie (sup.dat), made from the games in the program folder BIN: Kelpa
// plays a won level's replay (kprun --play) and Terrow two fields' stored solutions (trview --run),
// headless on the virtual clock, their pictures taken every 100 ms. WORK is a scratch folder (emptied
// first); SHEET is the data tree's contact sheet, written again with clip frames beside it (from
// SHEET with "-tree" before its extension). The clips go to BIN's Data folder, or to DIR. Every
// step is game time, so two runs give the same bytes.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "art.h"
#include "clip.h"
#include "demo_plan.h"
#include "gen.h"
#include "help_data.h"
#include "kelpa_levels.h"
#include "run.h"
#include "vokplat/paths.h"
#include "vokscore/soundpack.h"
#include "vokscore/wave.h"

namespace fs = std::filesystem;
using namespace democlip;
using datagen::kDemoFps;
using datagen::kDemoFrameMs;
using datagen::kDemoHeight;
using datagen::kDemoWidth;

namespace {

using Frame = std::vector<uint16_t>;
constexpr uint32_t kTrackRate = 22050;

struct Clip {
    std::vector<Frame> frames;
    std::vector<int16_t> track;
};

std::string slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_file(const fs::path &path, const std::vector<uint8_t> &bytes, std::string &error)
{
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        // A close that fails (a full disc shows there) is a write that failed.
        out.close();
        if (!out) {
            error = "cannot write " + temporary.string();
            fs::remove(temporary);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        error = "cannot write " + path.string() + ": " + ec.message();
        fs::remove(temporary);
        return false;
    }
    return true;
}

// The mono 16-bit samples of a WAVE image at 22,050 Hz: channels averaged, 44,100 Hz halved.
bool wave_samples(const std::string &bytes, std::vector<int16_t> &out, std::string &error)
{
    vokpack::WaveImage w;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    if (!vokpack::parse_wave(data, bytes.size(), w) || w.formatTag != 1 || w.bitsPerSample != 16 ||
        w.channels < 1 || (w.samplesPerSec != kTrackRate && w.samplesPerSec != 2 * kTrackRate)) {
        error = "a sound that is not 16-bit PCM at 22,050 or 44,100 Hz";
        return false;
    }
    const size_t per = w.channels * (w.samplesPerSec / kTrackRate), count = w.dataSize / 2 / per;
    out.resize(count);
    for (size_t i = 0; i < count; i++) {
        int sum = 0;
        for (size_t k = 0; k < per; k++) {
            const uint8_t *p = data + w.dataOffset + (i * per + k) * 2;
            sum += int16_t(uint16_t(p[0] | p[1] << 8));
        }
        out[i] = int16_t(sum / int(per));
    }
    return true;
}

// Mixes `sound` into `track` from sample `at` (clipped to 16 bits).
void mix(std::vector<int16_t> &track, const std::vector<int16_t> &sound, size_t at, double level)
{
    for (size_t i = 0; i < sound.size() && at + i < track.size(); i++)
        track[at + i] = int16_t(std::clamp(int(track[at + i]) + int(sound[i] * level), -32767, 32767));
}

size_t track_samples(size_t frames) { return frames * kTrackRate / kDemoFps; }

// Kelpa: the demo level's replay played by the game, a picture every 100 ms from its start.
bool kelpa_clip(const fs::path &bin, const fs::path &work, Clip &clip, std::string &error)
{
    const datagen::KelpaDemo &demo = datagen::kelpa_demo();
    const datagen::KelpaLevelRecipe &recipe = datagen::kelpa_levels()[size_t(demo.recipe)];
    KpLevelFile level;
    if (!datagen::kelpa_level_file(recipe, level)) {
        error = "the demo level has no board";
        return false;
    }
    const fs::path folder = work / "kelpa";
    fs::create_directories(folder);
    KelpaRecording rec;
    if (!record_kelpa(level, recipe.seed, demo.keys, demo.speed, folder.string(), rec, error))
        return false;
    std::vector<int> steps;
    int won = -1;
    datagen::kelpa_demo_events(steps, won);
    if (rec.wonAt != won || rec.steps != steps) {
        error = "the demo level's recording and its captions disagree";
        return false;
    }
    std::ostringstream script;
    for (int k = 0; k < demo.frames; k++)
        script << k * kDemoFrameMs << " capture " << (folder / ("kp_" + std::to_string(k) + ".png")).string() << "\n";
    const fs::path scriptFile = folder / "script.txt";
    std::ofstream(scriptFile) << script.str();
    if (!run_tool((bin / "kprun").string(), {"--play", rec.replay}, folder.string(), scriptFile.string(),
                  (folder / "output.txt").string(), error))
        return false;
    if (slurp(folder / "log.txt").find("kelpa level end won replay") == std::string::npos) {
        error = "the demo replay is not won in the game (" + (folder / "log.txt").string() + ")";
        return false;
    }
    for (int k = 0; k < demo.frames; k++) {
        Picture p;
        if (!read_png((folder / ("kp_" + std::to_string(k) + ".png")).string(), p, error))
            return false;
        Frame f = clip_frame(p, kDemoWidth, kDemoHeight);
        if (f.empty()) {
            error = "Kelpa's window is not 640 x 480";
            return false;
        }
        clip.frames.push_back(std::move(f));
    }
    // A replay shown in a window of its own is silent: the track is the game's sounds where its rules
    // play them in the recorded game (a game frame is 25 ms).
    vokpack::Directory *pack = vokpack::read_dir((bin / "kp" / "kpsounds.pck").string().c_str());
    if (pack == nullptr) {
        error = "Kelpa's sounds cannot be read";
        return false;
    }
    std::vector<std::vector<int16_t>> sounds(pack->entries.size());
    for (size_t i = 0; i < pack->entries.size(); i++) {
        std::vector<uint8_t> bytes;
        if (!vokpack::load_entry(*pack, pack->entries[i].name.c_str(), bytes) ||
            !wave_samples(std::string(bytes.begin(), bytes.end()), sounds[i], error)) {
            vokpack::free_dir(pack);
            error = "Kelpa's sound " + std::to_string(i) + " cannot be read: " + error;
            return false;
        }
    }
    vokpack::free_dir(pack);
    clip.track.assign(track_samples(clip.frames.size()), 0);
    for (const auto &[frame, id] : rec.sounds)
        if (id >= 0 && size_t(id) < sounds.size())
            mix(clip.track, sounds[size_t(id)], size_t(frame) * 25 * kTrackRate / 1000, 0.7);
    return true;
}

// Terrow: each field of the plan still for its lead frames, then its run; the run's start and each
// ball in the goal sound as in the game.
bool terrow_clip(const fs::path &bin, const fs::path &work, Clip &clip, std::string &error)
{
    const fs::path folder = work / "terrow";
    fs::create_directories(folder);
    vokpack::Directory *pack = vokpack::read_dir((bin / "fw" / "zenesz1.pck").string().c_str());
    std::vector<int16_t> start, goal;
    std::vector<uint8_t> bytes;
    const bool sounds = pack != nullptr && vokpack::load_entry(*pack, "zen00", bytes) &&
                        wave_samples(std::string(bytes.begin(), bytes.end()), start, error) &&
                        vokpack::load_entry(*pack, "zen07", bytes) &&
                        wave_samples(std::string(bytes.begin(), bytes.end()), goal, error);
    if (pack != nullptr)
        vokpack::free_dir(pack);
    if (!sounds) {
        error = "Terrow's sounds cannot be read: " + error;
        return false;
    }
    int field = 0;
    for (const datagen::TerrowDemoField &f : datagen::terrow_demo()) {
        const std::string pattern = (folder / ("fw" + std::to_string(field) + "_%03d.png")).string();
        const fs::path output = folder / ("output" + std::to_string(field) + ".txt");
        if (!run_tool((bin / "trview").string(),
                      {(bin / f.file).string(), "--run", "--ms", "0", "--size",
                       std::to_string(kDemoWidth) + "x" + std::to_string(kDemoHeight), "--frames", std::to_string(f.run),
                       "--step", std::to_string(kDemoFrameMs), "--out", pattern},
                      folder.string(), "", output.string(), error))
            return false;
        // "picture N at T ms: K of M balls in the goal": where a ball comes in, and the goal the
        // captions were timed to.
        std::istringstream lines(slurp(output));
        std::string line;
        int last = 0, full = -1;
        const size_t first = clip.frames.size() + size_t(f.lead);
        std::vector<size_t> arrivals;
        while (std::getline(lines, line)) {
            int n = 0, ms = 0, k = 0, m = 0;
            if (sscanf(line.c_str(), "picture %d at %d ms: %d of %d balls", &n, &ms, &k, &m) != 4)
                continue;
            if (k > last)
                arrivals.push_back(first + size_t(n));
            if (k >= m && full < 0)
                full = n;
            last = k;
        }
        if (full != f.goal) {
            error = std::string(f.file) + ": the balls are all in the goal at picture " + std::to_string(full) +
                    ", the captions say " + std::to_string(f.goal);
            return false;
        }
        std::vector<Frame> run;
        for (int i = 0; i < f.run; i++) {
            char name[32];
            snprintf(name, sizeof name, "fw%d_%03d.png", field, i);
            Picture p;
            if (!read_png((folder / name).string(), p, error))
                return false;
            run.push_back(clip_frame(p, kDemoWidth, kDemoHeight));
        }
        for (int i = 0; i < f.lead; i++)
            clip.frames.push_back(run.front());
        clip.frames.insert(clip.frames.end(), run.begin(), run.end());
        clip.track.resize(track_samples(clip.frames.size()));
        mix(clip.track, start, track_samples(first), 0.8);
        for (size_t at : arrivals)
            mix(clip.track, goal, track_samples(at), 0.8);
        field++;
    }
    return true;
}

// A picture of the data tree's recipes as clip pixels.
Frame frame_of(const datagen::art::Image &image)
{
    Picture p;
    p.width = image.width, p.height = image.height;
    for (uint32_t c : image.argb)
        p.rgb.push_back(c & 0xFFFFFF);
    return clip_frame(p, kDemoWidth, kDemoHeight);
}

// `frame` shrunk by `n` (each pixel the mean of n x n) into `out` at x, y, with a light border.
void put_small(Frame &out, const Frame &frame, int n, int x, int y)
{
    const int w = kDemoWidth / n, h = kDemoHeight / n;
    for (int j = -1; j <= h; j++)
        for (int i = -1; i <= w; i++) {
            const int ox = x + i, oy = y + j;
            if (ox < 0 || oy < 0 || ox >= kDemoWidth || oy >= kDemoHeight)
                continue;
            uint16_t v = 0xCE79;  // the border
            if (i >= 0 && j >= 0 && i < w && j < h) {
                uint32_t sum[3] = {};
                for (int b = 0; b < n; b++)
                    for (int a = 0; a < n; a++) {
                        const uint32_t c = rgb_of(frame[size_t(j * n + b) * kDemoWidth + size_t(i * n + a)]);
                        sum[0] += c >> 16 & 0xFF, sum[1] += c >> 8 & 0xFF, sum[2] += c & 0xFF;
                    }
                const uint32_t d = uint32_t(n * n);
                v = rgb565(sum[0] / d << 16 | sum[1] / d << 8 | sum[2] / d);
            }
            out[size_t(oy) * kDemoWidth + size_t(ox)] = v;
        }
}

// The credits clips: the page with its title and names, and under the names a strip of scenes of
// both games and the menu running from right to left, where it hides no word.
Clip credits_clip(const char *name, const std::vector<Frame> &scenes, int offset)
{
    const Frame page = frame_of(datagen::art::asset("", name, kDemoWidth, kDemoHeight, "US"));
    constexpr int kSmall = 5, kGap = 8, kStripY = 186;  // 64 x 48 scenes below the last line of names
    const int cell = kDemoWidth / kSmall + kGap;
    Clip clip;
    for (int k = 0; k < datagen::kCreditClipFrames; k++) {
        Frame f = page;
        const int shift = (k * 3) % cell;
        for (int c = -1; c * cell - shift < kDemoWidth; c++) {
            const int x = c * cell - shift + kGap / 2;
            const size_t scene = size_t(c + 1 + offset + (k * 3) / cell) % scenes.size();
            put_small(f, scenes[scene], kSmall, x, kStripY);
        }
        clip.frames.push_back(std::move(f));
    }
    return clip;
}

// The support movie: its page with the two games side by side, each as it plays in its demo clip.
Clip support_clip(const Clip &kelpa, const Clip &terrow)
{
    const Frame page = frame_of(datagen::art::asset("", "sup.dat", kDemoWidth, kDemoHeight, "US"));
    Clip clip;
    const size_t n = std::min(kelpa.frames.size(), terrow.frames.size());
    for (size_t k = 0; k < n; k++) {
        Frame f = page;
        put_small(f, kelpa.frames[k], 2, 0, 110);
        put_small(f, terrow.frames[k], 2, kDemoWidth / 2, 110);
        clip.frames.push_back(std::move(f));
    }
    clip.track = terrow.track;
    clip.track.resize(track_samples(n));
    return clip;
}

datagen::art::Image image_of(const Frame &f)
{
    datagen::art::Image im;
    im.width = kDemoWidth, im.height = kDemoHeight;
    for (uint16_t v : f)
        im.argb.push_back(0xFF000000u | rgb_of(v));
    return im;
}

// The tree's sheet with the clips' own beside it (top right): each clip's first, middle and last
// frames. Beside, not below: a sheet taller than 16,000 rows is more than common viewers open.
bool write_sheet(const fs::path &sheet, const std::vector<std::pair<std::string, Clip>> &clips, const fs::path &work,
                 std::string &error)
{
    std::vector<datagen::Picture> pictures;
    for (const auto &[name, clip] : clips)
        for (size_t k : {size_t(0), clip.frames.size() / 2, clip.frames.size() - 1})
            pictures.push_back({"Data/" + name + " frame " + std::to_string(k), image_of(clip.frames[k])});
    const fs::path own = work / "clips-sheet.png";
    if (!datagen::write_contact_sheet(own.string(), pictures, error))
        return false;
    fs::path tree = sheet;
    tree.replace_filename(sheet.stem().string() + "-tree" + sheet.extension().string());
    Picture left, right;
    if (!read_png(tree.string(), left, error) || !read_png(own.string(), right, error))
        return false;
    Picture whole;
    whole.width = left.width + right.width;
    whole.height = std::max(left.height, right.height);
    whole.rgb.assign(size_t(whole.width) * size_t(whole.height), right.rgb.empty() ? 0 : right.rgb.back());
    for (const Picture *p : {&left, &right})
        for (int y = 0; y < p->height; y++)
            std::copy(p->rgb.begin() + long(y) * p->width, p->rgb.begin() + long(y + 1) * p->width,
                      whole.rgb.begin() + long(y) * whole.width + (p == &left ? 0 : left.width));
    return write_png(sheet.string(), whole, error);
}

bool make(const fs::path &bin, const fs::path &work, const fs::path &sheet, const fs::path &out, std::string &error)
{
    std::error_code ec;
    fs::remove_all(work, ec);
    fs::create_directories(work);
    // The two games play side by side, each in its own scratch folder.
    Clip kelpa, terrow;
    std::string kelpaError;
    auto kelpaDone = std::async(std::launch::async, [&] { return kelpa_clip(bin, work, kelpa, kelpaError); });
    const bool terrowDone = terrow_clip(bin, work, terrow, error);
    if (!kelpaDone.get()) {
        error = kelpaError;
        return false;
    }
    if (!terrowDone)
        return false;
    // Scenes of the strip: the menu, then the games in turn.
    std::vector<Frame> scenes = {frame_of(datagen::art::mavrel_menu())};
    for (size_t k = 20; k < std::max(kelpa.frames.size(), terrow.frames.size()); k += 25) {
        if (k < kelpa.frames.size())
            scenes.push_back(kelpa.frames[k]);
        if (k < terrow.frames.size())
            scenes.push_back(terrow.frames[k]);
    }
    std::vector<std::pair<std::string, Clip>> clips = {{"kp.dat", kelpa}, {"fw.dat", terrow}};
    for (int i = 0; i < 5; i++)
        clips.emplace_back(datagen::kCreditClips[i], credits_clip(datagen::kCreditClips[i], scenes, i * 2));
    clips.emplace_back("sup.dat", support_clip(kelpa, terrow));
    for (const auto &[name, clip] : clips)
        if (!write_file(out / name, encode_clip(clip.frames, kDemoWidth, kDemoHeight, kDemoFps, clip.track, kTrackRate),
                        error))
            return false;
    if (!write_sheet(sheet, clips, work, error))
        return false;
    fs::remove_all(work, ec);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && !(argc == 6 && strcmp(argv[4], "--out") == 0)) {
        fprintf(stderr, "usage: democlip BIN WORK SHEET.png [--out DIR]\n");
        return 2;
    }
    std::string error;
    try {
        std::vector<fs::path> paths;
        for (int i : {1, 2, 3, argc == 6 ? 5 : 1})
            paths.push_back(fs::absolute(std::string(PlatToolPath(argv[i]))));
        if (argc == 4)
            paths[3] /= "Data";
        if (make(paths[0], paths[1], paths[2], paths[3], error))
            return 0;
    } catch (const std::exception &e) {
        error = e.what();
    }
    fprintf(stderr, "democlip: %s\n", error.c_str());
    return 1;
}
