// MCI CD audio and the CD line volume. The "drive" is a folder of track files (track01.wav,
// track02.wav, ...): VOK_CDAUDIO_DIR, or "cdaudio" beside the program. Without tracks there is no
// drive, and opening the device fails as it does on a machine without one.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clock.h"
#include "paths.h"
#include "sound/mixer.h"
#include "sound/wav.h"
#include "win32/mmsystem.h"

namespace plat::sound {
namespace {

// Track starts, lengths and positions are all counted in these frames. At 44100 Hz one CD frame is
// 588 sample frames.
constexpr uint32_t kFramesPerSecond = 75;  // CD frames
// Highest track number scanned, which also fits the two-digit track file names.
constexpr int kMaxTracks = 99;

// One track file as found when the disc is read: its header information and its place on the disc,
// derived from its sample count and rate.
struct Track {
    std::string path;
    WavInfo info;
    uint32_t start = 0;   // CD frames from the start of the disc
    uint32_t length = 0;  // CD frames
    // play fills this only when the loaded frame count matches info.frames. Closing the last
    // instance drops it together with the track list.
    std::shared_ptr<Pcm> pcm;  // loaded when first played
};

// Per device id. Each id keeps its own time format, used for every position it reads or reports,
// while disc, position and playback are shared by all ids.
struct Instance {
    DWORD time_format = MCI_FORMAT_MSF;
    bool shareable = false;
};

// At most one play notification waits at a time. pending says whether window and device are still
// owed one.
struct Notify {
    HWND window = nullptr;
    MCIDEVICEID device = 0;
    bool pending = false;
};

class CdVoice;

// The one drive of the process; everything below is guarded by the mixer lock.
struct Drive {
    // In disc order and without gaps: each start is the previous start plus its length.
    std::vector<Track> tracks;
    // End of the disc, the sum of all lengths; zero while no instance is open.
    uint32_t total = 0;
    // play compares it before and after its unlocked file reads to notice that the disc was
    // dropped in between.
    uint64_t generation = 0;  // bumped whenever the disc is dropped
    // The first open reads the disc, and the last close forgets it.
    std::map<MCIDEVICEID, Instance> open;
    MCIDEVICEID next_id = 1;
    // Also where a play without MCI_FROM begins.
    uint32_t position = 0;    // when not playing
    Notify notify;
    // Low word is left, high word right, and 0xFFFF is full gain; it starts at full on both sides.
    DWORD aux_volume = 0xFFFFFFFFu;
    // The single voice that plays the disc. It sits in the mixer's active list only while playing.
    CdVoice* voice = nullptr;
};

Drive& drive();

// VOK_CDAUDIO_DIR when set and non-empty. Otherwise "cdaudio" beside the executable found through
// /proc/self/exe, or a relative "cdaudio" when that link cannot be read.
std::string cd_folder()
{
    const char* env = std::getenv("VOK_CDAUDIO_DIR");
    if (env && *env) return env;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "cdaudio";
    exe[n] = 0;
    std::string dir(exe);
    // Keeps everything up to and including the last slash, so "/opt/game/run" becomes
    // "/opt/game/".
    dir.resize(dir.rfind('/') + 1);
    return dir + "cdaudio";
}

// Builds a two-digit name, so n = 3 gives "/track03.wav". The path resolve_path reports is used
// when it succeeds, else the name as built.
std::string track_path(const std::string& folder, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, "/track%02d.wav", n);
    std::string wanted = folder + name, found;
    return resolve_path(wanted.c_str(), found) ? found : wanted;
}

// Reads the track list: track01, track02, ... up to the first that is missing or unreadable.
std::vector<Track> scan_disc()
{
    std::vector<Track> tracks;
    std::string folder = cd_folder();
    uint32_t start = 0;
    for (int n = 1; n <= kMaxTracks; ++n) {
        Track t;
        t.path = track_path(folder, n);
        // No sample buffer is requested while scanning; play reads the samples later. A gap ends
        // the disc: with track03 missing, track04 and later are never seen.
        if (!read_wav(t.path, t.info, nullptr)) break;
        t.start = start;
        // Rounds up so a partial last CD frame still counts. For example, 44101 samples at 44100
        // Hz give (3307575 + 44099) / 44100 = 76 frames, not 75.
        t.length = uint32_t((uint64_t(t.info.frames) * kFramesPerSecond + t.info.fmt.rate - 1) / t.info.fmt.rate);
        start += t.length;
        tracks.push_back(std::move(t));
    }
    return tracks;
}

// Checks only that track01 reads, without building a track list or touching Drive, so it needs no
// lock.
bool has_tracks()
{
    WavInfo info;
    return read_wav(track_path(cd_folder(), 1), info, nullptr);
}

// Index of the track that holds disc frame `at` (the last track for the end of the disc).
size_t track_at(const Drive& d, uint32_t at)
{
    // Linear walk. With lengths 100 and 200 (starts 0 and 100), at = 99 gives 0, at = 150 gives 1,
    // and at = 300, the end of the disc, also gives 1.
    size_t i = 0;
    while (i + 1 < d.tracks.size() && at >= d.tracks[i].start + d.tracks[i].length) ++i;
    return i;
}

// The sample frame of the track where a play up to disc frame `to` stops.
uint32_t segment_end(const Track& t, uint32_t to)
{
    // A play reaching this track's end or beyond plays the track whole.
    if (to >= t.start + t.length) return t.info.frames;
    // Otherwise converts the CD frames into the track to sample frames, rounding down and capping
    // at the track size. At 44100 Hz, to = start + 75 stops at sample frame 44100. Callers keep to
    // at or after t.start.
    return uint32_t(std::min<uint64_t>(t.info.frames, uint64_t(to - t.start) * t.info.fmt.rate / kFramesPerSecond));
}

// Maps each 16-bit half to 0..1, so 0xFFFF is 1.0 and 0x8000 is about 0.5.
void update_gains(Voice& v, DWORD volume)
{
    v.gain_l = float(LOWORD(volume)) / 65535.0f;
    v.gain_r = float(HIWORD(volume)) / 65535.0f;
}

// Clearing pending before queuing makes each armed notification go out once. Later calls with any
// code do nothing until a new play arms it again.
void finish_notify(Drive& d, uint32_t code, uint64_t at_us)
{
    if (!d.notify.pending) return;
    d.notify.pending = false;
    queue_cd_notify(d.notify.window, code, d.notify.device, at_us);
}

class CdVoice final : public Voice {
public:
    // Index of the track now feeding pcm; cd_track is this plus one.
    size_t track = 0;
    // The play's range in disc frames, from inclusive, to exclusive.
    uint32_t from = 0, to = 0;
    bool repeat = false;  // the range starts over at its end

