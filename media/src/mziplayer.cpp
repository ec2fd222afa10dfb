// The .mzi player's set-up, host side, commands, parameters and window procedure; its thread is in
// mzithread.cpp.
#include "mziplayer.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "brondel/brpixmap.h"
#include "library.h"
#include "mzipixels.h"

namespace media {

namespace {

// Block size for the pre-play read loop in the constructor.
constexpr size_t kTouchBlock = 8192;
const char kResourceType[] = "MEDIA_MZIRESOURCE";

}  // namespace

// depth_ counts nested entries by the holding thread, so owner_ is set only on the outermost lock
// and cleared only on the outermost unlock.
void MediaMziPlayer::RoundLock::lock()
{
    mu_.lock();
    if (depth_++ == 0)
        owner_.store(std::this_thread::get_id());
}

void MediaMziPlayer::RoundLock::unlock()
{
    if (--depth_ == 0)
        owner_.store(std::thread::id());
    mu_.unlock();
}

// Parameters are applied before loading, since the load uses module_, dest_rect and source_path
// from them. Any failure returns early without setting ready, and the destructor cleans up
// whatever was made.
MediaMziPlayer::MediaMziPlayer(int32_t type, intptr_t src, ParamList list)
    : MediaFileObject(type == MEDIA_MZI ? src : 0)
{
    source = src;
    monitor_ = PlatMonitorCreate();
    SetParams(list);
    if (notify_window == nullptr)
        notify_window = parent_window;

    // An address source is a file path, any other a resource id; non-MZI types build a one-frame
    // movie from dest_rect.
    bool loaded = type == MEDIA_MZI ? (IsAddress(src) ? LoadFile() : LoadFromResource()) : BuildFrameMovie(type);
    if (!loaded)
        return;
    fps = movie_.fps;
    frame_count = int32_t(movie_.frames.size());
    // Each track plays straight out of data_ at its offset, so data_ must outlive tracks_;
    // ReleaseAll clears tracks_ first.
    for (const mzi::Track &t : movie_.tracks)
        tracks_.push_back(std::make_unique<MediaSound>(parent_window, t.format, data_ + t.data_offset, t.length,
                                                       t.start_frame));
    thread_ = CreateThread(nullptr, 0, ThreadStart, this, 0, nullptr);
    if (thread_ == nullptr)
        return;
    // SetOwn only applies a priority once the thread exists, so one set by the list is applied
    // here.
    if (priority_ != THREAD_PRIORITY_NORMAL)
        SetThreadPriority(thread_, priority_);  // a list's id 6 came before the thread
    if (!Prepare())
        return;
    if (type == MEDIA_MZI && IsAddress(src)) {
        // Read the data once so that it is resident before play.
        std::vector<uint8_t> scratch(kTouchBlock);
        // Each block is copied to scratch only to touch it: 20,000 bytes are read as 8,192, 8,192
        // and 3,616.
        for (size_t at = 0; at < data_size_; at += kTouchBlock)
            std::memcpy(scratch.data(), data_ + at, std::min(kTouchBlock, data_size_ - at));
    }
    ready = 1;
}

// The thread is stopped and joined before ReleaseAll frees anything.
MediaMziPlayer::~MediaMziPlayer()
{
    StopThread();
    JoinThread();
    ReleaseAll();
    PlatMonitorDestroy(monitor_);
}

DWORD WINAPI MediaMziPlayer::ThreadStart(LPVOID self)
{
    static_cast<MediaMziPlayer *>(self)->Run();
    return 0;
}

void MediaMziPlayer::JoinThread()
{
    if (thread_ == nullptr)
        return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

// Files larger than the free physical memory, after rounding up to the allocation granularity, are
// mapped read-only; others are read whole and the handle closed. Example: 100,000 bytes at a
// granularity of 65,536 round to 131,072. Handles left open on a failed path are closed by
// ReleaseAll.
bool MediaMziPlayer::LoadFile()
{
    file_ = CreateFileA(source_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file_ == INVALID_HANDLE_VALUE)
        return false;
    DWORD size = GetFileSize(file_, nullptr);
    if (size == INVALID_FILE_SIZE)
        return false;
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    // A granularity of 0 is treated as 1 so the division stays defined.
    uint64_t granularity = std::max<DWORD>(system_info.dwAllocationGranularity, 1);
    uint64_t rounded = (uint64_t(size) + granularity - 1) / granularity * granularity;
    bool parsed;
    std::string why;
    if (uint64_t(memory.dwAvailPhys) < rounded) {
        mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping_ == nullptr)
            return false;
        view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
        if (view_ == nullptr)
            return false;
        data_ = static_cast<const uint8_t *>(view_);
    } else {
        read_block_.assign(size, 0);
        DWORD got = 0;
        if (!ReadFile(file_, read_block_.data(), size, &got, nullptr) || got != size)
            return false;
        CloseHandle(file_);
        // Marked invalid so ReleaseAll does not close it a second time.
        file_ = INVALID_HANDLE_VALUE;
        data_ = read_block_.data();
    }
    data_size_ = size;
    parsed = mzi::parse(data_, data_size_, movie_, why);
    if (!parsed)
        OutputDebugStringA(("Media: " + source_path + ": " + why + "\n").c_str());
    return parsed;
}

bool MediaMziPlayer::LoadFromResource()
{
    // source is the resource id and module_ the module set through MEDIAPARAM_MODULE; the parse
    // reason is discarded here.
    HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(source), kResourceType);
    if (found == nullptr)
        return false;
    HGLOBAL loaded = ::LoadResource(module_, found);
    data_ = static_cast<const uint8_t *>(LockResource(loaded));
    data_size_ = SizeofResource(module_, found);
    std::string why;
    return data_ != nullptr && mzi::parse(data_, data_size_, movie_, why);
}

