// The CD's music as the build wrote it: pieces of 90 s or more, below full scale, each of its own
// length (key and tempo), looping without a step, and made of parts that differ rather than one
// short block over and over.
#include <gtest/gtest.h>

#include <math.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "vokscore/wave.h"

namespace fs = std::filesystem;

namespace {

struct Piece {
    uint32_t rate = 0;
    std::vector<int16_t> left, right;
};

Piece read_piece(int track)
{
    char name[32];
    snprintf(name, sizeof name, "track%02d.wav", track);
    std::ifstream in(fs::path(VOK_BIN_DIR) / "cdaudio" / name, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    vokpack::WaveImage w;
    Piece p;
    EXPECT_TRUE(vokpack::parse_wave(data.data(), data.size(), w)) << name;
    EXPECT_EQ(w.channels, 2) << name;
    EXPECT_EQ(w.bitsPerSample, 16) << name;
    p.rate = w.samplesPerSec;
    for (size_t i = 0; i + 3 < w.dataSize; i += 4) {
        const uint8_t *s = data.data() + w.dataOffset + i;
        p.left.push_back(int16_t(uint16_t(s[0] | s[1] << 8)));
        p.right.push_back(int16_t(uint16_t(s[2] | s[3] << 8)));
    }
    return p;
}

// The biggest step between two neighbouring samples over `samples` (a stretch of a channel).
int largest_step(const std::vector<int16_t> &samples)
{
    int most = 0;
    for (size_t i = 1; i < samples.size(); i++)
        most = std::max(most, abs(int(samples[i]) - int(samples[i - 1])));
    return most;
}

}  // namespace

TEST(Music, EveryTrackIsAPieceOfNinetySecondsThatLoopsWithoutAStep)
{
    std::set<size_t> lengths;
    for (int t = 1; t <= 7; t++) {
        const Piece p = read_piece(t);
        ASSERT_GT(p.rate, 0u);
        const size_t n = p.left.size();
        EXPECT_GE(double(n) / p.rate, 90.0) << "track " << t;
        lengths.insert(n);
        int peak = 0;
        for (size_t i = 0; i < n; i++)
            peak = std::max({peak, abs(int(p.left[i])), abs(int(p.right[i]))});
        EXPECT_LT(peak, 32000) << "track " << t << " reaches full scale";
        EXPECT_GT(peak, 16000) << "track " << t << " is too quiet";
        // The last 10 ms played into the first: the step at the join is small and no larger than the
        // music's own steps around it.
        const size_t ten = p.rate / 100;
        for (const std::vector<int16_t> *ch : {&p.left, &p.right}) {
            const int around = std::max(largest_step(std::vector<int16_t>(ch->end() - long(ten), ch->end())),
                                        largest_step(std::vector<int16_t>(ch->begin(), ch->begin() + long(ten))));
            const int across = abs(int(ch->front()) - int(ch->back()));
            EXPECT_LT(across, 1024) << "track " << t;
            EXPECT_LE(across, around) << "track " << t;
        }
    }
    EXPECT_EQ(lengths.size(), 7u) << "two tracks share a tempo";
}

// The pitch content (36 semitones from G3, each 10-s block normalised) of the first 90 s: some
// blocks differ clearly (one block played again and again keeps every distance near 0), so the
// piece is not one short block over and over.
TEST(Music, TheSectionsOfEachTrackDiffer)
{
    for (int t = 1; t <= 7; t++) {
        const Piece p = read_piece(t);
        // Mono at a quarter of the rate: enough for pitches up to 1.4 kHz.
        std::vector<double> mono;
        for (size_t i = 0; i + 3 < p.left.size(); i += 4)
            mono.push_back((p.left[i] + p.right[i] + p.left[i + 1] + p.right[i + 1] + p.left[i + 2] + p.right[i + 2] +
                            p.left[i + 3] + p.right[i + 3]) / 8.0);
        const double rate = p.rate / 4.0;
        const size_t block = size_t(10 * rate);
        std::vector<std::vector<double>> spectra;
        for (size_t b = 0; b < 9 && (b + 1) * block <= mono.size(); b++) {
            std::vector<double> v;
            double norm = 0;
            for (int pitch = 55; pitch < 91; pitch++) {
                const double w = 2 * M_PI * 440.0 * pow(2.0, (pitch - 69) / 12.0) / rate, c = 2 * cos(w);
                double s1 = 0, s2 = 0;
                for (size_t i = b * block; i < (b + 1) * block; i++) {
                    const double s0 = mono[i] + c * s1 - s2;
                    s2 = s1, s1 = s0;
                }
                v.push_back(s1 * s1 + s2 * s2 - c * s1 * s2);
                norm += v.back() * v.back();
            }
            for (double &x : v)
                x /= sqrt(norm);
            spectra.push_back(v);
        }
        ASSERT_EQ(spectra.size(), 9u) << "track " << t;
        double farthest = 0;
        for (size_t a = 0; a < spectra.size(); a++)
            for (size_t b = a + 1; b < spectra.size(); b++) {
                double dot = 0;
                for (size_t k = 0; k < spectra[a].size(); k++)
                    dot += spectra[a][k] * spectra[b][k];
                farthest = std::max(farthest, 1 - dot);
            }
        EXPECT_GT(farthest, 0.25) << "track " << t << ": every 10 s sound alike";
    }
}
