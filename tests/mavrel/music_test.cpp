// The music as a player hears it: the real main program, headless on the virtual clock, driven by
// tests/mavrel/music.script through Kelpa (its own track, the options' track, Music off, the music
// level as volume) and Terrow (its own track). The script's "audio" lines write what the platform
// mixed; each piece is matched against the generated CD tracks beside the program, which tells the
// track heard and the volume it was heard at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../common/capture.h"
#include "vokplat/wavfile.h"

namespace {

namespace fs = std::filesystem;

// The left channel of a 16-bit WAVE file, and its rate; empty when it is not one.
struct Channel {
    std::vector<double> s;
    uint32_t rate = 0;
};

Channel left_of(const fs::path &path)
{
    const std::string bytes = capture::slurp(path);
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.data());
    vokplat::WavLayout w;
    std::string why;
    Channel c;
    if (!vokplat::parse_wav(b, bytes.size(), bytes.size(), w, why) || w.bits != 16)
        return c;
    c.rate = w.rate;
    for (uint64_t at = w.data_at; at + w.block <= w.data_at + w.data_len; at += w.block)
        c.s.push_back(int16_t(uint16_t(b[at] | b[at + 1] << 8)));
    return c;
}

double loudest(const Channel &c)
{
    double m = 0;
    for (double v : c.s)
        m = std::max(m, std::abs(v));
    return m;
}

// What a piece of the mix holds: the CD track whose samples it repeats (0: none), and at which share
// of their level.
struct Heard {
    int track = 0;
    double gain = 0, match = 0;
};

// The tracks are written at half the mixer's rate, so every second mixed sample is a track sample
// times the line's volume. The loudest stretch of the piece is looked for in every track: a place
// where the first samples keep one ratio to the track's is checked over the whole stretch, and a
// match is a correlation of nearly 1.
Heard identify(const Channel &mix, const std::vector<Channel> &tracks)
{
    constexpr size_t kShort = 64, kLong = 2000;
    Heard best;
    if (mix.s.size() < 2 * kLong + 2)
        return best;
    size_t from = 0;
    double energy = -1;
    for (size_t at = 0; at + 2 * kLong + 1 < mix.s.size(); at += 2205) {
        double e = 0;
        for (size_t i = 0; i < 2 * kLong; i++)
            e += mix.s[at + i] * mix.s[at + i];
        if (e > energy)
            energy = e, from = at;
    }
    for (size_t parity = 0; parity < 2; parity++) {
        std::vector<double> x(kLong);
        size_t peak = 0;
        for (size_t i = 0; i < kLong; i++) {
            x[i] = mix.s[from + parity + 2 * i];
            if (i < kShort && std::abs(x[i]) > std::abs(x[peak]))
                peak = i;
        }
        for (size_t t = 0; t < tracks.size(); t++) {
            const std::vector<double> &y = tracks[t].s;
            for (size_t j = 0; j + kLong <= y.size(); j++) {
                if (y[j + peak] == 0)
                    continue;
                const double g = x[peak] / y[j + peak];
                if (g < 0.02 || g > 1.5)
                    continue;
                size_t i = 0;
                while (i < kShort && std::abs(x[i] - g * y[j + i]) <= 2 + 0.02 * std::abs(x[i]))
                    i++;
                if (i < kShort)
                    continue;
                double xy = 0, xx = 0, yy = 0;
                for (i = 0; i < kLong; i++)
                    xy += x[i] * y[j + i], xx += x[i] * x[i], yy += y[j + i] * y[j + i];
                const double match = xy / std::sqrt(xx * yy);
                if (match > best.match)
                    best = Heard{int(t) + 1, xy / yy, match};
            }
        }
    }
    if (best.match < 0.999)
        best.track = 0;
    return best;
}

TEST(MavrelMusic, EachGameHasItsTrackAndTheOptionsSetTrackVolumeAndSilence)
{
    const fs::path bin = fs::path(MAVREL_PATH).parent_path();
    const fs::path dir = fs::temp_directory_path() / ("mavrel_music_" + std::to_string(getpid()));
    std::string script = capture::script_into(MAVREL_MUSIC_SCRIPT, dir);
    ASSERT_FALSE(script.empty());
    script = std::regex_replace(script, std::regex(" audio ([^-])"), " audio " + dir.string() + "/$1");
    std::ofstream(dir / "music.script") << script;
    std::vector<Channel> tracks;
    for (int t = 1; t <= 7; t++) {
        char name[32];
        snprintf(name, sizeof name, "cdaudio/track%02d.wav", t);
        tracks.push_back(left_of(bin / name));
        ASSERT_FALSE(tracks.back().s.empty()) << name;
        ASSERT_EQ(tracks.back().rate * 2, 44100u) << name;
    }
    // The game keeps the player's settings in players.lst; they are put back after the run.
    const fs::path players = bin / "players.lst";
    const bool hadPlayers = fs::exists(players);
    const std::string savedPlayers = hadPlayers ? capture::slurp(players) : std::string();
    struct PutBack {
        fs::path path;
        bool had;
        std::string data;
        ~PutBack()
        {
            if (had)
                std::ofstream(path, std::ios::binary) << data;
            else
                fs::remove(path);
        }
    } putBack{players, hadPlayers, savedPlayers};
    const std::string command = "cd '" + bin.string() +
                                "' && VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 timeout -k 5 150 env VOK_INPUT_SCRIPT='" +
                                (dir / "music.script").string() + "' VOK_LOG='" + (dir / "log.txt").string() +
                                "' ./mavrel -q > '" + (dir / "out.txt").string() + "' 2>&1";
    const int status = system(command.c_str());
    const std::string log = capture::slurp(dir / "log.txt");
    ASSERT_EQ(status, 0) << command << "\n"
                         << capture::slurp(dir / "out.txt") << "\n"
                         << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;

    // The top music level plays the line at its own volume (nearly the tracks' level); a level below
    // plays that share of it.
    const Heard top = identify(left_of(dir / "loud.wav"), tracks);
    EXPECT_EQ(top.track, 3) << "match " << top.match;
    EXPECT_NEAR(top.gain, 1.0, 0.01);
    struct Piece {
        const char *file;
        int track, orNext;  // disc track heard (0: silence), or the one after it
        int level;          // music level it is heard at
    } pieces[] = {
        {"kelpa.wav", 2, 2, 2},    // Kelpa's own track (its settings' track 1) at the default level
        {"stepped.wav", 3, 3, 2},  // the options' track stepped to 2 plays at once
        {"off.wav", 0, 0, 0},      // Music off on the general options: silence, on the board too
        // Level 1 after the top level: the track goes on, quieter (Kelpa's own track plays on
        // through the disc, into the next one).
        {"quiet.wav", 3, 4, 1},
        {"terrow.wav", 7, 7, 1},   // Terrow's own track (its settings' track 6)
    };
    for (const Piece &p : pieces) {
        SCOPED_TRACE(p.file);
        const Channel mix = left_of(dir / p.file);
        ASSERT_GT(mix.s.size(), 44100u / 2) << "half a second at least";
        if (p.track == 0) {
            EXPECT_EQ(loudest(mix), 0);
            continue;
        }
        const Heard h = identify(mix, tracks);
        EXPECT_TRUE(h.track == p.track || h.track == p.orNext) << "track " << h.track << " match " << h.match;
        EXPECT_NEAR(h.gain, top.gain * p.level / 5, 0.01);
    }
    fs::remove_all(dir);
}

}  // namespace
