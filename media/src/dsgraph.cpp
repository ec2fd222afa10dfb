// The stand-in movie graph and outside filter behind the DirectShow kinds. The graph plays .mzi movies
// through the .mzi reader: a file is recognised by its header whatever its name, and any other file
// cannot be rendered. It shows its frames in a video window of its own, on a thread of its own that
// follows the platform clock, and reports the end of the movie as a completion event posted to its
// notify window. Here too the stand-in classes are registered, the multimedia stream's with them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "dsclasses.h"
#include "sound.h"
#include "vokplat/monitor.h"

namespace media::ds {

namespace {

// Window class name shared by register_classes, CreateVideoWindow and unregister_classes; all
// three must use the same string.
const char kVideoWindowClass[] = "Media_VideoWindow";
constexpr long kDefaultStyle = 0x46000000;  // child, clip siblings, clip children

// Draws a 32-bit picture of width by height pixels into the window's client area. A null window or
// an empty picture returns at once, so the graph thread can call it before any window exists.
// Stretching is forced whenever the client area is non-empty and differs from the picture. For
// example, a 320x240 picture in a 640x480 client goes through StretchDIBits, while in a 320x240
// client it is copied unscaled.
void draw_picture(HWND window, const std::vector<uint32_t> &picture, int width, int height, bool stretch)
{
    if (window == nullptr || picture.empty())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, matching the picture vector, where row y starts
    // at index y * width.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    // As a video renderer does, the picture fills a window of another size.
    RECT client{};
    GetClientRect(window, &client);
    // An empty client rectangle, as in a minimized window, leaves the caller's choice unchanged.
    if (client.right > 0 && client.bottom > 0 && (client.right != width || client.bottom != height))
        stretch = true;
    if (stretch) {
        StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, width, height, picture.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
    } else {
        SetDIBitsToDevice(dc, 0, 0, DWORD(width), DWORD(height), 0, 0, 0, UINT(height), picture.data(), &info,
                          DIB_RGB_COLORS);
    }
    ReleaseDC(window, dc);
}

// ---- the filter graph ----

class FilterGraph final : public IGraphBuilder,
                          public IVideoWindow,
                          public IBasicVideo,
                          public IMediaControl,
                          public IMediaPosition,
                          public IMediaSeeking,
                          public IMediaEventEx {
public:
    // The monitor guards the playback state shared with the graph thread (state_, current_,
    // at_end_, repaint_, repaint_frame_, stop_, seeks_). It is created first and destroyed last,
    // after Shutdown has joined the thread.
    FilterGraph() : monitor_(PlatMonitorCreate()) {}

    ~FilterGraph()
    {
        // Shutdown must run before the filters are released and the monitor is destroyed, because
        // the thread may be blocked waiting on that monitor.
        Shutdown();
        for (IBaseFilter *f : filters_)
            f->Release();
        PlatMonitorDestroy(monitor_);
    }

    // IUnknown
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        // Every supported interface is a cast of this one object. IID_IMediaEvent is answered with
        // the IMediaEventEx base. An unknown iid stores null and returns E_NOINTERFACE without
        // touching the count.
        if (out == nullptr)
            return E_POINTER;
        void *p = nullptr;
        if (iid == IID_IUnknown || iid == IID_IGraphBuilder)
            p = static_cast<IGraphBuilder *>(this);
        else if (iid == IID_IVideoWindow)
            p = static_cast<IVideoWindow *>(this);
        else if (iid == IID_IBasicVideo)
            p = static_cast<IBasicVideo *>(this);
        else if (iid == IID_IMediaControl)
            p = static_cast<IMediaControl *>(this);
        else if (iid == IID_IMediaPosition)
            p = static_cast<IMediaPosition *>(this);
        else if (iid == IID_IMediaSeeking)
            p = static_cast<IMediaSeeking *>(this);
        else if (iid == IID_IMediaEvent)
            p = static_cast<IMediaEventEx *>(this);
        *out = p;
        if (p == nullptr)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The count starts at 1 from refs_'s initializer, so the creator owns the first reference.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The result is taken from the decrement itself, because refs_ must not be read once this
        // object has been deleted.
        ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }

