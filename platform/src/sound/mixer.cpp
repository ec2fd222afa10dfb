/*
 * Sums every active voice into 16-bit stereo at kOutRate and feeds the result either to an audio
 * device callback or to a recorder that mixes on demand up to the clock. All shared state sits in
 * one State behind one mutex. A Guard takes that lock, first brings the recorder up to the current
 * clock, and on release posts any MCI notifications queued meanwhile, outside the lock. Voices
 * join through voice_start and advance by 32.32 fixed-point positions with linear interpolation.
 * At their end they call the on_end and on_finished hooks. A log of plays, the CD notifications
 * and the recorded samples are exposed through the C functions at the end.
 */
#include "sound/mixer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "clock.h"
#include "sound/audio_device.h"
#include "vokplat/sound.h"
#include "win32/mmsystem.h"
#include "win32/winuser.h"

namespace plat::sound {
namespace {

// render mixes at most this many frames per pass into its stack accumulator.
constexpr size_t kChunk = 1024;
// The recording keeps at most one minute of mix. Mixing goes on past that so voices still end on
// time.
constexpr size_t kMaxRecordedFrames = size_t(kOutRate) * 60;
// Cap on both the play log and the notification list.
constexpr size_t kMaxLog = 100000;

// Stays undecided until ensure_output, unless VOK_HEADLESS chose the recorder at start.
enum class Output { undecided, device, recorder };

// A notification kept until Guard releases the lock, then posted.
struct Post {
    HWND window;
    uint32_t code;
    uint32_t device;
};

struct State {
    std::mutex mu;
    std::vector<Voice*> active;
    std::vector<Losable*> losables;
    std::atomic<Output> out{Output::undecided};
    // Recorder: frame n of the mix is at clock epoch_us + n / 44100 s.
    uint64_t epoch_us = 0;
    // Frames the recorder has mixed since epoch_us; catch_up moves it up to the clock.
    uint64_t mixed = 0;
    uint64_t rec_first = 0;  // mix frame of recorded sample 0
    std::vector<int16_t> rec;
    std::vector<VokSoundPlay> log;
    std::vector<VokSoundCdNotify> notifies;
    std::vector<Post> posts;
    // Starts at 1 so that 0 in a log entry means a voice without data.
    uint32_t next_pcm_id = 1;
    bool poller = false;
};

// True when the variable is set, non-empty and not "0".
bool env_on(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

State& st()
{
    // Never destroyed: the audio thread may still mix while the process exits.
    static State* s = [] {
        auto* n = new State;
        if (env_on("VOK_HEADLESS")) {
            n->out = Output::recorder;
            n->epoch_us = clock_now_us();
        }
        return n;
    }();
    return *s;
}

uint64_t frame_us(const State& s, uint64_t frame)
{
    return s.epoch_us + frame * 1000000 / kOutRate;
}

// 8-bit data is unsigned around 128 and scaled, so 0x80 gives 0 and 0xFF gives 32512. 16-bit data
// is read as signed little-endian. Mono reads its one channel for both sides.
inline int sample_at(const Pcm& p, uint32_t frame, int channel)
{
    const uint8_t* b = p.bytes.data() + size_t(frame) * p.fmt.block;
    if (p.fmt.channels == 2) b += p.fmt.bits / 8 * channel;
    if (p.fmt.bits == 8) return (int(b[0]) - 128) * 256;
    return int16_t(uint16_t(b[0] | (b[1] << 8)));
}

// v.log holds an index into s.log or -1. When the log is full no entry exists, and later updates
// are skipped.
void log_end(State& s, Voice& v, uint64_t at_us)
{
    if (v.log >= 0) {
        VokSoundPlay& e = s.log[size_t(v.log)];
        e.playing = 0;
        e.end_us = at_us;
    }
    v.log = -1;
}

void log_start(State& s, Voice& v, uint64_t at_us)
{
    v.log = -1;
    if (s.log.size() >= kMaxLog) return;
    VokSoundPlay e{};
    e.buffer = v.serial;
    e.data = v.pcm ? v.pcm->id : 0;
    e.cd_track = v.cd_track;
    e.looping = v.looping;
    e.playing = 1;
    e.start_us = at_us;
    v.log = long(s.log.size());
    s.log.push_back(e);
}

// Mixes one voice into acc (interleaved stereo); answers false when it stopped by reaching its end.
bool mix_voice(State& s, Voice& v, float* acc, size_t frames, uint64_t first_us)
{
    size_t i = 0;
    while (i < frames) {
        const Pcm* p = v.pcm.get();
        uint32_t n = p ? p->frames() : 0;
        // A non-looping voice stops at end, capped to its data; a looping one uses the whole
        // buffer.
        uint32_t end = v.looping ? n : std::min(v.end, n);
        uint32_t idx = uint32_t(v.pos >> 32);
        if (idx >= end) {
            if (v.looping && n > 0) {
                // The wrap keeps the fraction, so the loop seam stays smooth.
                v.pos %= uint64_t(n) << 32;
                idx = uint32_t(v.pos >> 32);
            } else {
                // Clock time of output frame i, handed to the hooks.
                uint64_t at = first_us + i * 1000000 / kOutRate;
                if (v.on_end(at)) continue;  // same output frame, new position or data
                // The flag is cleared and the log entry closed before on_finished, so the hook
                // already sees a stopped voice.
                v.playing = false;
                log_end(s, v, at);
                v.on_finished(at);
                return false;
            }
        }
        // Neighbour for interpolation: at the end the last sample repeats, or, when looping,
        // sample 0 follows.
        uint32_t next = idx + 1;
        if (next >= end) next = v.looping ? 0 : idx;
        // The low 32 bits are the fraction, so 0x80000000 blends the two samples halfway.
        float frac = float(uint32_t(v.pos)) * (1.0f / 4294967296.0f);
        for (int c = 0; c < 2; ++c) {
            int ch = p->fmt.channels == 2 ? c : 0;
            float a = float(sample_at(*p, idx, ch));
            float b = float(sample_at(*p, next, ch));
            acc[i * 2 + c] += (a + (b - a) * frac) * (c == 0 ? v.gain_l : v.gain_r);
        }
        if (v.log >= 0) ++s.log[size_t(v.log)].frames;
        // The step is rate / kOutRate in 32.32: a voice at kOutRate moves one sample per frame,
        // one at half that moves 2^31.
        v.pos += (uint64_t(v.rate) << 32) / kOutRate;
        ++i;
    }
    return true;
}

// Mixes `frames` frames of every active voice into out; first_us is the clock time of frame 0.
void render(State& s, int16_t* out, size_t frames, uint64_t first_us)
{
    // Silence fast path: 4 bytes per stereo 16-bit frame.
    if (s.active.empty()) {
        std::memset(out, 0, frames * 4);
        return;
    }
    float acc[kChunk * 2];
    for (size_t done = 0; done < frames;) {
        size_t n = std::min(kChunk, frames - done);
        std::fill(acc, acc + n * 2, 0.0f);
        uint64_t t0 = first_us + done * 1000000 / kOutRate;
        // Finished voices are removed after the pass so active is not changed while being walked.
        std::vector<Voice*> finished;
        for (Voice* v : s.active)
            if (!mix_voice(s, *v, acc, n, t0)) finished.push_back(v);
        for (Voice* v : finished) s.active.erase(std::find(s.active.begin(), s.active.end(), v));
        for (size_t i = 0; i < n * 2; ++i)
            out[done * 2 + i] = int16_t(std::lrint(std::clamp(acc[i], -32768.0f, 32767.0f)));
        done += n;
    }
}

// Recorder: mix up to the clock.
void catch_up(State& s)
{
    if (s.out.load() != Output::recorder) return;
    uint64_t now = clock_now_us();
    if (now < s.epoch_us) return;
    // Half a second after epoch_us the target is kOutRate / 2 frames.
    uint64_t target = (now - s.epoch_us) * kOutRate / 1000000;
    int16_t buf[kChunk * 2];
    while (s.mixed < target) {
        size_t n = size_t(std::min<uint64_t>(kChunk, target - s.mixed));
        // Frames the recording can still take before its cap.
        size_t rec_room = s.rec.size() / 2 < kMaxRecordedFrames ? kMaxRecordedFrames - s.rec.size() / 2 : 0;
        if (s.active.empty()) {
            // Silence: only the recording needs it; jump the rest.
            if (rec_room == 0) {
                // No voices and a full recording: the mix position jumps to the clock.
                s.mixed = target;
                break;
            }
            n = size_t(std::min<uint64_t>(rec_room, target - s.mixed));
            s.rec.resize(s.rec.size() + n * 2, 0);
            s.mixed += n;
            continue;
        }
        render(s, buf, n, frame_us(s, s.mixed));
        // Every frame is mixed, but only those that fit are recorded.
        size_t keep = std::min(n, rec_room);
        s.rec.insert(s.rec.end(), buf, buf + keep * 2);
        s.mixed += n;
    }
}

void poll_loop()
{
    // Without a device nothing else moves playback when the program merely waits: keep the recorder
    // following the clock so that sounds end and CD notifications arrive.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The Guard's constructor catches up and its destructor posts; the empty scope exists for
        // exactly that.
        Guard g;
    }
}

// Audio device callback. Frame 0 of the block is stamped with the clock at call time.
void device_render(int16_t* out, size_t frames)
{
    State& s = st();
    {
        std::lock_guard<std::mutex> lk(s.mu);
        // A plain lock is used here: catch_up would do nothing with a device anyway.
        render(s, out, frames, clock_now_us());
    }
    // Posts queued by the mix go out from here too.
    Guard g;
}

}  // namespace

// Fills the buffer with silence, 0x80 for 8-bit and 0 otherwise, and takes a fresh id under the
// lock.
std::shared_ptr<Pcm> make_pcm(const PcmFormat& fmt, size_t bytes)
{
    auto p = std::make_shared<Pcm>();
    p->fmt = fmt;
    p->bytes.assign(bytes, fmt.bits == 8 ? 0x80 : 0);
    State& s = st();
    std::lock_guard<std::mutex> lk(s.mu);
    p->id = s.next_pcm_id++;
    return p;
}

// Hundredths of a decibel to amplitude: -600 gives 10^-0.3, about 0.50. -10000 or lower mutes, and
// 0 or more gives 1.
float db_gain(long hundredths)
{
    if (hundredths <= -10000) return 0.0f;
    if (hundredths >= 0) return 1.0f;
    return float(std::pow(10.0, double(hundredths) / 2000.0));
}

// Every lock taken through Guard first brings the recorder up to the clock.
Guard::Guard() : lk_(st().mu) { catch_up(st()); }

// Posts are taken out under the lock, and PostMessageA runs only after it is released.
Guard::~Guard()
{
    State& s = st();
    std::vector<Post> posts;
    posts.swap(s.posts);
    lk_.unlock();
    for (const Post& p : posts) PostMessageA(p.window, MM_MCINOTIFY, p.code, LPARAM(p.device));
}

// Decides once. The device is opened outside mu; on failure the recorder starts at the current
// clock with nothing mixed.
void ensure_output()
{
    State& s = st();
    if (s.out.load() != Output::undecided) return;
    static std::once_flag once;
    std::call_once(once, [&s] {
        bool ok = open_audio_device(device_render);
        std::lock_guard<std::mutex> lk(s.mu);
        if (!ok) {
            s.epoch_us = clock_now_us();
            s.mixed = 0;
        }
        s.out = ok ? Output::device : Output::recorder;
    });
}

uint64_t now_us() { return clock_now_us(); }

// Touches shared state without locking, so the caller holds mu. Starting a playing voice does
// nothing. The first start in recorder mode launches the poll thread.
void voice_start(Voice& v)
{
    State& s = st();
    if (v.playing) return;
    v.playing = true;
    log_start(s, v, clock_now_us());
    if (std::find(s.active.begin(), s.active.end(), &v) == s.active.end()) s.active.push_back(&v);
    if (s.out.load() == Output::recorder && !s.poller) {
        s.poller = true;
        std::thread(poll_loop).detach();
    }
}

// Stopping a voice that is not playing only removes it from the list.
void voice_stop(Voice& v)
{
    State& s = st();
    auto it = std::find(s.active.begin(), s.active.end(), &v);
    if (it != s.active.end()) s.active.erase(it);
    if (v.playing) log_end(s, v, clock_now_us());
    v.playing = false;
}

void voice_relog(Voice& v)
{
    if (v.log >= 0) st().log[size_t(v.log)].looping = v.looping;
}

// Splits the voice's log into a new entry at at_us, as for a new track or a repeat.
void voice_next_play(Voice& v, uint64_t at_us)
{
    State& s = st();
    log_end(s, v, at_us);
    log_start(s, v, at_us);
}

// Kept for inspection up to the cap; posted only when there is a window, and only after the lock
// is released.
void queue_cd_notify(HWND window, uint32_t code, uint32_t device, uint64_t at_us)
{
    State& s = st();
    if (s.notifies.size() < kMaxLog) s.notifies.push_back({window, code, device, at_us});
    if (window) s.posts.push_back({window, code, device});
}

// Hands over the recording. rec_first then marks the mix frame of the next recorded sample.
bool recorder_take(std::vector<int16_t>& samples)
{
    Guard g;
    State& s = st();
    if (s.out.load() != Output::recorder) return false;
    samples.clear();
    samples.swap(s.rec);
    s.rec_first = s.mixed;
    return true;
}

// No locking here; the caller is expected to hold mu.
void register_losable(Losable* l) { st().losables.push_back(l); }

void unregister_losable(Losable* l)
{
    auto& v = st().losables;
    auto it = std::find(v.begin(), v.end(), l);
    if (it != v.end()) v.erase(it);
}

}  // namespace plat::sound