    uint32_t disc_position() const
    {
        const Track& t = drive().tracks[track];
        // pos is 32.32 fixed point. Whole sample frames become CD frames rounded down, capped at
        // the track length so the end of one track never reads past it.
        uint64_t f = (pos >> 32) * kFramesPerSecond / t.info.fmt.rate;
        return t.start + uint32_t(std::min<uint64_t>(f, t.length));
    }

    // Goes on with the next track while the play reaches beyond this one; a repeating play starts
    // over from its beginning in the same output frame, so that the range joins itself.
    bool on_end(uint64_t at_us) override
    {
        Drive& d = drive();
        const Track& t = d.tracks[track];
        // Moves on only when the range ends beyond this track and the next track's samples are
        // loaded. Otherwise the play ends here or repeats.
        if (to > t.start + t.length && track + 1 < d.tracks.size() && d.tracks[track + 1].pcm) {
            ++track;
            // The next track is entered at its sample 0, since the range covers it from its start.
            enter_track(0);
        } else {
            const Track& first = d.tracks[track_at(d, from)];
            // first is the track that holds from; repeating needs its samples in memory.
            if (!repeat || !first.pcm) return false;
            track = track_at(d, from);
            // Same conversion as start_play: from 75 frames into a 44100 Hz track restarts at
            // sample frame 44100.
            enter_track(uint32_t(uint64_t(from - first.start) * first.info.fmt.rate / kFramesPerSecond));
            if ((pos >> 32) >= end) return false;  // nothing to play: it would start over for ever
        }
        // Closes the log entry of the finished track or round and opens a new one at the same
        // output time.
        voice_next_play(*this, at_us);
        return true;
    }