    // IGraphBuilder
    HRESULT RenderFile(const char16_t *file, const char16_t *) override
    {
        // A graph renders one file only; a second RenderFile returns E_UNEXPECTED.
        if (clip_.loaded())
            return E_UNEXPECTED;
        // On a load error the graph stays unloaded, so the calls that require a loaded clip keep
        // failing.
        HRESULT hr = clip_.Load(file);
        if (FAILED(hr))
            return hr;
        width_ = clip_.width();
        height_ = clip_.height();
        // The first frame is the picture of a clip that has not played yet.
        clip_.Render(0);
        // The playback thread starts here and nowhere else, once per graph, so Shutdown joins at
        // most one thread. It sleeps on the monitor until a state change, a repaint or a stop.
        thread_ = std::thread([this] { Run_(); });
        // Builds the window now that the video size is known, from the owner, mode and visibility
        // stored before the file was rendered.
        Remake();
        return S_OK;
    }
    HRESULT AddFilter(IBaseFilter *filter, const char16_t *) override
    {
        if (filter == nullptr)
            return E_POINTER;
        // The graph keeps a reference of its own to each added filter and releases it in the
        // destructor; the filters take no part in playback here.
        filter->AddRef();
        filters_.push_back(filter);
        return S_OK;
    }

    // IVideoWindow: settings made before a file is rendered are kept for the window made then.
    HRESULT put_FullScreenMode(long on) override
    {
        // Setting the current mode again returns without remaking the window.
        if ((on != 0) == full_screen_)
            return S_OK;
        full_screen_ = on != 0;
        Remake();
        return S_OK;
    }
    HRESULT put_AutoShow(long on) override
    {
        auto_show_ = on != 0;
        return S_OK;
    }
    HRESULT put_Caption(const char16_t *caption) override
    {
        // Stored for windows made later and applied at once to a live window.
        caption_ = narrow_ansi(caption);
        if (window_ != nullptr)
            SetWindowTextA(window_, caption_.c_str());
        return S_OK;
    }
    // Every state other than kHidden shows the window.
    HRESULT put_WindowState(long state) override { return put_Visible(state == kHidden ? 0 : -1); }
    // The style is used only for a windowed child of an owner; CreateVideoWindow strips WS_VISIBLE
    // from it.
    HRESULT put_WindowStyle(long style) override
    {
        style_ = style;
        return S_OK;
    }
    HRESULT put_MessageDrain(HWND drain) override
    {
        drain_ = drain;
        return S_OK;
    }
    HRESULT put_Owner(HWND owner) override
    {
        // A null owner is accepted: the next window is then top-level, and Remake only makes one
        // in full screen.
        if (owner != nullptr && !IsWindow(owner))
            return E_INVALIDARG;
        owner_ = owner;
        Remake();
        return S_OK;
    }
    HRESULT put_Top(long top) override
    {
        top_ = top;
        // Place ignores the value when there is no window or the graph is in full screen, so here
        // it is only stored.
        Place();
        return S_OK;
    }
    HRESULT put_Left(long left) override
    {
        left_ = left;
        Place();
        return S_OK;
    }
    // Before a file is rendered only the flag is kept, and Remake applies it later. Once loaded,
    // showing may create a window (for example with no owner and not full screen) and paints the
    // current picture at once rather than waiting for the thread.
    HRESULT put_Visible(long visible) override
    {
        visible_ = visible != 0;
        if (!clip_.loaded())
            return S_OK;
        if (visible_ && window_ == nullptr)
            CreateVideoWindow();
        if (window_ != nullptr) {
            ShowWindow(window_, visible_ ? SW_SHOW : SW_HIDE);
            if (visible_)
                draw_picture(window_, clip_.Picture(), width_, height_, full_screen_);
        }
        return S_OK;
    }
    // A width or height of zero or less later means the video's own size, both in Place and in
    // CreateVideoWindow.
    HRESULT SetWindowPosition(long left, long top, long width, long height) override
    {
        left_ = left;
        top_ = top;
        win_width_ = width;
        win_height_ = height;
        Place();
        return S_OK;
    }

