// The CD's music: seven pieces of a minute and a half or more, each in its own key and tempo, in the
// form intro, A, B (a contrasting part in another key), A again and an ending that leads back into the intro. Voices:
// a pad, a bass, a lead, an arpeggio and drums, each with its own envelope. Notes are mixed into a
// ring as long as the piece, so whatever still sounds at the end goes on at the start: the piece loops
// without a seam. Table oscillators and running envelopes keep the synthesis to a fraction of a second.
#include <math.h>

#include <algorithm>
#include <array>

#include "gen.h"
#include "vokscore/wave.h"

namespace datagen {
namespace {

constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr int kTable = 4096;

const std::array<float, kTable + 1> &sine_table()
{
    static const std::array<float, kTable + 1> table = [] {
        std::array<float, kTable + 1> t{};
        for (int i = 0; i <= kTable; i++)
            t[size_t(i)] = float(sin(2 * kPi * i / kTable));
        return t;
    }();
    return table;
}

// Phase in turns (0..1).
inline double sine(double phase)
{
    const double at = (phase - floor(phase)) * kTable;
    const int i = int(at);
    const double f = at - i;
    const auto &t = sine_table();
    return t[size_t(i)] + (t[size_t(i) + 1] - t[size_t(i)]) * f;
}

double midi(int note) { return 440.0 * pow(2.0, (note - 69) / 12.0); }

struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    double unit() { return double(next()) / double(1u << 24); }       // 0..1
    double signed_unit() { return unit() * 2 - 1; }                  // -1..1
    int below(int n) { return int(next() % uint32_t(n)); }
};

// The piece as two rings of samples; every write wraps at the end.
struct Ring {
    std::vector<double> left, right;
    explicit Ring(size_t n) : left(n), right(n) {}
    size_t size() const { return left.size(); }
    void add(size_t i, double v, double pan)
    {
        i %= left.size();
        left[i] += v * (1 - pan);
        right[i] += v * (1 + pan);
    }
};

// Envelope shapes of the voices: attack, decay to sustain, release at the note's end (seconds).
struct Shape {
    double attack, decay, sustain, release;
};

// One voice of `parts` partials (multiples of the pitch with their levels), a slight vibrato.
void tone(Ring &ring, double at, double length, double hz, double level, double pan, const Shape &s,
          std::initializer_list<std::pair<double, double>> parts, double vibrato = 0)
{
    const size_t start = size_t(llround(at * kRate));
    const size_t n = size_t((length + s.release) * kRate);
    double phases[6] = {};
    const double step = hz / kRate;
    const double decayK = s.decay > 0 ? exp(-1.0 / (s.decay * kRate)) : 0.0;
    double env = 0, held = 0;  // decaying part above the sustain
    const size_t attackN = std::max<size_t>(1, size_t(s.attack * kRate)), endN = size_t(length * kRate);
    const size_t releaseN = std::max<size_t>(1, size_t(s.release * kRate));
    for (size_t i = 0; i < n; i++) {
        if (i < attackN) {
            env = double(i) / double(attackN);
            held = 1 - s.sustain;
        } else {
            held *= decayK;
            env = s.sustain + held;
        }
        double g = env;
        if (i >= endN)
            g *= 1.0 - double(i - endN) / double(releaseN);
        const double wob = vibrato > 0 ? 1 + vibrato * sine(double(i) * 5.5 / kRate) : 1;
        double v = 0;
        int k = 0;
        for (const auto &[mult, partLevel] : parts) {
            phases[k] += step * mult * wob;
            v += partLevel * sine(phases[k]);
            k++;
        }
        ring.add(start + i, level * g * v, pan);
    }
}

// Drums: a kick (a falling sine), a snare (noise over a short tone) and a closed hat (bright noise).
void kick(Ring &ring, double at, double level)
{
    const size_t start = size_t(llround(at * kRate)), n = size_t(0.28 * kRate);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        const double t = double(i) / kRate;
        phase += (45 + 90 * exp(-t * 30)) / kRate;
        const double env = std::min(1.0, t / 0.002) * exp(-t * 11);
        ring.add(start + i, level * env * sine(phase), 0);
    }
}

void snare(Ring &ring, double at, double level, Rng &rng)
{
    const size_t start = size_t(llround(at * kRate)), n = size_t(0.2 * kRate);
    double phase = 0, y = 0;
    for (size_t i = 0; i < n; i++) {
        const double t = double(i) / kRate;
        phase += 190.0 / kRate;
        y += 0.55 * (rng.signed_unit() - y);
        const double env = std::min(1.0, t / 0.002);
        ring.add(start + i, level * env * (0.6 * y * exp(-t * 18) + 0.4 * sine(phase) * exp(-t * 30)), 0.1);
    }
}