// The frame takes dest_rect's size and must fit mzi's side and pixel limits. MEDIA_MZI_FRAME16
// shows the 5-6-5 pixels source points to, not owned here, so a zero source fails; other types get
// a zeroed alpha 5-5-5 frame of their own. frame_mode_ is set even when this fails.
bool MediaMziPlayer::BuildFrameMovie(int32_t type)
{
    frame_mode_ = true;
    // Widened to 64 bits so neither the subtractions nor w * h can overflow.
    int64_t w = int64_t(dest_rect.right) - dest_rect.left, h = int64_t(dest_rect.bottom) - dest_rect.top;
    if (w <= 0 || h <= 0 || w > mzi::kMaxSide || h > mzi::kMaxSide || w * h > mzi::kMaxPixels)
        return false;
    if (type == MEDIA_MZI_FRAME16 && source == 0)
        return false;
    mzi::Frame f{};
    f.width = uint16_t(w);
    f.height = uint16_t(h);
    f.format = type == MEDIA_MZI_FRAME16 ? mzi::kRgb565 : mzi::kAlpha555;
    f.row_bytes = int32_t(w * mzi::stored_bytes(f.format));
    f.pixels = 0;
    if (type == MEDIA_MZI_FRAME16) {
        data_ = reinterpret_cast<const uint8_t *>(source);  // the caller's, read at every redraw
    } else {
        frame_block_.assign(size_t(f.row_bytes) * f.height, 0);  // an empty frame of our own
        data_ = frame_block_.data();
    }
    movie_ = mzi::Movie{};
    movie_.version = mzi::kFlagsVersion;
    movie_.fps = 16;
    movie_.frames.push_back(f);
    movie_.right = int32_t(w);
    movie_.bottom = int32_t(h);
    return true;
}