    // IBasicVideo
    HRESULT get_VideoWidth(long *width) override { return Answer(width, width_); }
    HRESULT get_VideoHeight(long *height) override { return Answer(height, height_); }
    // Two calls are expected: a null image only reports the size needed. For a 320x240 clip that
    // is 40 + 320 * 240 * 4 = 307240 bytes. The header has a positive height, so picture row y is
    // written to row height - 1 - y (bottom-up).
    HRESULT GetCurrentImage(long *size, long *image) override
    {
        if (size == nullptr)
            return E_POINTER;
        if (!clip_.loaded())
            return E_FAIL;
        const long need = long(sizeof(BITMAPINFOHEADER)) + long(width_) * height_ * 4;
        if (image == nullptr) {
            *size = need;
            return S_OK;
        }
        // A buffer that is too small fails without writing anything, and *size is left as the
        // caller gave it.
        if (*size < need)
            return E_OUTOFMEMORY;
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = width_;
        header.biHeight = height_;
        header.biPlanes = 1;
        header.biBitCount = 32;
        header.biCompression = BI_RGB;
        auto *out = reinterpret_cast<uint8_t *>(image);
        std::memcpy(out, &header, sizeof header);
        const std::vector<uint32_t> picture = clip_.Picture();
        for (int y = 0; y < height_; y++)
            std::memcpy(out + sizeof header + size_t(height_ - 1 - y) * size_t(width_) * 4,
                        picture.data() + size_t(y) * size_t(width_), size_t(width_) * 4);
        return S_OK;
    }

    // IMediaControl
    HRESULT Run() override { return SetState(kFilterRunning); }
    HRESULT Pause() override { return SetState(kFilterPaused); }
    HRESULT Stop() override { return SetState(kFilterStopped); }
    // The time-out is ignored: the state changes at once under the monitor and is never in
    // transition.
    HRESULT GetState(long, long *state) override
    {
        if (state == nullptr)
            return E_POINTER;
        PlatMonitorEnter(monitor_);
        *state = state_;
        PlatMonitorLeave(monitor_);
        return S_OK;
    }

    // IMediaPosition
    HRESULT get_CurrentPosition(double *seconds) override
    {
        // The position is frames divided by fps; frame 45 at 15 fps reads as 3.0 seconds.
        if (seconds == nullptr)
            return E_POINTER;
        if (!clip_.loaded())
            return E_UNEXPECTED;
        *seconds = double(Current()) / clip_.fps();
        return S_OK;
    }
    HRESULT get_Duration(double *seconds) override
    {
        // For example, 300 frames at 15 fps give 20.0 seconds.
        if (seconds == nullptr)
            return E_POINTER;
        if (!clip_.loaded())
            return E_UNEXPECTED;
        *seconds = double(clip_.frames()) / clip_.fps();
        return S_OK;
    }