void hat(Ring &ring, double at, double level, double pan, Rng &rng)
{
    const size_t start = size_t(llround(at * kRate)), n = size_t(0.05 * kRate);
    double last = 0;
    for (size_t i = 0; i < n; i++) {
        const double t = double(i) / kRate;
        const double x = rng.signed_unit();
        const double env = std::min(1.0, t / 0.0015) * exp(-t * 70);
        ring.add(start + i, level * env * (x - last) * 0.5, pan);  // a difference: only the highs
        last = x;
    }
}

// What distinguishes the pieces: key, mode, tempo and the chords of the two parts (degrees of the
// scale, one chord a bar), the lead's range and the drums' feel.
struct Piece {
    int root;        // MIDI note of the key
    bool minor;
    int tempo;       // beats a minute
    int partA[4];    // scale degrees, 0-based
    int partB[4];
    bool swing;      // the hats lean on the off-beats
    uint32_t seed;
};

const Piece kPieces[kMusicTrackCount] = {
    {50, false, 112, {0, 4, 5, 3}, {5, 3, 0, 4}, false, 11},   // D major
    {45, true, 96, {0, 5, 2, 6}, {3, 0, 4, 4}, true, 23},      // A minor
    {53, false, 108, {0, 3, 4, 0}, {1, 4, 0, 5}, false, 37},   // F major
    {47, true, 104, {0, 3, 6, 4}, {5, 6, 0, 4}, true, 41},     // B minor
    {48, false, 92, {0, 5, 3, 4}, {3, 4, 2, 5}, true, 53},     // C major
    {52, true, 116, {0, 6, 5, 4}, {2, 3, 0, 4}, false, 67},    // E minor
    {55, false, 100, {0, 2, 3, 4}, {5, 1, 3, 4}, false, 79},   // G major
};

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// The form in bars.
constexpr int kIntroBars = 4, kPartBars = 12, kEndBars = 4;
constexpr int kBars = kIntroBars + 3 * kPartBars + kEndBars;

}  // namespace