    // Called once when the mixer ends the voice. Setting position to `to` makes a later play
    // without MCI_FROM start at the end of this range.
    void on_finished(uint64_t at_us) override
    {
        Drive& d = drive();
        d.position = to;
        finish_notify(d, MCI_NOTIFY_SUCCESSFUL, at_us);
    }

    // Points the voice at track `track`, starting at sample from_frame. `to` must be set before
    // this call because end is derived from it.
    void enter_track(uint32_t from_frame)
    {
        const Track& t = drive().tracks[track];
        pcm = t.pcm;
        rate = t.info.fmt.rate;
        cd_track = int32_t(track + 1);
        pos = uint64_t(from_frame) << 32;
        end = segment_end(t, to);
    }
};

// Created on first use and never freed, so the CdVoice pointer the mixer keeps never dangles.
Drive& drive()
{
    static Drive* d = [] {
        auto* n = new Drive;
        n->voice = new CdVoice;
        return n;
    }();
    return *d;
}

// The mixer clears this flag itself when the voice reaches its end.
bool playing(const Drive& d) { return d.voice->playing; }

// While playing, the answer follows the voice's sample position; otherwise it is the stored stop
// point.
uint32_t current_position(const Drive& d) { return playing(d) ? d.voice->disc_position() : d.position; }

// Stops playback where it is.
void halt(Drive& d)
{
    if (!playing(d)) return;
    // Read before voice_stop so the stop point is kept and a later play without MCI_FROM resumes
    // there.
    d.position = d.voice->disc_position();
    voice_stop(*d.voice);
}

// Disc frames to the instance's time format and back.
DWORD msf(uint32_t f) { return MCI_MAKE_MSF(f / (60 * kFramesPerSecond), f / kFramesPerSecond % 60, f % kFramesPerSecond); }

// Milliseconds are truncated, so 100 frames become 1333. TMSF gives the track and the time within
// it: with starts 0 and 100, at = 150 is track 2 at 0:00:50. MSF is absolute: 4575 frames are
// 1:01:00.
DWORD format_position(const Drive& d, DWORD fmt, uint32_t at)
{
    switch (fmt) {
    case MCI_FORMAT_MILLISECONDS:
        return DWORD(uint64_t(at) * 1000 / kFramesPerSecond);
    case MCI_FORMAT_TMSF: {
        size_t i = track_at(d, at);
        uint32_t rel = at - d.tracks[i].start;
        return MCI_MAKE_TMSF(i + 1, rel / (60 * kFramesPerSecond), rel / kFramesPerSecond % 60, rel % kFramesPerSecond);
    }
    default:
        return msf(at);
    }
}

// A whole-disc or whole-track length in milliseconds or MSF.
DWORD format_length(DWORD fmt, uint32_t frames)
{
    // Lengths have no track part: TMSF answers them as MSF.
    return fmt == MCI_FORMAT_MILLISECONDS ? DWORD(uint64_t(frames) * 1000 / kFramesPerSecond) : msf(frames);
}

// Inverse of format_position, with checks. Seconds must be below 60 and frames below 75, a TMSF
// track must exist, and the result may be at most total. Milliseconds round down, so 1000 gives 75
// and 13 gives 0.
bool parse_position(const Drive& d, DWORD fmt, DWORD value, uint32_t& at)
{
    uint64_t f;
    switch (fmt) {
    case MCI_FORMAT_MILLISECONDS:
        f = uint64_t(value) * kFramesPerSecond / 1000;
        break;
    case MCI_FORMAT_TMSF: {
        unsigned t = MCI_TMSF_TRACK(value);
        if (t < 1 || t > d.tracks.size()) return false;
        if (MCI_TMSF_SECOND(value) >= 60 || MCI_TMSF_FRAME(value) >= kFramesPerSecond) return false;
        // TMSF time counts from the start of the named track, so track 2 at 0:01:00 with start 100
        // is frame 175.
        f = d.tracks[t - 1].start +
            (uint64_t(MCI_TMSF_MINUTE(value)) * 60 + MCI_TMSF_SECOND(value)) * kFramesPerSecond + MCI_TMSF_FRAME(value);
        break;
    }
    default:
        if (MCI_MSF_SECOND(value) >= 60 || MCI_MSF_FRAME(value) >= kFramesPerSecond) return false;
        f = (uint64_t(MCI_MSF_MINUTE(value)) * 60 + MCI_MSF_SECOND(value)) * kFramesPerSecond + MCI_MSF_FRAME(value);
        break;
    }
    // total itself passes, so seeking or playing exactly to the end of the disc is allowed.
    if (f > d.total) return false;
    at = uint32_t(f);
    return true;
}

// Every MCI parameter record begins with dwCallback, so any record can be read as
// MCI_GENERIC_PARMS for the window. A null record gives no window.
HWND callback_window(DWORD_PTR param)
{
    return param ? reinterpret_cast<HWND>(reinterpret_cast<const MCI_GENERIC_PARMS*>(param)->dwCallback) : nullptr;
}

// Only opening by the type name "cdaudio", in any letter case, is accepted; opening by type id is
// refused.
MCIERROR open_device(DWORD_PTR flags, MCI_OPEN_PARMSA* p)
{
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_OPEN_TYPE) || (flags & MCI_OPEN_TYPE_ID) || !p->lpstrDeviceType ||
        strcasecmp(p->lpstrDeviceType, "cdaudio") != 0)
        return MCIERR_INVALID_DEVICE_NAME;
    Drive& d = drive();
    bool shareable = (flags & MCI_OPEN_SHAREABLE) != 0;
    // Each first open reads the folder again, so files changed while all instances were closed are
    // picked up.
    if (d.open.empty()) {
        std::vector<Track> tracks = scan_disc();
        // An empty folder answers as if no drive were present.
        if (tracks.empty()) return MCIERR_INVALID_DEVICE_NAME;  // no drive
        d.tracks = std::move(tracks);
        d.total = d.tracks.back().start + d.tracks.back().length;
        d.position = 0;
    } else {
        // Sharing needs every open instance and the new one to be shareable; otherwise the open is
        // refused.
        for (const auto& [id, inst] : d.open)
            if (!inst.shareable || !shareable) return MCIERR_MUST_USE_SHAREABLE;
    }
    MCIDEVICEID id = d.next_id++;
    // Ids count up and wrap back to 1 before reaching 0xFFFF, so 0 is never handed out.
    if (d.next_id == 0xFFFF) d.next_id = 1;
    d.open[id] = Instance{MCI_FORMAT_MSF, shareable};
    p->wDeviceID = id;
    return 0;
}