    // IMediaSeeking: positions count frames.
    HRESULT SetTimeFormat(const GUID *format) override
    {
        if (format == nullptr)
            return E_POINTER;
        // Only the frame format is accepted, so every IMediaSeeking position here counts frames.
        return *format == TIME_FORMAT_FRAME ? S_OK : E_INVALIDARG;
    }
    HRESULT GetCurrentPosition(LONGLONG *position) override
    {
        if (position == nullptr)
            return E_POINTER;
        if (!clip_.loaded())
            return E_UNEXPECTED;
        *position = Current();
        return S_OK;
    }
    HRESULT SetPositions(LONGLONG *current, DWORD flags, LONGLONG *, DWORD) override
    {
        if (!clip_.loaded())
            return E_UNEXPECTED;
        // A null current position, or a positioning mode other than kSeekAbsolute, succeeds
        // without moving the graph.
        if (current == nullptr || (flags & 0x3) != kSeekAbsolute)
            return S_OK;
        PlatMonitorEnter(monitor_);
        // Positions are clamped into the clip: in a 300-frame clip, 500 becomes 299 and -5 becomes
        // 0.
        current_ = int(std::clamp<LONGLONG>(*current, 0, clip_.frames() - 1));
        // Clearing at_end_ lets a running graph go on from the new frame instead of staying
        // finished.
        at_end_ = false;
        // The thread's frame wait compares this counter with the value it saw, so a seek cuts that
        // wait short and the new frame is shown at once.
        seeks_++;
        // A paused thread draws nothing unless it is asked, so the sought frame is recorded for
        // one repaint.
        if (state_ == kFilterPaused)
            Repaint();
        PlatMonitorNotifyAll(monitor_);
        PlatMonitorLeave(monitor_);
        return S_OK;
    }
    HRESULT GetDuration(LONGLONG *duration) override
    {
        if (duration == nullptr)
            return E_POINTER;
        if (!clip_.loaded())
            return E_UNEXPECTED;
        *duration = clip_.frames();
        return S_OK;
    }

    // IMediaEventEx
    HRESULT SetNotifyWindow(HWND window, long message, LONG_PTR param) override
    {
        // Complete takes the same mutex, so a completion is always posted to the most recently set
        // window.
        std::lock_guard<std::mutex> g(events_mu_);
        notify_ = window;
        notify_message_ = UINT(message);
        notify_param_ = param;
        return S_OK;
    }
    HRESULT GetEvent(long *code, LONG_PTR *p1, LONG_PTR *p2, long) override
    {
        // The call never blocks: the time-out is ignored, an empty queue returns E_ABORT at once,
        // events come out first in first out, and both parameters are always 0.
        if (code == nullptr || p1 == nullptr || p2 == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> g(events_mu_);
        if (events_.empty())
            return E_ABORT;
        *code = events_.front();
        *p1 = *p2 = 0;
        events_.erase(events_.begin());
        return S_OK;
    }
    // Nothing is freed, because every event parameter given out is 0.
    HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

    // The video window's procedure.
    LRESULT WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_ERASEBKGND:
            // A nonzero result reports the background as erased, so the class's black brush is not
            // painted before the frame is drawn.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint validate the update region so WM_PAINT stops repeating;
            // draw_picture then paints through a DC of its own.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            draw_picture(hwnd, clip_.Picture(), width_, height_, full_screen_);
            return 0;
        }
        default:
            // Input goes on to the message drain.
            if (drain_ != nullptr && ((message >= WM_KEYFIRST && message <= 0x108) ||
                                      (message >= WM_MOUSEFIRST && message <= 0x209))) {
                PostMessageA(drain_, message, wParam, lParam);
                return 0;
            }
            return DefWindowProcA(hwnd, message, wParam, lParam);
        }
    }