std::vector<uint8_t> music_track(int track)
{
    const Piece &p = kPieces[(track - 1 + kMusicTrackCount) % kMusicTrackCount];
    const int *scale = p.minor ? kMinor : kMajor;
    const double beat = 60.0 / p.tempo, bar = 4 * beat;
    Ring ring(size_t(llround(kBars * bar * kRate)));
    Rng drums(p.seed * 3 + 1);

    // A note of degree d (may pass the octave) in octave `oct` above the root; the B part moves to the
    // key a fourth up, so that it stands apart from A.
    int key = 0;
    auto degree = [&](int d, int oct) {
        const int o = d >= 0 ? d / 7 : -((-d + 6) / 7);
        const int i = d - o * 7;
        return p.root + key + 12 * (oct + o) + scale[i];
    };
    // The chord of a bar: its degree.
    auto chord_of = [&](int b) {
        if (b < kIntroBars)
            return b % 2 == 0 ? 0 : p.partA[3];
        b -= kIntroBars;
        const int part = b / kPartBars, in = b % kPartBars;
        if (part == 3) {  // the ending: a cadence that leads into the intro's first chord
            static const int ending[kEndBars] = {3, 0, 4, 4};
            return ending[in];
        }
        const int *chords = part == 1 ? p.partB : p.partA;
        return chords[in % 4];
    };

    const Shape padShape = {0.35, 1.2, 0.55, 0.6}, bassShape = {0.008, 0.25, 0.45, 0.08},
                leadShape = {0.02, 0.3, 0.5, 0.12}, arpShape = {0.004, 0.12, 0.0, 0.05};

    // The lead's motifs: two bars each, as (beat offset, length in beats, step in the chord's notes).
    struct Step {
        double at, len;
        int tone;
    };
    auto motif = [&](Rng &r, bool busy) {
        std::vector<Step> m;
        double t = 0;
        while (t < 8 - 0.01) {
            static const double plain[] = {1, 1, 2, 0.5, 1.5}, quick[] = {0.5, 0.5, 1, 0.25, 0.75};
            double len = (busy ? quick : plain)[r.below(5)];
            if (t + len > 8)
                len = 8 - t;
            m.push_back({t, len, r.below(7) - 1});
            t += len;
        }
        return m;
    };
    Rng motifs(p.seed * 7 + 5);
    const std::vector<Step> motifA = motif(motifs, false), motifA2 = motif(motifs, false), motifB = motif(motifs, true);

    for (int b = 0; b < kBars; b++) {
        const double at = b * bar;
        const int c = chord_of(b);
        const int part = b < kIntroBars ? -1 : std::min(3, (b - kIntroBars) / kPartBars);  // -1 intro, 3 ending
        const int in = b < kIntroBars ? b : (b - kIntroBars) % kPartBars;
        const bool intro = part == -1, partB = part == 1, ending = part == 3;
        key = partB ? 5 : 0;
        const double fade = ending ? 1.0 - 0.15 * in : intro ? 0.6 + 0.1 * b : 1.0;

        // Pad: the triad held through the bar, wider in B.
        for (int k = 0; k < 3; k++) {
            const int note = degree(c + 2 * k, 1 + (partB && k == 2 ? 1 : 0));
            tone(ring, at, bar * 0.98, midi(note), 0.045 * fade, k == 0 ? -0.4 : k == 1 ? 0.4 : 0.0, padShape,
                 {{1, 1}, {2, 0.35}, {3.003, 0.12}}, 0.004);
        }
        // Bass: root and fifth, a pattern of its own in B.
        if (!intro || b >= 2) {
            static const double patA[] = {0, 1.5, 2, 3.5}, patB[] = {0, 0.5, 1, 2, 2.5, 3};
            const double *pat = partB ? patB : patA;
            const int count = partB ? 6 : 4;
            for (int k = 0; k < count; k++) {
                const int note = degree(c + (k % 3 == 2 ? 4 : 0), -1);
                tone(ring, at + pat[k] * beat, beat * (partB ? 0.45 : 0.9), midi(note), 0.16 * fade, 0, bassShape,
                     {{1, 1}, {2, 0.5}, {3, 0.2}});
            }
        }
        // Lead: motif A (and its answer) in the A parts, the busier motif B an octave higher in B.
        if (!intro && !(ending && in >= 2)) {
            const std::vector<Step> &m = partB ? motifB : (in / 2) % 2 ? motifA2 : motifA;
            const int half = b % 2;  // the motif spans two bars
            for (const Step &s : m) {
                if (s.at < half * 4 || s.at >= half * 4 + 4)
                    continue;
                // Each four-bar phrase of a part sings the motif from another step of the chord.
                static const int lift[3] = {0, 2, 4};
                const int note = degree(c + (s.tone < 0 ? -1 : s.tone) + lift[(in / 4) % 3], partB ? 3 : 2);
                tone(ring, at + (s.at - half * 4) * beat, s.len * beat * 0.92, midi(note), 0.1 * fade, 0.15,
                     leadShape, {{1, 1}, {2, 0.25}, {4, 0.06}}, 0.006);
            }
        }
        // Arpeggio: eighths over the chord in B and the return, sixteenths in the last bars of B.
        if (partB || (part == 2 && in >= kPartBars / 2) || intro) {
            const int per = partB && in >= kPartBars - 4 ? 16 : 8;
            for (int e = 0; e < per; e++) {
                static const int up[] = {0, 2, 4, 7, 4, 2};
                const int note = degree(c + up[e % 6], 2 + (intro ? 0 : 1));
                tone(ring, at + e * bar / per, bar / per * 0.9, midi(note), (intro ? 0.035 : 0.05) * fade,
                     e % 2 ? 0.6 : -0.6, arpShape, {{1, 1}, {3, 0.2}});
            }
        }
        // Drums: none in the first intro bars, a fill at the end of each part.
        if (!(intro && b < 2)) {
            const bool fill = !intro && in == (ending ? kEndBars - 1 : kPartBars - 1);
            for (int q = 0; q < 4; q++) {
                if (q == 0 || q == 2 || (partB && q == 3))
                    kick(ring, at + q * beat, 0.3 * fade);
                if ((q == 1 || q == 3) && !intro)
                    snare(ring, at + q * beat, 0.16 * fade, drums);
                if (fill && q >= 2)
                    for (int s = 1; s < 4; s++)
                        snare(ring, at + (q + s * 0.25) * beat, 0.1 * fade, drums);
                const double off = p.swing ? 0.62 : 0.5;
                hat(ring, at + q * beat, (in / 4 % 3 == 2 ? 0.13 : 0.09) * fade, 0.3, drums);
                hat(ring, at + (q + off) * beat, 0.06 * fade, -0.3, drums);
            }
        }
    }

    // No sample reaches full scale: the piece is scaled to a peak of 29000.
    double peak = 1e-9;
    for (size_t i = 0; i < ring.size(); i++)
        peak = std::max({peak, fabs(ring.left[i]), fabs(ring.right[i])});
    const double gain = 29000.0 / peak;
    std::vector<uint8_t> pcm;
    pcm.reserve(ring.size() * 4);
    auto put = [&](double v) {
        const int s = int(lrint(v * gain));
        pcm.push_back(uint8_t(s)), pcm.push_back(uint8_t(unsigned(s) >> 8));
    };
    for (size_t i = 0; i < ring.size(); i++)
        put(ring.left[i]), put(ring.right[i]);
    return vokpack::make_wave(pcm, 2, kRate, 16);
}

}  // namespace datagen