using namespace plat::sound;

extern "C" {

PLATFORM_API BOOL VokSoundIsRecording(void)
{
    // Forces the output choice, so the answer is final.
    ensure_output();
    return st().out.load() == Output::recorder;
}

// Brings the recorder up to the clock and sends queued notifications.
PLATFORM_API void VokSoundSync(void) { Guard g; }

PLATFORM_API void VokSoundAdvanceUs(uint64_t us)
{
    // The clock moves first, so the Guard then mixes up to the new time.
    plat::clock_advance_us(us);
    Guard g;
}

PLATFORM_API void VokSoundRecorderReset(void)
{
    Guard g;
    State& s = st();
    s.log.clear();
    s.notifies.clear();
    s.rec.clear();
    s.rec_first = s.mixed;
    uint64_t now = plat::clock_now_us();
    // Voices still playing get fresh log entries so they show up in the new log.
    for (Voice* v : s.active) log_start(s, *v, now);
}

PLATFORM_API size_t VokSoundGetPlays(VokSoundPlay* out, size_t max)
{
    Guard g;
    State& s = st();
    // Copies up to max entries and returns the full count, so a null out just asks for the size.
    if (out) std::copy_n(s.log.begin(), std::min(max, s.log.size()), out);
    return s.log.size();
}

PLATFORM_API size_t VokSoundGetCdNotifies(VokSoundCdNotify* out, size_t max)
{
    Guard g;
    State& s = st();
    if (out) std::copy_n(s.notifies.begin(), std::min(max, s.notifies.size()), out);
    return s.notifies.size();
}

PLATFORM_API uint64_t VokSoundRecordStartUs(void)
{
    Guard g;
    return frame_us(st(), st().rec_first);
}

PLATFORM_API size_t VokSoundRecordedFrames(void)
{
    Guard g;
    return st().rec.size() / 2;
}

// first_frame counts from the recording start given by VokSoundRecordStartUs; returns the number
// of frames copied.
PLATFORM_API size_t VokSoundReadMix(size_t first_frame, int16_t* out, size_t frames)
{
    Guard g;
    State& s = st();
    size_t have = s.rec.size() / 2;
    if (!out || first_frame >= have) return 0;
    size_t n = std::min(frames, have - first_frame);
    std::memcpy(out, s.rec.data() + first_frame * 2, n * 4);
    return n;
}

PLATFORM_API void VokSoundLoseBuffers(void)
{
    Guard g;
    for (Losable* l : st().losables) l->lose();
}

}  // extern "C"