private:
    // Shared by the size getters: it fails until a clip is loaded, so the initial 0 x 0 size is
    // never reported.
    HRESULT Answer(long *out, int value)
    {
        if (out == nullptr)
            return E_POINTER;
        if (!clip_.loaded())
            return E_UNEXPECTED;
        *out = value;
        return S_OK;
    }

    // current_ is read under the monitor because the graph thread advances it.
    int Current()
    {
        PlatMonitorEnter(monitor_);
        int n = current_;
        PlatMonitorLeave(monitor_);
        return n;
    }

    HRESULT SetState(long state)
    {
        if (!clip_.loaded())
            return E_UNEXPECTED;
        // The sound tracks are made on the first Run or Pause, one MediaSound per movie track, and
        // tracks_made_ keeps them from being made twice. This happens before the state below wakes
        // the thread, and the thread touches tracks_ only while running.
        if (state != kFilterStopped && !tracks_made_) {
            // The sound tracks play through windows of the owner's.
            tracks_made_ = true;
            for (const mzi::Track &t : clip_.movie().tracks)
                tracks_.push_back(std::make_unique<MediaSound>(owner_, t.format, clip_.data() + t.data_offset,
                                                               t.length, t.start_frame));
        }
        PlatMonitorEnter(monitor_);
        // The previous state is kept so that a Pause on a graph that is already paused does not
        // request another repaint.
        const long before = state_;
        state_ = state;
        // After a completion at frame 299 of 300, a Run without a seek shows frame 299 for one
        // period and reports completion again, because current_ stays where it ended.
        if (state == kFilterRunning)
            at_end_ = false;
        if (state == kFilterPaused && before != kFilterPaused)
            Repaint();  // a paused graph shows its current frame
        // Wakes the thread, whose wait predicate reads state_, repaint_ and stop_.
        PlatMonitorNotifyAll(monitor_);
        PlatMonitorLeave(monitor_);
        // Tracks are stopped outside the monitor. Running does not start them here; the thread
        // plays each track when its start frame is drawn.
        if (state != kFilterRunning)
            for (auto &t : tracks_)
                t->Stop();
        // The window is shown or hidden here only in full screen or with AutoShow on. With
        // AutoShow off and windowed, only put_Visible controls it.
        if (window_ != nullptr && (full_screen_ || auto_show_)) {
            if (state != kFilterStopped)
                ShowWindow(window_, SW_SHOW);
            else if (full_screen_)
                ShowWindow(window_, SW_HIDE);
        }
        return S_OK;
    }

    // Asks the thread to show the current frame once (under the monitor); the frame is the one of
    // this moment, whatever seeks follow before the thread gets to it.
    void Repaint()
    {
        repaint_ = true;
        repaint_frame_ = current_;
    }

    // Position and size come from SetWindowPosition or fall back to the video size. Full screen
    // makes a parentless popup covering the screen, and no owner makes a captioned top-level
    // window. WS_VISIBLE is always cleared, so the window appears only through ShowWindow calls.
    void CreateVideoWindow()
    {
        if (window_ != nullptr)
            return;
        DWORD style = DWORD(style_) & ~WS_VISIBLE;
        HWND parent = owner_;
        int x = left_, y = top_, w = win_width_ > 0 ? win_width_ : width_, h = win_height_ > 0 ? win_height_ : height_;
        if (full_screen_) {
            style = WS_POPUP;
            parent = nullptr;
            x = y = 0;
            w = GetSystemMetrics(SM_CXSCREEN);
            h = GetSystemMetrics(SM_CYSCREEN);
        } else if (parent == nullptr) {
            style = WS_OVERLAPPED | WS_CAPTION;
        }
        window_ = CreateWindowExA(0, kVideoWindowClass, caption_.c_str(), style, x, y, w, h, parent, nullptr,
                                  library().instance, nullptr);
        // The user data is set after creation, so messages sent during CreateWindowExA find null
        // in video_window_proc and get default handling.
        if (window_ != nullptr)
            SetWindowLongPtrA(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    // A new window for a new owner or mode, shown when the old one was.
    void Remake()
    {
        // Nothing is built before a file is rendered; RenderFile calls this again later.
        if (!clip_.loaded())
            return;
        DestroyVideoWindow();
        // With neither full screen nor an owner no window is made here; put_Visible makes one when
        // the graph is shown.
        if (full_screen_ || owner_ != nullptr)
            CreateVideoWindow();
        if (visible_)
            put_Visible(-1);
    }

    void DestroyVideoWindow()
    {
        if (window_ == nullptr)
            return;
        // Clearing the user data first sends the messages raised during destruction to
        // DefWindowProcA rather than to this graph.
        SetWindowLongPtrA(window_, GWL_USERDATA, 0);
        DestroyWindow(window_);
        window_ = nullptr;
    }

    void Place()
    {
        // A full-screen window keeps the screen's size and origin.
        if (window_ == nullptr || full_screen_)
            return;
        MoveWindow(window_, left_, top_, win_width_ > 0 ? win_width_ : width_, win_height_ > 0 ? win_height_ : height_,
                   TRUE);
    }

    // The event is always queued for GetEvent, even with no notify window. The window, message and
    // parameter are copied under the lock and posted after it is released, with wParam 0 and the
    // registered parameter as lParam.
    void Complete()
    {
        HWND to;
        UINT message;
        LONG_PTR param;
        {
            std::lock_guard<std::mutex> g(events_mu_);
            events_.push_back(kCompleteEvent);
            to = notify_;
            message = notify_message_;
            param = notify_param_;
        }
        if (to != nullptr)
            PostMessageA(to, message, 0, param);
    }

    // The graph's thread: shows the current frame while running (or once after a pause or a seek while
    // paused), one frame per 1000 / fps ms of the platform clock; after the last frame's time it
    // reports completion and waits.
    void Run_()
    {
        // The monitor is held for the whole loop except while drawing and while completing, so
        // every read of the shared fields below is guarded.
        PlatMonitorEnter(monitor_);
        for (;;) {
            PlatMonitorWait(monitor_, INFINITE, [](void *self) -> BOOL {
                auto *g = static_cast<FilterGraph *>(self);
                return g->stop_ || g->repaint_ || (g->state_ == kFilterRunning && !g->at_end_);
            }, this);
            if (stop_)
                break;
            const bool running = state_ == kFilterRunning && !at_end_;
            // A repaint request while not running shows the recorded frame; a running graph shows
            // current_ and discards any pending repaint.
            const int frame = repaint_ && !running ? repaint_frame_ : current_;
            repaint_ = false;
            // The seek count is taken before the monitor is released, so a seek made while this
            // frame is drawn still cuts the following wait.
            const uint64_t seeks = seeks_;
            PlatMonitorLeave(monitor_);

            // Drawing happens outside the monitor, so seeks and state changes are not held up by
            // GDI.
            draw_picture(window_, clip_.Render(frame), width_, height_, full_screen_);
            // A track starts only when its exact start frame is drawn while running; a seek that
            // jumps past that frame skips the track.
            if (running)
                for (auto &t : tracks_)
                    if (t->start_frame == uint32_t(frame))
                        t->Play();

            PlatMonitorEnter(monitor_);
            // Continuing keeps the monitor held, as the first wait at the top of the loop expects.
            if (!running)
                continue;
            struct Wait {
                FilterGraph *g;
                uint64_t seeks;
            } wait{this, seeks};
            // Waits one clip period, about 66 ms at 15 fps. Ending early through a stop, a state
            // change or a seek goes back without advancing, so the next frame drawn is the sought
            // one.
            const bool cut = PlatMonitorWait(monitor_, clip_.period(), [](void *arg) -> BOOL {
                auto *w = static_cast<Wait *>(arg);
                return w->g->stop_ || w->g->state_ != kFilterRunning || w->g->seeks_ != w->seeks;
            }, &wait);
            if (cut)
                continue;
            // In a 300-frame clip the frames run 0 to 299. At 299 the graph sets at_end_ and
            // reports completion once, and the first wait then blocks until a Run or a seek clears
            // at_end_.
            if (current_ + 1 < clip_.frames()) {
                current_++;
            } else {
                at_end_ = true;
                // The monitor is released while the tracks stop and the completion is posted, so
                // those calls are not made while holding it.
                PlatMonitorLeave(monitor_);
                for (auto &t : tracks_)
                    t->Stop();
                Complete();
                PlatMonitorEnter(monitor_);
            }
        }
        PlatMonitorLeave(monitor_);
    }

    void Shutdown()
    {
        PlatMonitorEnter(monitor_);
        // stop_ satisfies both of the thread's wait predicates, so the thread leaves whichever
        // wait it is in.
        stop_ = true;
        PlatMonitorNotifyAll(monitor_);
        PlatMonitorLeave(monitor_);
        // The join comes before the tracks are cleared and the window destroyed, because the
        // thread uses both.
        if (thread_.joinable())
            thread_.join();
        tracks_.clear();
        DestroyVideoWindow();
    }

    std::atomic<ULONG> refs_{1};
    Clip clip_;
    int width_ = 0, height_ = 0;
    std::vector<IBaseFilter *> filters_;
    std::vector<std::unique_ptr<MediaSound>> tracks_;  // made once, before the thread first reads them
    bool tracks_made_ = false;

    // Video window (made and destroyed by the host; the thread draws into it).
    std::atomic<HWND> window_{nullptr};
    HWND owner_ = nullptr;
    HWND drain_ = nullptr;
    std::string caption_;
    long style_ = kDefaultStyle;
    std::atomic<bool> full_screen_{false};
    bool auto_show_ = true;
    bool visible_ = false;
    int left_ = 0, top_ = 0, win_width_ = 0, win_height_ = 0;

    // Under the monitor.
    PlatMonitor *monitor_;
    long state_ = kFilterStopped;
    int current_ = 0;
    bool at_end_ = false;
    bool repaint_ = false;
    int repaint_frame_ = 0;
    bool stop_ = false;
    // Counts seeks; the thread compares it with its own copy to notice a seek made during a frame
    // wait.
    uint64_t seeks_ = 0;
    std::thread thread_;

    std::mutex events_mu_;
    std::vector<long> events_;  // few: a movie has one completion
    HWND notify_ = nullptr;
    UINT notify_message_ = 0;
    LONG_PTR notify_param_ = 0;
};

// Windows with no graph in their user data, whether not yet attached or already detached by
// DestroyVideoWindow, get default handling.
LRESULT CALLBACK video_window_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *graph = reinterpret_cast<FilterGraph *>(GetWindowLongPtrA(hwnd, GWL_USERDATA));
    if (graph == nullptr)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    return graph->WindowMessage(hwnd, message, wParam, lParam);
}

