// The .mzi player's thread: each round waits for the gates, decodes the next frame, draws it into the
// window's bitmap and starts or stops the sound tracks on that frame; see mziplayer.h for the hand-over.
#include "mziplayer.h"

#include <algorithm>
#include <cstring>

#include "library.h"
#include "mzipixels.h"

namespace media {

namespace {

// Stores a 16-bit value at any byte address, aligned or not, in the machine's own byte order;
// memcpy avoids a misaligned store into the pixel buffers.
void put16(uint8_t *p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// The reading twin of put16: the two bytes at any address, in the machine's byte order.
uint16_t read16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

}  // namespace

// The frame time is 1000 / fps, with fps 0 taken as 1. At 25 fps it is 40 ms; after a 12 ms round
// 28 ms are left, and after a 55 ms round the -15 becomes the floor of 10. The unsigned now -
// round_start still gives the elapsed time when timeGetTime wraps between the two readings.
uint32_t round_wait_ms(uint16_t fps, uint32_t round_start, uint32_t now)
{
    int64_t left = int64_t(1000 / std::max<uint16_t>(fps, 1)) - int64_t(uint32_t(now - round_start));
    return uint32_t(std::max<int64_t>(10, left));
}

// Rechecks under the monitor the same gates that Run's first wait wakes on. A round calls it after
// taking round_, because the host may have stopped, paused or closed in between.
bool MediaMziPlayer::GateOpen()
{
    PlatMonitorEnter(monitor_);
    bool open = !stop_ && run_ && draw_gate_;
    PlatMonitorLeave(monitor_);
    return open;
}

void MediaMziPlayer::Run()
{
    for (;;) {
        // Blocked, never spinning, while suspended or while the draw gate is closed.
        PlatMonitorEnter(monitor_);
        // Sleeps until Close asks to stop or both the run gate and the draw gate are open. The
        // predicate is rechecked on every wake, so a stray notify does not start a round.
        PlatMonitorWait(monitor_, INFINITE, [](void *self) -> BOOL {
            auto *p = static_cast<MediaMziPlayer *>(self);
            return p->stop_ || (p->run_ && p->draw_gate_);
        }, this);
        // Copied while still inside the monitor, so the decision to return rests on the same state
        // the wait saw.
        bool stop = stop_;
        PlatMonitorLeave(monitor_);
        if (stop)
            return;

        // Taken before round_ is locked, so time spent waiting for the host counts against the
        // frame time.
        const uint32_t start = timeGetTime();
        bool suspended = false;
        uint16_t rate = 1;
        {
            std::lock_guard<RoundLock> hold(round_);
            // On `continue` the guard frees round_ and the frame generation does not move, because
            // no round ran.
            if (!GateOpen())
                continue;  // stopped, suspended or closed meanwhile
            suspended = Round(start);
            // Read while round_ is still held, so the wait below uses the rate this round played
            // at, even if the host changes fps afterwards.
            rate = fps;
        }
        PlatMonitorEnter(monitor_);
        // Moves on every finished round, including one that suspended the thread, so a WaitFrame
        // caller always sees the round end.
        frame_generation_++;
        PlatMonitorNotifyAll(monitor_);
        if (!suspended) {
            // Waits out the rest of the frame time. A stop or a refresh request ends the wait
            // early.
            PlatMonitorWait(monitor_, round_wait_ms(rate, start, timeGetTime()), [](void *self) -> BOOL {
                auto *p = static_cast<MediaMziPlayer *>(self);
                return p->stop_ || p->refresh_;
            }, this);
            // Cleared after every wait, so a refresh asked for during the round ends the next wait
            // at once and is then spent.
            refresh_ = false;
        }
        // After a suspending round the wait is skipped, and the loop goes straight back to
        // blocking on the gates.
        PlatMonitorLeave(monitor_);
    }
}

bool MediaMziPlayer::Round(uint32_t start)
{
    const int32_t frames = frame_count;
    const int32_t last = frames - 1;
    auto clamp_frame = [last](int32_t n) { return std::clamp(n, 0, last); };

    // The frame notifications go out only on the first round that shows a frame. A redraw of the
    // same frame, such as a refresh while paused, draws it but sends nothing.
    const bool changed = current_frame != last_drawn_;
    last_drawn_ = current_frame;
    // Once every fps rounds, measured_rate is fps rounds divided by the time since the last mark.
    // At fps 25, 25 rounds over 1250 ms give 20.0.
    if (++rate_rounds_ >= fps) {
        uint32_t ms = start - rate_mark_;
        if (ms > 0)
            measured_rate = double(fps) * 1000.0 / ms;
        rate_mark_ = start;
        rate_rounds_ = 0;
    }

    // The frame index is clamped, so a current_frame left outside 0..last still reads a frame of
    // the movie.
    const mzi::Frame &f = movie_.frames[size_t(clamp_frame(current_frame))];
    frame_rect_ = RECT{f.left, f.top, f.left + f.width, f.top + f.height};
    // Only alpha frames go through frame_buffer_. The other formats are drawn from the stored
    // pixels.
    if (f.format == mzi::kAlpha555)
        Decode(f);
    if (changed)
        Send(MEDIAMSG_FRAMEDECODED, current_frame);
    Draw(f);
    if (changed)
        Send(MEDIAMSG_FRAMEDRAWN, current_frame);

    const bool ranged = loop || ping_pong;
    // Tracks change only while the movie moves. For each track the stop on the last frame comes
    // before its start, so a track whose start frame is the last one is started after that stop.
    if (direction != 0) {
        for (auto &track : tracks_) {
            if (current_frame == last)
                track->Stop();
            if (uint32_t(current_frame) == track->start_frame)
                track->Play();
            if (ranged && range_end != 0 && current_frame == range_end)
                track->Stop();
        }
    }
    if (changed) {
        if (current_frame == last)
            Send(MEDIAMSG_LASTFRAME, current_frame);
        if (current_frame == 0)
            Send(MEDIAMSG_FIRSTFRAME, 0);
        if (ranged && current_frame == range_start)
            Send(MEDIAMSG_RANGESTART, current_frame);
        if (ranged && current_frame == range_end)
            Send(MEDIAMSG_RANGEEND, current_frame);
    }

    // Direction 0 is a pause. The window stays shown, the host hears of it, and true tells Run to
    // skip the frame wait.
    if (direction == 0) {
        PostShow(true);
        Send(MEDIAMSG_PAUSED, current_frame);
        last_command = MEDIA_CMD_PAUSE;
        Send(MEDIAMSG_STATE, State());
        SuspendSelf();
        return true;
    }
    if (current_frame < frames)
        current_frame += direction;
    // Past the end, ping-pong turns back to the second-last frame: with 10 frames, 9 was shown and
    // 8 comes next. Loop restarts at the range start. Otherwise the movie either holds paused with
    // its window shown, or hides the window and reports a stop, and the thread suspends itself.
    if (current_frame > last) {
        current_frame = last;
        if (ping_pong) {
            direction = -1;
            current_frame = frames - 2;
        } else if (loop) {
            direction = 1;
            current_frame = clamp_frame(range_start);
        } else {
            if (hold_at_end) {
                PostShow(true);
                Send(MEDIAMSG_PAUSED, 0);
                last_command = MEDIA_CMD_PAUSE;
                Send(MEDIAMSG_STATE, State());
            } else {
                PostShow(false);
                Send(MEDIAMSG_STOPPED, 0);
                Send(MEDIAMSG_PAUSED, 0);
                last_command = MEDIA_CMD_STOP;
            }
            direction = 0;
            SuspendSelf();
            return true;
        }
    }
    // range_end 0 sets no upper bound. Past the end, loop jumps back to range_start; otherwise
    // (ping-pong) playback turns at range_end and runs backward. Below range_start, loop turns
    // forward; otherwise direction 0 makes the next round pause there.
    if (ranged && direction != 0) {
        if (range_end != 0 && current_frame > range_end) {
            if (loop) {
                current_frame = clamp_frame(range_start);
                direction = 1;
            } else {
                current_frame = clamp_frame(range_end);
                direction = -1;
            }
        } else if (current_frame < range_start) {
            direction = loop ? 1 : 0;
            current_frame = clamp_frame(range_start);
        }
    }
    // Running backward past frame 0 turns forward at 0, unless the movie is paused.
    if (current_frame < 0) {
        current_frame = 0;
        if (direction != 0)
            direction = 1;
    }
    return false;
}

// Each stored pixel takes three bytes: the byte at offset 0 and the 16-bit value at offset 1. Both
// go to mzi::blend_pixel (with the background pixel) or to mzi::alpha_scale.
void MediaMziPlayer::Decode(const mzi::Frame &f)
{
    const uint8_t *pixels = FramePixels(f);
    uint8_t *out = frame_buffer_.data();
    // The blend path places the frame at its offset from the movie's origin and skips pixels
    // outside the buffer. With per-frame headers the buffer is first reset to the background copy,
    // since the frame covers only part of it.
    if (blend_ && background_ != nullptr && !blend_buffer_.empty()) {
        if (movie_.per_frame_headers)
            std::memcpy(out, blend_buffer_.data(), frame_buffer_.size());
        const int ox = f.left - movie_.left, oy = f.top - movie_.top;
        for (int r = 0; r < f.height; r++) {
            // With a buffer 100 rows high, oy 10 and a frame 20 rows high, frame row 0 goes to
            // buffer row 70 and row 19 to row 89.
            const int row = source_height_ - 1 - (oy + f.height - 1 - r);  // bottom-up buffer row
            if (row < 0 || row >= source_height_)
                continue;
            const uint8_t *in = pixels + size_t(r) * f.row_bytes;
            const size_t at = size_t(row) * stride_;
            for (int x = 0; x < f.width; x++) {
                const int bx = ox + x;
                if (bx < 0 || bx >= source_width_)
                    continue;
                uint16_t b = read16(blend_buffer_.data() + at + bx * 2);
                put16(out + at + bx * 2, mzi::blend_pixel(mzi::get16(in + x * 3 + 1), in[x * 3], b));
            }
        }
        return;
    }
    // Without blending, the frame is copied at the buffer's origin and clipped to the source size.
    const int rows = std::min<int>(f.height, source_height_), cols = std::min<int>(f.width, source_width_);
    for (int r = 0; r < rows; r++) {
        const uint8_t *in = pixels + size_t(r) * f.row_bytes;
        for (int x = 0; x < cols; x++)
            put16(out + size_t(r) * stride_ + x * 2, mzi::alpha_scale(mzi::get16(in + x * 3 + 1), in[x * 3]));
    }
}

void MediaMziPlayer::Draw(const mzi::Frame &f)
{
    auto *info = reinterpret_cast<BITMAPINFO *>(bitmap_info_.data());
    BITMAPINFOHEADER &header = info->bmiHeader;
    // An alpha frame is drawn from frame_buffer_ over the whole source area. StretchDIBits is
    // called with equal source and target sizes, so it draws 1:1.
    if (f.format == mzi::kAlpha555) {
        header.biWidth = source_width_;
        header.biHeight = source_height_;
        if (movie_.per_frame_headers)
            StretchDIBits(dc_, 0, 0, source_width_, source_height_, 0, 0, source_width_, source_height_,
                          frame_buffer_.data(), info, DIB_RGB_COLORS, SRCCOPY);
        else
            SetDIBitsToDevice(dc_, 0, 0, source_width_, source_height_, 0, 0, 0, source_height_,
                              frame_buffer_.data(), info, DIB_RGB_COLORS);
        return;
    }
    const int bytes = mzi::stored_bytes(f.format);
    const uint8_t *pixels = FramePixels(f);
    int dib_width;
    // The stored rows can serve as bitmap rows when their byte count is a multiple of 4 and of the
    // pixel size. The bitmap is then row_bytes / bytes pixels wide, and only w columns are drawn.
    if (f.row_bytes % 4 == 0 && f.row_bytes % bytes == 0) {
        dib_width = f.row_bytes / bytes;
    } else {
        // Rows that are not whole bitmap rows (odd widths of 16-bit frames) are repacked.
        const int row = (f.width * bytes + 3) & ~3;
        for (int r = 0; r < f.height; r++)
            std::memcpy(frame_buffer_.data() + size_t(r) * row, pixels + size_t(r) * f.row_bytes,
                        size_t(f.width) * bytes);
        pixels = frame_buffer_.data();
        dib_width = f.width;
    }
    // The header is shared by all frames, so its size is rewritten for every frame. A positive
    // height means the rows are bottom-up.
    header.biWidth = dib_width;
    header.biHeight = f.height;
    int x = 0, y = 0, w = source_width_, h = source_height_;
    // With per-frame headers only the frame's own rectangle is drawn, placed at its offset from
    // the movie's origin. Otherwise the whole movie area is drawn at 0,0.
    if (movie_.per_frame_headers) {
        x = f.left - movie_.left;
        y = f.top - movie_.top;
        w = f.width;
        h = f.height;
    }
    SetDIBitsToDevice(dc_, x, y, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), pixels, info, DIB_RGB_COLORS);
}

void MediaMziPlayer::Send(UINT message, LPARAM lParam)
{
    // SendNotifyMessageA does not wait when the window belongs to another thread, so the player
    // thread never blocks on the host. wParam carries the object's handle.
    if (notify_window != nullptr)
        SendNotifyMessageA(notify_window, message, WPARAM(handle), lParam);
}

void MediaMziPlayer::PostShow(bool show)
{
    // The serial rises by one with each post, so the window can drop a request older than the
    // newest one.
    uint32_t serial = ++show_serial_;
    PostMessageA(window_, kShowMessage, show ? 1 : 0, LPARAM(serial));
}

void MediaMziPlayer::SuspendSelf()
{
    // Counted under round_, so the host can tell that the thread changed the state on its own.
    // Suspend then closes the run gate.
    thread_changes_++;
    Suspend();
}

}  // namespace media