// Runs under the mixer lock taken by mciSendCommandA. Only a notification armed by the closing id
// is aborted; another instance's stays pending.
void close_device(Drive& d, MCIDEVICEID id)
{
    if (d.notify.pending && d.notify.device == id) finish_notify(d, MCI_NOTIFY_ABORTED, now_us());
    d.open.erase(id);
    if (!d.open.empty()) return;
    // Nobody can reach the drive any more: stop it and forget the disc.
    halt(d);
    // Clearing the tracks also drops loaded samples. The generation bump makes a play that is
    // loading files meanwhile give up.
    d.tracks.clear();
    d.total = 0;
    d.position = 0;
    ++d.generation;
}

// Answers one item, with positions and lengths in this instance's time format.
MCIERROR status(const Drive& d, const Instance& inst, DWORD_PTR flags, MCI_STATUS_PARMS* p)
{
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
    // Track numbers count from 1; 0 or a number beyond the count gives MCIERR_OUTOFRANGE.
    auto track_arg = [&](size_t& i) {
        if (p->dwTrack < 1 || p->dwTrack > d.tracks.size()) return false;
        i = p->dwTrack - 1;
        return true;
    };
    size_t i = 0;
    switch (p->dwItem) {
    case MCI_STATUS_NUMBER_OF_TRACKS:
        p->dwReturn = d.tracks.size();
        return 0;
    case MCI_STATUS_LENGTH:
        if (flags & MCI_TRACK) {
            if (!track_arg(i)) return MCIERR_OUTOFRANGE;
            p->dwReturn = format_length(inst.time_format, d.tracks[i].length);
        } else {
            p->dwReturn = format_length(inst.time_format, d.total);
        }
        return 0;
    case MCI_STATUS_POSITION:
        if (flags & MCI_TRACK) {
            if (!track_arg(i)) return MCIERR_OUTOFRANGE;
            p->dwReturn = format_position(d, inst.time_format, d.tracks[i].start);
        } else if (flags & MCI_STATUS_START) {
            // The start of the disc is frame 0, reported in TMSF as track 1 at 0:00:00.
            p->dwReturn = format_position(d, inst.time_format, 0);
        } else {
            p->dwReturn = format_position(d, inst.time_format, current_position(d));
        }
        return 0;
    case MCI_STATUS_MODE:
        // There is no paused mode, since pause is refused.
        p->dwReturn = playing(d) ? MCI_MODE_PLAY : MCI_MODE_STOP;
        return 0;
    // An instance can only be open with at least one track, so both answers are TRUE.
    case MCI_STATUS_MEDIA_PRESENT:
    case MCI_STATUS_READY:
        p->dwReturn = TRUE;
        return 0;
    case MCI_STATUS_TIME_FORMAT:
        p->dwReturn = inst.time_format;
        return 0;
    case MCI_STATUS_CURRENT_TRACK:
        // Counts from 1, and at the very end of the disc it names the last track.
        p->dwReturn = track_at(d, current_position(d)) + 1;
        return 0;
    default:
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
}

// Plan made under the lock and carried out of it: the range, the generation seen, and the files to
// read.
struct PlayRange {
    uint32_t from = 0, to = 0;
    uint64_t generation = 0;
    // Index and path pairs; the paths are copied so loading needs no access to Drive.
    std::vector<std::pair<size_t, std::string>> to_load;  // tracks whose samples are not in memory yet
};

// Without MCI_FROM the play starts at the current position; without MCI_TO it runs to the end of
// the disc. from may equal to but not pass it.
MCIERROR plan_play(const Drive& d, const Instance& inst, DWORD_PTR flags, const MCI_PLAY_PARMS* p, PlayRange& r)
{
    if ((flags & (MCI_FROM | MCI_TO)) && !p) return MCIERR_NULL_PARAMETER_BLOCK;
    r.from = current_position(d);
    r.to = d.total;
    if ((flags & MCI_FROM) && !parse_position(d, inst.time_format, p->dwFrom, r.from)) return MCIERR_OUTOFRANGE;
    if ((flags & MCI_TO) && !parse_position(d, inst.time_format, p->dwTo, r.to)) return MCIERR_OUTOFRANGE;
    if (r.from > r.to) return MCIERR_OUTOFRANGE;
    r.generation = d.generation;
    // Lists each unloaded track from the one holding from up to the last that starts before to.
    // With starts 0 and 100, the range 150..300 lists only index 1.
    if (r.from < r.to)
        for (size_t i = track_at(d, r.from); i < d.tracks.size() && d.tracks[i].start < r.to; ++i)
            if (!d.tracks[i].pcm) r.to_load.emplace_back(i, d.tracks[i].path);
    return 0;
}

// Runs under the lock after the loads. The old play is halted and its notification aborted before
// the new one is armed, so the two never mix.
MCIERROR start_play(Drive& d, MCIDEVICEID id, DWORD_PTR flags, DWORD_PTR param, const PlayRange& r)
{
    halt(d);
    if (d.notify.pending) finish_notify(d, MCI_NOTIFY_ABORTED, now_us());
    if (flags & MCI_NOTIFY) d.notify = Notify{callback_window(param), id, true};
    d.position = r.from;
    // An empty range has nothing to play and reports success at once.
    if (r.from == r.to) {
        finish_notify(d, MCI_NOTIFY_SUCCESSFUL, now_us());
        return 0;
    }
    CdVoice& v = *d.voice;
    v.track = track_at(d, r.from);
    const Track& t = d.tracks[v.track];
    // Only the first track is checked here; a later unloaded track ends the play at its boundary
    // through on_end.
    if (!t.pcm) {
        // The notification just armed is dropped unsent, and the error is returned instead.
        d.notify.pending = false;
        return MCIERR_HARDWARE;  // the track file went away or broke since the disc was read
    }
    v.from = r.from;
    v.to = r.to;
    // Repeating is done by on_end over the range. Mixer looping stays off because it would wrap
    // the whole track instead.
    v.repeat = (flags & MCI_DGV_PLAY_REPEAT) != 0;
    v.looping = false;
    update_gains(v, d.aux_volume);
    v.enter_track(uint32_t(uint64_t(r.from - t.start) * t.info.fmt.rate / kFramesPerSecond));
    voice_start(v);
    return 0;
}

// Plans under the lock, reads missing track files without it, and starts under the lock again.
// With MCI_WAIT it then polls until the voice stops.
MCIERROR play(MCIDEVICEID id, DWORD_PTR flags, DWORD_PTR param)
{
    auto* p = reinterpret_cast<const MCI_PLAY_PARMS*>(param);
    // A notification needs the record for its callback window.
    if ((flags & MCI_NOTIFY) && !p) return MCIERR_NULL_PARAMETER_BLOCK;
    // A wait for the end of a play that never ends would never return.
    if ((flags & MCI_WAIT) && (flags & MCI_DGV_PLAY_REPEAT)) return MCIERR_FLAGS_NOT_COMPATIBLE;
    PlayRange r;
    {
        Guard g;
        Drive& d = drive();
        auto it = d.open.find(id);
        if (it == d.open.end()) return MCIERR_INVALID_DEVICE_ID;
        if (MCIERROR e = plan_play(d, it->second, flags, p, r)) return e;
    }
    // Track files are read without holding the mixer, which the audio thread needs.
    std::vector<std::pair<size_t, std::shared_ptr<Pcm>>> loaded;
    for (const auto& [i, path] : r.to_load) {
        WavInfo info;
        std::shared_ptr<Pcm> pcm;
        if (read_wav(path, info, &pcm)) loaded.emplace_back(i, std::move(pcm));
    }
    ensure_output();
    {
        Guard g;
        Drive& d = drive();
        // Between the two locks the id may have been closed, or the disc dropped and read again;
        // either makes the plan stale.
        if (!d.open.count(id) || d.generation != r.generation) return MCIERR_INVALID_DEVICE_ID;
        for (auto& [i, pcm] : loaded)
            if (!d.tracks[i].pcm && pcm->frames() == d.tracks[i].info.frames) d.tracks[i].pcm = std::move(pcm);
        if (MCIERROR e = start_play(d, id, flags, param, r)) return e;
    }
    // Each Guard also advances the recorder to the clock, so in recorder mode this wait itself
    // carries the play to its end.
    if (flags & MCI_WAIT) {
        for (;;) {
            {
                Guard g;
                if (!playing(drive())) break;
            }
            clock_sleep_ms(10);
        }
    }
    return 0;
}

}  // namespace
}  // namespace plat::sound

