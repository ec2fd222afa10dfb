// What a recorded stretch of the platform's mix holds: which of the generated CD tracks beside the
// program it repeats, and at which share of their level.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture.h"
#include "vokplat/wavfile.h"

namespace music {

namespace fs = std::filesystem;

// The left channel of a 16-bit WAVE file, and its rate; empty when it is not one.
struct Channel {
    std::vector<double> s;
    uint32_t rate = 0;
};

inline Channel left_of(const fs::path &path)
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

inline double loudest(const Channel &c)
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
inline Heard identify(const Channel &mix, const std::vector<Channel> &tracks)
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

// The disc's tracks beside the program (track 1 first); one is empty when it cannot be read.
inline std::vector<Channel> disc_tracks(const fs::path &bin)
{
    std::vector<Channel> tracks;
    for (int t = 1; t <= 7; t++) {
        char name[32];
        snprintf(name, sizeof name, "cdaudio/track%02d.wav", t);
        tracks.push_back(left_of(bin / name));
    }
    return tracks;
}

}  // namespace music