// ---- the outside filter: a filter that does nothing but exist ----

class OutsideFilter final : public IBaseFilter {
public:
    // All three identifiers are answered with the same IBaseFilter pointer.
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IOutsideFilter || iid == IID_IBaseFilter) {
            *out = static_cast<IBaseFilter *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace

void register_classes()
{
    // The class's black brush fills any part of the window that draw_picture has not yet painted.
    WNDCLASSA wc{};
    wc.hInstance = library().instance;
    wc.lpfnWndProc = video_window_proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kVideoWindowClass;
    RegisterClassA(&wc);
    // The COM classes are created through the shared create template or create_stream, each
    // returning the interface given in the template argument.
    PlatRegisterComClass(CLSID_FilterGraph, create<FilterGraph, IGraphBuilder>);
    PlatRegisterComClass(CLSID_OutsideFilter, create<OutsideFilter, IBaseFilter>);
    PlatRegisterComClass(CLSID_MultiMediaStream, create_stream);
}

void unregister_classes()
{
    // Registering a null creator removes each class again, in the same order as registration.
    PlatRegisterComClass(CLSID_FilterGraph, nullptr);
    PlatRegisterComClass(CLSID_OutsideFilter, nullptr);
    PlatRegisterComClass(CLSID_MultiMediaStream, nullptr);
    UnregisterClassA(kVideoWindowClass, library().instance);
}

}  // namespace media::ds