// Window, bitmap header, rectangles and buffers.
bool MediaMziPlayer::Prepare()
{
    window_ = CreateWindowExA(WS_EX_TOPMOST, kMovieWindowClass, "", WS_CHILD, 0, 0, 0, 0, parent_window, nullptr,
                              library().instance, nullptr);
    if (window_ == nullptr)
        return false;
    // GWL_USERDATA carries this pointer for mzi_window_proc; ReleaseAll clears it before the
    // window is destroyed.
    SetWindowLongPtrA(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    dc_ = GetDC(window_);
    memory_dc_ = CreateCompatibleDC(dc_);
    last_command = MEDIA_CMD_STOP;

    const mzi::Frame &first = movie_.frames.front();
    // Room for the header plus 256 RGBQUADs holds either the three bitfield masks or the 256-entry
    // grey table.
    bitmap_info_.assign(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto *header = reinterpret_cast<BITMAPINFOHEADER *>(bitmap_info_.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biPlanes = 1;
    header->biBitCount = WORD(mzi::drawn_bits(first.format));
    header->biCompression = BI_RGB;
    auto *table = reinterpret_cast<uint8_t *>(bitmap_info_.data() + sizeof(BITMAPINFOHEADER));
    if (first.format == mzi::kAlpha555 || first.format == mzi::kRgb565) {
        // 5-6-5 pixels: blended frames, and frames stored as 5-6-5.
        header->biCompression = BI_BITFIELDS;
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(table, masks, sizeof masks);
    } else if (first.format == mzi::kIndex8) {
        // The file carries no colour table: indices are shown as a grey ramp.
        header->biClrUsed = 256;
        for (int i = 0; i < 256; i++) {
            const RGBQUAD grey{BYTE(i), BYTE(i), BYTE(i), 0};
            std::memcpy(table + i * sizeof(RGBQUAD), &grey, sizeof grey);
        }
    }
    drawn_bytes_ = mzi::drawn_bits(first.format) / 8;

    source_rect = RECT{movie_.left, movie_.top, movie_.right, movie_.bottom};
    // Without per-frame headers dest_rect takes the first frame's size; with them dest_rect keeps
    // its extent and the window uses the movie's source size.
    if (!movie_.per_frame_headers) {
        dest_rect.right = dest_rect.left + first.width;
        dest_rect.bottom = dest_rect.top + first.height;
    }
    source_width_ = movie_.right - movie_.left;
    source_height_ = movie_.bottom - movie_.top;
    PlaceWindow();
    // Rows are padded to 4 bytes as DIB rows require: 101 pixels at 2 bytes give 202 bytes,
    // rounded to 204.
    stride_ = (source_width_ * drawn_bytes_ + 3) & ~3;
    size_t image = size_t(stride_) * source_height_;
    // Blended movies leave the draw gate shut until CopyBackground has filled blend_buffer_; all
    // others open it here.
    if (first.format == mzi::kAlpha555) {
        blend_ = 1;
        blend_buffer_.assign(image, 0);
    } else {
        PlatMonitorEnter(monitor_);
        draw_gate_ = true;
        PlatMonitorLeave(monitor_);
    }
    frame_buffer_.assign(image, 0);
    return true;
}

// ---- the host side ----

void MediaMziPlayer::ShowNow(bool show)
{
    // The serial lets WindowMessage drop a kShowMessage whose lParam carries an older serial than
    // this call's.
    ++show_serial_;
    if (window_ != nullptr)
        ShowWindow(window_, show ? SW_SHOW : SW_HIDE);
}

void MediaMziPlayer::Resume()
{
    PlatMonitorEnter(monitor_);
    run_ = true;
    PlatMonitorNotifyAll(monitor_);
    PlatMonitorLeave(monitor_);
}

void MediaMziPlayer::Suspend()
{
    PlatMonitorEnter(monitor_);
    // No waiter is woken; only run_ changes.
    run_ = false;
    PlatMonitorLeave(monitor_);
}

void MediaMziPlayer::PulseRefresh()
{
    PlatMonitorEnter(monitor_);
    refresh_ = true;
    PlatMonitorNotifyAll(monitor_);
    PlatMonitorLeave(monitor_);
}

void MediaMziPlayer::OpenDrawGate()
{
    PlatMonitorEnter(monitor_);
    draw_gate_ = true;
    PlatMonitorNotifyAll(monitor_);
    PlatMonitorLeave(monitor_);
}

void MediaMziPlayer::PlaceWindow()
{
    // The window takes the movie's source extent, not dest_rect's size.
    if (window_ != nullptr)
        MoveWindow(window_, dest_rect.left, dest_rect.top, source_width_, source_height_, TRUE);
}

void MediaMziPlayer::StopThread()
{
    if (monitor_ == nullptr)
        return;
    // Sets stop_ and wakes every waiter; JoinThread then waits for the thread to return.
    PlatMonitorEnter(monitor_);
    stop_ = true;
    PlatMonitorNotifyAll(monitor_);
    PlatMonitorLeave(monitor_);
}

void MediaMziPlayer::ReleaseAll()
{
    // Tracks go first as they read data_; the user-data pointer is cleared before the window is
    // destroyed so mzi_window_proc stops finding this player; data_ is nulled once its backing
    // store is gone.
    tracks_.clear();
    if (window_ != nullptr) {
        SetWindowLongPtrA(window_, GWL_USERDATA, 0);
        if (memory_dc_ != nullptr)
            DeleteDC(memory_dc_);
        if (dc_ != nullptr)
            ReleaseDC(window_, dc_);
        DestroyWindow(window_);
        window_ = nullptr;
        memory_dc_ = nullptr;
        dc_ = nullptr;
    }
    frame_buffer_.clear();
    blend_buffer_.clear();
    bitmap_info_.clear();
    if (view_ != nullptr)
        UnmapViewOfFile(view_);
    view_ = nullptr;
    if (mapping_ != nullptr)
        CloseHandle(mapping_);
    mapping_ = nullptr;
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    read_block_.clear();
    frame_block_.clear();
    data_ = nullptr;
}

// Waits at most one frame's time for frame_generation_ to change or for stop_: at 25 fps that is
// 1000 / 25 = 40 ms, and an fps of 0 counts as 1. It returns at once when not playing or without a
// thread.
void MediaMziPlayer::WaitFrame()
{
    // Whoever holds the round lock keeps the thread between rounds: no frame is in progress.
    if (State() != MEDIA_STATE_PLAYING || round_.held_here() || thread_ == nullptr)
        return;
    // Carries the generation seen on entry into the predicate, which has only one argument.
    struct Wait {
        MediaMziPlayer *self;
        uint64_t seen;
    } wait{this, 0};
    PlatMonitorEnter(monitor_);
    wait.seen = frame_generation_;
    PlatMonitorWait(monitor_, 1000u / std::max<uint16_t>(fps, 1), [](void *arg) -> BOOL {
        auto *w = static_cast<Wait *>(arg);
        return w->self->stop_ || w->self->frame_generation_ != w->seen;
    }, &wait);
    PlatMonitorLeave(monitor_);
}

void MediaMziPlayer::SetParams(ParamList list)
{
    // In the constructor this returns at once as there is no thread yet; afterwards the round lock
    // keeps parameters from changing in the middle of a round.
    WaitFrame();
    std::lock_guard<RoundLock> hold(round_);
    MediaFileObject::SetParams(list);
}

void MediaMziPlayer::GetParams(ParamList list)
{
    std::lock_guard<RoundLock> hold(round_);
    MediaFileObject::GetParams(list);
}

// thread_changes_ is sampled before Dispatch so a change made by the thread during the command can
// be detected afterwards.
void MediaMziPlayer::RunCommand(int32_t command)
{
    if (closed)
        return;
    int32_t thread_changes;
    {
        std::lock_guard<RoundLock> hold(round_);
        thread_changes = thread_changes_;
    }
    previous_state = State();
    Dispatch(command);
    {
        // A thread that paused or ended the movie meanwhile has set the state that holds, unless the
        // command was a stop: that one has held the thread and hidden the window whatever it did.
        std::lock_guard<RoundLock> hold(round_);
        if (command == MEDIA_CMD_STOP || thread_changes == thread_changes_)
            last_command = command;
    }
    Notify(MEDIAMSG_STATE, State());
}

int MediaMziPlayer::Play()
{
    const int32_t state = State();
    if (state != MEDIA_STATE_STOPPED && state != MEDIA_STATE_PAUSED)
        return 0;
    WaitFrame();
    int32_t start;
    {
        std::lock_guard<RoundLock> hold(round_);
        direction = 1;
        // Looping starts at range_start clamped to the frame range, so 50 with 40 frames gives 39;
        // otherwise play starts at frame 0.
        current_frame = loop ? std::clamp(range_start, 0, frame_count - 1) : 0;
        start = current_frame;
        // rate_mark_ and rate_rounds_ restart the rate measurement from now.
        rate_mark_ = timeGetTime();
        rate_rounds_ = 0;
    }
    PlaceWindow();
    ShowNow(true);
    {
        std::lock_guard<RoundLock> hold(round_);
        Resume();
    }
    Notify(MEDIAMSG_STARTED, start);
    // A MEDIAMSG_STARTED handler may have closed the player; the gate is then left as it is.
    if (closed)
        return 1;
    OpenDrawGate();
    return 1;
}

int MediaMziPlayer::Stop()
{
    const int32_t state = State();
    if (state == MEDIA_STATE_STOPPED)
        return 0;
    ShowNow(false);
    int32_t frame;
    {
        // Also when paused: a pause from stopped may still wait at the closed draw gate.
        std::lock_guard<RoundLock> hold(round_);
        Suspend();
        frame = current_frame;
    }
    Notify(MEDIAMSG_STOPPED, frame);
    return 1;
}

// Paused already: redraws. From stopped: resumes with direction 0. From playing: direction is
// changed between rounds, then a refresh is pulsed and its round awaited before the frame is
// reported.
int MediaMziPlayer::Pause()
{
    const int32_t state = State();
    if (state == MEDIA_STATE_PAUSED) {
        Refresh();
        return 1;
    }
    if (state != MEDIA_STATE_PLAYING && state != MEDIA_STATE_STOPPED)
        return 0;
    ShowNow(true);
    if (state == MEDIA_STATE_STOPPED) {
        std::lock_guard<RoundLock> hold(round_);
        direction = 0;
        Resume();
    } else {
        WaitFrame();
        {
            std::lock_guard<RoundLock> hold(round_);
            direction = 0;
        }
        Refresh();
        WaitFrame();
    }
    int32_t frame;
    {
        std::lock_guard<RoundLock> hold(round_);
        frame = current_frame;
    }
    Notify(MEDIAMSG_PAUSED, frame);
    return 1;
}

int MediaMziPlayer::Continue()
{
    const int32_t state = State();
    if (state != MEDIA_STATE_STOPPED && state != MEDIA_STATE_PAUSED)
        return 0;
    int32_t frame;
    {
        std::lock_guard<RoundLock> hold(round_);
        direction = 1;
        Resume();
        frame = current_frame;
    }
    Notify(MEDIAMSG_CONTINUED, frame);
    // A notification handler may have closed the player, and then the window is not shown.
    if (!closed)
        ShowNow(true);
    return 1;
}

// Playing: waits out the current round and pulses refresh_. Paused: resumes under the round lock.
// Any other state does nothing.
void MediaMziPlayer::Refresh()
{
    const int32_t state = State();
    if (state == MEDIA_STATE_PLAYING) {
        WaitFrame();
        PulseRefresh();
    } else if (state == MEDIA_STATE_PAUSED) {
        std::lock_guard<RoundLock> hold(round_);
        Resume();
    }
}

// Drops a pending refresh request under the monitor.
void MediaMziPlayer::ResetRefresh()
{
    PlatMonitorEnter(monitor_);
    refresh_ = false;
    PlatMonitorLeave(monitor_);
}

void MediaMziPlayer::Close()
{
    RunCommand(MEDIA_CMD_STOP);
    StopThread();
    // Closed from inside one of our own calls (a notification): the thread cannot be in a round, and
    // it ends as soon as it sees the stop request; the destructor joins it.
    if (!round_.held_here())
        JoinThread();
    std::lock_guard<RoundLock> hold(round_);
    ReleaseAll();
}

// Only blended movies have blend_buffer_. With per-frame headers the copy covers the source extent
// and current_frame rewinds to 0; the draw gate opens only after the copy.
void MediaMziPlayer::CopyBackground()
{
    if (background_ == nullptr || blend_buffer_.empty())
        return;
    RECT r = dest_rect;
    if (movie_.per_frame_headers) {
        r.right = r.left + source_width_;
        r.bottom = r.top + source_height_;
        current_frame = 0;
    }
    mzi::copy_background(*background_, r, blend_buffer_.data(), source_width_, source_height_, stride_);
    OpenDrawGate();
}

void MediaMziPlayer::SetOwn(const MediaParam &p)
{
    const intptr_t v = p.value;
    switch (p.id) {
    case MEDIAPARAM_PRIORITY:
        priority_ = int32_t(v);
        // Before the thread exists the value is only kept, and the constructor applies it.
        if (thread_ != nullptr)
            SetThreadPriority(thread_, priority_);
        break;
    case MEDIAPARAM_MODULE:
        module_ = reinterpret_cast<HMODULE>(v);
        break;
    case MEDIAPARAM_LEFT:
    case MEDIAPARAM_TOP:
        if (window_ == nullptr)
            break;
        // Per-frame-header movies keep the source extent; others take dest_rect's size.
        if (movie_.per_frame_headers)
            MoveWindow(window_, dest_rect.left, dest_rect.top, source_width_, source_height_, TRUE);
        else
            MoveWindow(window_, dest_rect.left, dest_rect.top, dest_rect.right - dest_rect.left,
                       dest_rect.bottom - dest_rect.top, TRUE);
        break;
    case MEDIAPARAM_BLEND:
        blend_ = uint8_t(v != 0);
        break;
    case MEDIAPARAM_PINGPONG:
        ping_pong = uint8_t(v != 0);
        break;
    case MEDIAPARAM_BACKGROUND:
        background_ = reinterpret_cast<const br_pixelmap *>(v);
        break;
    case MEDIAPARAM_COPYBACKGROUND:
        copy_background_ = uint8_t(v != 0);
        // The copy runs when the flag is set, not when it is cleared.
        if (copy_background_)
            CopyBackground();
        break;
    case MEDIAPARAM_FRAME: {
        // A new frame is redrawn only while playing or paused.
        const int32_t state = State();
        if (state == MEDIA_STATE_PLAYING || state == MEDIA_STATE_PAUSED)
            Refresh();
        break;
    }
    case MEDIAPARAM_REDRAW:
        Refresh();
        break;
    default:
        break;
    }
}

void MediaMziPlayer::GetOwn(const MediaParam &p)
{
    const intptr_t at = p.value;
    switch (p.id) {
    case MEDIAPARAM_PRIORITY:
        // The thread's own: a value the platform refused left it as it was.
        answer<int32_t>(at, thread_ != nullptr ? GetThreadPriority(thread_) : priority_);
        break;
    case MEDIAPARAM_MODULE:
        answer<intptr_t>(at, reinterpret_cast<intptr_t>(module_));
        break;
    case MEDIAPARAM_FRAMERECT:
        answer_rect(at, frame_rect_);
        break;
    case MEDIAPARAM_BLEND:
        answer<uint8_t>(at, blend_);
        break;
    case MEDIAPARAM_PINGPONG:
        answer<uint8_t>(at, ping_pong);
        break;
    case MEDIAPARAM_PICTURE:
        // Renders the current frame, clamped to the frame range, into a 32-bit canvas the size of
        // the movie extent and answers with that canvas.
        if (!movie_.frames.empty() && data_ != nullptr) {
            const int w = movie_.right - movie_.left, h = movie_.bottom - movie_.top;
            if (w > 0 && h > 0) {
                std::vector<uint32_t> canvas(size_t(w) * size_t(h), 0);
                mzi::render_frame(movie_, data_, size_t(std::clamp(current_frame, 0, frame_count - 1)), canvas.data(),
                                  w, h);
                answer_picture(at, canvas.data(), w, h);
            }
        }
        break;
    case MEDIAPARAM_PIXELS: {
        const void *shown = nullptr;
        if (!movie_.frames.empty() && data_ != nullptr) {
            const mzi::Frame &f = movie_.frames[size_t(std::clamp(current_frame, 0, frame_count - 1))];
            // Blended frames answer the composed frame_buffer_, others the stored pixels of the
            // current frame.
            shown = f.format == mzi::kAlpha555 ? static_cast<const void *>(frame_buffer_.data()) : FramePixels(f);
        }
        answer<intptr_t>(at, reinterpret_cast<intptr_t>(shown));
        break;
    }
    default:
        break;
    }
}

LRESULT MediaMziPlayer::WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kShowMessage:
        // A request carrying a serial older than the latest ShowNow is dropped.
        if (uint32_t(lParam) == show_serial_.load())
            ShowWindow(hwnd, wParam != 0 ? SW_SHOW : SW_HIDE);
        return 0;
    case WM_ACTIVATE:
        // A popup-style movie window hands activation back to the window in lParam.
        if ((LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) &&
            (GetWindowLongA(hwnd, GWL_STYLE) & WS_POPUP) != 0) {
            SetActiveWindow(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        // Returning 1 skips the background erase.
        return 1;
    case WM_NCPAINT:
        return 0;
    default:
        // Mouse points are mapped into notify_window's client space; the record lives in the
        // member input, whose address is what Notify receives.
        if (message >= WM_MOUSEFIRST && message <= 0x209) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            MapWindowPoints(hwnd, notify_window, &pt, 1);
            input = MediaInputRecord{message, wParam, MAKELPARAM(pt.x, pt.y)};
            Notify(MEDIAMSG_MOUSE, reinterpret_cast<LPARAM>(&input));
        } else if (message >= WM_KEYFIRST && message <= 0x108) {
            input = MediaInputRecord{message, wParam, lParam};
            Notify(MEDIAMSG_KEY, reinterpret_cast<LPARAM>(&input));
        }
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::unique_ptr<MediaObject> make_mzi_player(int32_t type, intptr_t source, ParamList list)
{
    return std::make_unique<MediaMziPlayer>(type, source, list);
}

LRESULT CALLBACK mzi_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Looked up and taken in one step: another thread may be closing the player meanwhile.
    MediaMziPlayer *player = nullptr;
    // use keeps the player in use until the call returns; closed players, or a window with no
    // player, get default handling.
    std::optional<ObjectUse> use;
    {
        std::lock_guard<std::mutex> hold(use_lock());
        player = reinterpret_cast<MediaMziPlayer *>(GetWindowLongPtrA(hwnd, GWL_USERDATA));
        if (player != nullptr && !player->closed)
            use.emplace(player, ObjectUse::Locked{});
    }
    if (!use)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    return player->WindowMessage(hwnd, message, wParam, lParam);
}

}  // namespace media