using namespace plat::sound;

extern "C" {

PLATFORM_API MCIERROR WINAPI mciSendCommandA(MCIDEVICEID id, UINT msg, DWORD_PTR flags, DWORD_PTR param)
{
    // MCI_PLAY is handled before the lock is taken, because play takes and releases the lock
    // itself around its file reads.
    if (msg == MCI_PLAY) return play(id, flags, param);
    Guard g;
    Drive& d = drive();
    MCIERROR err = 0;
    if (msg == MCI_OPEN) {
        auto* p = reinterpret_cast<MCI_OPEN_PARMSA*>(param);
        err = open_device(flags, p);
        // p is non-null here, since open_device fails on a null record.
        if (err == 0 && (flags & MCI_NOTIFY))
            queue_cd_notify(callback_window(param), MCI_NOTIFY_SUCCESSFUL, p->wDeviceID, now_us());
        return err;
    }
    auto it = d.open.find(id);
    if (it == d.open.end()) return MCIERR_INVALID_DEVICE_ID;
    Instance& inst = it->second;
    // Notifications need the record to read the callback window.
    if ((flags & MCI_NOTIFY) && !param) return MCIERR_NULL_PARAMETER_BLOCK;
    switch (msg) {
    case MCI_CLOSE:
        close_device(d, id);
        break;
    case MCI_SET: {
        auto* p = reinterpret_cast<const MCI_SET_PARMS*>(param);
        if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
        if (!(flags & MCI_SET_TIME_FORMAT)) return MCIERR_MISSING_PARAMETER;
        if (p->dwTimeFormat != MCI_FORMAT_MILLISECONDS && p->dwTimeFormat != MCI_FORMAT_MSF &&
            p->dwTimeFormat != MCI_FORMAT_TMSF)
            return MCIERR_BAD_TIME_FORMAT;
        inst.time_format = p->dwTimeFormat;
        break;
    }
    case MCI_STATUS:
        err = status(d, inst, flags, reinterpret_cast<MCI_STATUS_PARMS*>(param));
        break;
    case MCI_SEEK: {
        auto* p = reinterpret_cast<const MCI_SEEK_PARMS*>(param);
        // Exactly one target is allowed: none is a missing parameter, and two or more are
        // incompatible.
        DWORD_PTR where = flags & (MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END);
        if (where == 0) return MCIERR_MISSING_PARAMETER;
        if (where != MCI_TO && where != MCI_SEEK_TO_START && where != MCI_SEEK_TO_END)
            return MCIERR_FLAGS_NOT_COMPATIBLE;
        uint32_t target = where == MCI_SEEK_TO_END ? d.total : 0;
        if (where == MCI_TO) {
            if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
            if (!parse_position(d, inst.time_format, p->dwTo, target)) return MCIERR_OUTOFRANGE;
        }
        halt(d);
        // A seek ends any play and aborts its pending notification, then sets where the next play
        // begins.
        finish_notify(d, MCI_NOTIFY_ABORTED, now_us());
        d.position = target;
        break;
    }
    case MCI_STOP:
        halt(d);
        finish_notify(d, MCI_NOTIFY_ABORTED, now_us());
        break;
    case MCI_PAUSE:
    case MCI_RESUME:
        // Pause and resume are refused.
        return MCIERR_UNSUPPORTED_FUNCTION;
    default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    if (err == 0 && (flags & MCI_NOTIFY)) {
        // A notification still waiting for the end of a play gives way to this one.
        finish_notify(d, MCI_NOTIFY_SUPERSEDED, now_us());
        queue_cd_notify(callback_window(param), MCI_NOTIFY_SUCCESSFUL, id, now_us());
    }
    return err;
}

// Copies the text truncated to size - 1 characters plus a terminator, so size 4 with "No error."
// gives "No ". Unknown codes write an empty string and return FALSE.
PLATFORM_API BOOL WINAPI mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size)
{
    const char* msg = nullptr;
    switch (error) {
    case 0: msg = "No error."; break;
    case MCIERR_INVALID_DEVICE_ID: msg = "The device id does not belong to an open MCI device."; break;
    case MCIERR_UNRECOGNIZED_COMMAND: msg = "The MCI command is not known."; break;
    case MCIERR_HARDWARE: msg = "The media device failed; check that it works."; break;
    case MCIERR_INVALID_DEVICE_NAME: msg = "No such MCI device is installed, or it is not open."; break;
    case MCIERR_OUT_OF_MEMORY: msg = "Not enough memory for the MCI command."; break;
    case MCIERR_DEVICE_OPEN: msg = "The device name is already in use by this program."; break;
    case MCIERR_MISSING_PARAMETER: msg = "The MCI command needs a parameter that was not given."; break;
    case MCIERR_UNSUPPORTED_FUNCTION: msg = "The MCI device cannot carry out this command."; break;
    case MCIERR_DEVICE_NOT_READY: msg = "The MCI device is not ready."; break;
    case MCIERR_OUTOFRANGE: msg = "A parameter of the MCI command is out of range."; break;
    case MCIERR_FLAGS_NOT_COMPATIBLE: msg = "The MCI command was given flags that exclude each other."; break;
    case MCIERR_MUST_USE_SHAREABLE: msg = "The device is in use; open it as shareable."; break;
    case MCIERR_BAD_TIME_FORMAT: msg = "The MCI device does not know this time format."; break;
    case MCIERR_NULL_PARAMETER_BLOCK: msg = "The MCI command was given no parameter record."; break;
    default: break;
    }
    if (text && size > 0) {
        const char* s = msg ? msg : "";
        size_t n = std::min<size_t>(std::strlen(s), size - 1);
        std::memcpy(text, s, n);
        text[n] = 0;
    }
    return msg ? TRUE : FALSE;
}

PLATFORM_API UINT WINAPI auxGetNumDevs(void)
{
    {
        Guard g;
        if (!drive().open.empty()) return 1;
    }
    // The lock is released before the file check. While an instance is open the device counts even
    // if the files are gone.
    return has_tracks() ? 1 : 0;
}

PLATFORM_API MMRESULT WINAPI auxGetDevCapsA(UINT_PTR device, LPAUXCAPSA caps, UINT size)
{
    if (device >= auxGetNumDevs()) return MMSYSERR_BADDEVICEID;
    if (!caps) return MMSYSERR_INVALPARAM;
    AUXCAPSA c{};
    c.wMid = 1;
    c.wPid = 1;
    c.vDriverVersion = 0x0100;
    std::snprintf(c.szPname, sizeof c.szPname, "CD Audio (track folder)");
    c.wTechnology = AUXCAPS_CDAUDIO;
    c.dwSupport = AUXCAPS_VOLUME | AUXCAPS_LRVOLUME;
    // Copies at most size bytes, so a smaller caps record receives only its leading fields.
    std::memcpy(caps, &c, std::min<size_t>(size, sizeof c));
    return MMSYSERR_NOERROR;
}

PLATFORM_API MMRESULT WINAPI auxGetVolume(UINT device, LPDWORD volume)
{
    if (device >= auxGetNumDevs()) return MMSYSERR_BADDEVICEID;
    if (!volume) return MMSYSERR_INVALPARAM;
    Guard g;
    *volume = drive().aux_volume;
    return MMSYSERR_NOERROR;
}

PLATFORM_API MMRESULT WINAPI auxSetVolume(UINT device, DWORD volume)
{
    if (device >= auxGetNumDevs()) return MMSYSERR_BADDEVICEID;
    Guard g;
    Drive& d = drive();
    d.aux_volume = volume;
    // Takes effect at once on a playing disc and is also kept for the next play.
    update_gains(*d.voice, volume);
    return MMSYSERR_NOERROR;
}

}  // extern "C"
