/*
 * Drives three DirectShow-backed media kinds through COM: a movie shown in the graph's video
 * window (with a full-screen variant), a graph that only holds the outside filter, and a
 * multimedia stream whose frames are blitted onto a host surface. Each constructor runs a chain of
 * COM steps through check, which records each result and stops at the first failure, and sets
 * ready only when every step succeeds. The movie learns of completion through a hidden side window
 * registered as the graph's notify window; OnMessage turns that event into stop and last-frame
 * notices. The stream has a thread of its own that waits at a monitor gate opened by Play and
 * Continue, updates the sample, and blits it to the target surface.
 */
#include "dsplayer.h"

#include <cstring>
#include <vector>

#include "errors.h"
#include "library.h"

namespace media {

namespace {

// Keeps a COM step's result in the object; a failure writes the debugger line with the step's number.
bool check(MediaObject &object, HRESULT result, int step)
{
    object.last_result = result;
    if (FAILED(result)) {
        report_failure(result, step);
        return false;
    }
    return true;
}

template <class T>
HRESULT query(IUnknown *from, REFIID iid, T *&out)
{
    // out always receives what QueryInterface left in p, which is null when nothing was returned.
    void *p = nullptr;
    HRESULT hr = from->QueryInterface(iid, &p);
    out = static_cast<T *>(p);
    return hr;
}

template <class T>
HRESULT create(REFCLSID clsid, REFIID iid, T *&out)
{
    void *p = nullptr;
    // Only in-process servers are asked for, which is where the graph, filter and stream classes
    // are registered.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &p);
    out = static_cast<T *>(p);
    return hr;
}

// Defaults used by SetOwn when a style parameter of zero is given.
constexpr long kDefaultVideoStyle = 0x46000000;
constexpr long kDefaultExStyle = 0x88;

}  // namespace

// ---- movies ----

MediaDSMovie::MediaDSMovie(intptr_t src, ParamList list) : MediaFileObject(src)
{
    SetParams(list);  // the frame and position are only stored here
    // The side window is made even without a valid parent: a zero-sized tool-window popup that is
    // never shown, owned by the parent when there is one. It receives the graph's events.
    notify_side_window = CreateWindowExA(WS_EX_TOOLWINDOW, kNotifyWindowClass, "", WS_POPUP, 0, 0, 0, 0,
                                         IsWindow(parent_window) ? parent_window : nullptr, nullptr,
                                         library().instance, nullptr);
    // Without a side window or a valid parent the object stays not ready; ReleaseAll still
    // destroys any side window that was made.
    if (notify_side_window == nullptr || !IsWindow(parent_window))
        return;
    // The user data lets the notify window's procedure route graph messages to this object.
    SetWindowLongPtrA(notify_side_window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));

    // Full-screen mode is switched off before RenderFile. At render time no owner is set yet, so
    // the graph makes no window until put_Owner below remakes it. The numbers are step ids
    // reported on failure.
    if (!check(*this, create(ds::CLSID_FilterGraph, ds::IID_IGraphBuilder, graph_), 107) ||
        !check(*this, query(graph_, ds::IID_IVideoWindow, video_), 110) ||
        !check(*this, video_->put_FullScreenMode(0), 112) ||
        !check(*this, query(graph_, ds::IID_IBasicVideo, basic_), 114) ||
        !check(*this, graph_->RenderFile(source_wide.c_str(), nullptr), 117) ||
        !check(*this, query(graph_, ds::IID_IMediaControl, control_), 120))
        return;

    // Drained input goes to the parent when there is one, otherwise to the side window.
    if (notify_window == nullptr)
        notify_window = parent_window != nullptr ? parent_window : notify_side_window;
    // With AutoShow off, Run and Pause leave the window alone, and Play and Stop show or hide it
    // through put_Visible. kHidden only clears the graph's visible flag.
    if (!check(*this, video_->put_AutoShow(0), 127) || !check(*this, video_->put_Caption(u""), 129) ||
        !check(*this, video_->put_WindowState(ds::kHidden), 131) ||
        !check(*this, video_->put_WindowStyle(style_), 136) ||
        !check(*this, video_->put_MessageDrain(notify_window), 144) ||
        !check(*this, video_->put_Owner(parent_window), 146))
        return;

    long width = 0, height = 0;
    if (!check(*this, basic_->get_VideoWidth(&width), 149) || !check(*this, basic_->get_VideoHeight(&height), 151))
        return;
    // The source and destination rectangles both start as the video size at the origin.
    source_rect = RECT{0, 0, LONG(width), LONG(height)};
    dest_rect = source_rect;
    if (!check(*this, video_->put_Top(dest_rect.top), 155) || !check(*this, video_->put_Left(dest_rect.left), 157) ||
        !check(*this, query(graph_, ds::IID_IMediaPosition, position_), 159) ||
        !check(*this, query(graph_, ds::IID_IMediaSeeking, seeking_), 161))
        return;
    // The result is ignored: the graph accepts only the frame format, which is the one passed.
    seeking_->SetTimeFormat(&ds::TIME_FORMAT_FRAME);
    LONGLONG at = current_frame;
    // Moves to the frame given in the parameter list; the graph clamps it into the clip.
    if (!check(*this, seeking_->SetPositions(&at, ds::kSeekAbsolute, nullptr, ds::kSeekNone), 166))
        return;
    position_->get_CurrentPosition(&position);
    // Completion arrives at the side window as kGraphEventMessage, which OnMessage handles.
    if (!check(*this, query(graph_, ds::IID_IMediaEvent, events_), 169) ||
        !check(*this, events_->SetNotifyWindow(notify_side_window, kGraphEventMessage, 0), 171))
        return;

    // Frames and their rate, for the common ids.
    LONGLONG frames = 0;
    double seconds = 0.0;
    // fps is rounded to the nearest whole number: 300 frames over 20.0 seconds give 15.5 before
    // truncation, so fps is 15.
    if (SUCCEEDED(seeking_->GetDuration(&frames)) && SUCCEEDED(position_->get_Duration(&seconds)) && seconds > 0) {
        frame_count = int32_t(frames);
        fps = uint16_t(double(frames) / seconds + 0.5);
    }
    ready = 1;
}

MediaDSMovie::~MediaDSMovie()
{
    ReleaseAll();
}

void MediaDSMovie::ReleaseAll()
{
    // Each release clears its pointer, so after Close the destructor's second call finds only
    // nulls.
    ds::release(events_);
    ds::release(seeking_);
    ds::release(position_);
    ds::release(control_);
    ds::release(basic_);
    ds::release(video_);
    ds::release(graph_);
    // The side window's user data is cleared before it is destroyed, so messages raised during
    // destruction no longer reach this object.
    if (notify_side_window != nullptr) {
        SetWindowLongPtrA(notify_side_window, GWL_USERDATA, 0);
        DestroyWindow(notify_side_window);
        notify_side_window = nullptr;
    }
}

void MediaDSMovie::ReadFrame()
{
    // Refreshes current_frame from the graph; without a seeking interface the stored frame is
    // kept.
    current_frame = int32_t(GraphPosition());
}

LONGLONG MediaDSMovie::GraphPosition()
{
    LONGLONG at = current_frame;
    if (seeking_ != nullptr)
        seeking_->GetCurrentPosition(&at);
    return at;
}

void MediaDSMovie::Seek(LONGLONG frame)
{
    // Does nothing until seeking_ exists, for example while SetParams runs in the constructor.
    if (seeking_ != nullptr)
        seeking_->SetPositions(&frame, ds::kSeekAbsolute, nullptr, ds::kSeekNone);
}

int MediaDSMovie::OnMessage(UINT message, WPARAM, LPARAM)
{
    // A return of 1 means the message was not handled. The queue is polled with a time-out of 0
    // and events other than completion are skipped.
    if (message != kGraphEventMessage || events_ == nullptr)
        return 1;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events_ != nullptr && SUCCEEDED(events_->GetEvent(&code, &p1, &p2, 0))) {
        events_->FreeEventParams(code, p1, p2);
        if (code != ds::kCompleteEvent)
            continue;
        // The last frame is read before the graph is paused and stopped. The graph ignores
        // GetState's time-out and answers at once.
        ReadFrame();
        control_->Pause();
        long state = 0;
        control_->GetState(100, &state);
        control_->Stop();
        // The movie ends stopped, so a later Play starts it again.
        last_command = MEDIA_CMD_STOP;
        const int32_t last = current_frame;
        Notify(MEDIAMSG_STOPPED, last);
        Notify(MEDIAMSG_LASTFRAME, last);
        // A notice handler may close the object; only an open movie is rewound, so the next Play
        // starts at frame 0.
        if (!closed) {
            current_frame = 0;
            Seek(0);
        }
        // The first completion ends the loop, and any later events stay queued.
        return 0;
    }
    return 1;
}

double MediaDSMovie::GetPosition()
{
    // Reads 0.0 when there is no position interface.
    double seconds = 0.0;
    if (position_ != nullptr)
        position_->get_CurrentPosition(&seconds);
    return seconds;
}

int MediaDSMovie::Play()
{
    const int32_t state = State();
    if (state != MEDIA_STATE_STOPPED && state != MEDIA_STATE_PAUSED)
        return 0;
    // The window is placed at dest_rect and shown before the seek and Run, so the first frame
    // lands in the right place.
    video_->SetWindowPosition(dest_rect.left, dest_rect.top, dest_rect.right - dest_rect.left,
                              dest_rect.bottom - dest_rect.top);
    video_->put_Visible(-1);
    Seek(current_frame);
    Notify(MEDIAMSG_STARTED, current_frame);
    // The STARTED notice comes first, and its handler may close the object.
    if (!closed)
        control_->Run();
    return 1;
}

int MediaDSMovie::Stop()
{
    ReadFrame();
    // A movie that ran to its end stopped itself but still shows its last frame: a stop hides it.
    video_->put_Visible(0);
    if (State() == MEDIA_STATE_STOPPED)
        return 0;
    control_->Stop();
    Notify(MEDIAMSG_STOPPED, current_frame);
    return 1;
}

int MediaDSMovie::Pause()
{
    // Pausing from stopped is allowed: on entering pause the graph repaints its current frame.
    ReadFrame();
    const int32_t state = State();
    if (state != MEDIA_STATE_PLAYING && state != MEDIA_STATE_STOPPED)
        return 0;
    control_->Pause();
    Notify(MEDIAMSG_PAUSED, current_frame);
    return 1;
}

int MediaDSMovie::Continue()
{
    ReadFrame();
    const int32_t state = State();
    if (state != MEDIA_STATE_STOPPED && state != MEDIA_STATE_PAUSED)
        return 0;
    // The qualified call is not virtual, so the full-screen subclass also runs the windowed Play
    // with its state checks and window placement.
    MediaDSMovie::Play();
    if (closed)
        return 1;
    direction = 1;
    Notify(MEDIAMSG_CONTINUED, current_frame);
    return 1;
}

void MediaDSMovie::Close()
{
    if (video_ != nullptr)
        video_->put_Visible(0);
    if (control_ != nullptr)
        control_->Stop();
    // Later graph events no longer reach the object.
    if (notify_side_window != nullptr)
        SetWindowLongPtrA(notify_side_window, GWL_USERDATA, 0);
    ReleaseAll();
}

void MediaDSMovie::SetOwn(const MediaParam &p)
{
    const intptr_t v = p.value;
    switch (p.id) {
    case MEDIAPARAM_VIDEOSTYLE:
        // A value of zero picks the default style.
        style_ = v != 0 ? long(v) : kDefaultVideoStyle;
        break;
    case MEDIAPARAM_EXSTYLE:
        ex_style_ = v != 0 ? long(v) : kDefaultExStyle;
        break;
    case MEDIAPARAM_FRAME:
        current_frame = int32_t(v);
        Seek(current_frame);
        break;
    // The low half is stored until POSHIGH arrives, so it must be set first. For example, low 5
    // and high 1 combine to (1 << 32) | 5 = 4294967301, and that frame is sought.
    case MEDIAPARAM_POSLOW:
        position_low_ = uint32_t(v);
        break;
    case MEDIAPARAM_POSHIGH:
        stored_position_ = LONGLONG(uint64_t(uint32_t(v)) << 32 | position_low_);
        Seek(stored_position_);
        break;
    default:
        break;
    }
}

void MediaDSMovie::GetOwn(const MediaParam &p)
{
    const intptr_t at = p.value;
    switch (p.id) {
    case MEDIAPARAM_FRAME:
        ReadFrame();
        answer<int32_t>(at, current_frame);
        break;
    case MEDIAPARAM_POSHIGH:
        answer<int32_t>(at, int32_t(uint64_t(GraphPosition()) >> 32));
        break;
    case MEDIAPARAM_PICTURE: {
        long size = 0;
        // The first call only asks for the size; anything no larger than the header means there is
        // no picture.
        if (basic_ == nullptr || FAILED(basic_->GetCurrentImage(&size, nullptr)) || size <= long(sizeof(BITMAPINFOHEADER)))
            break;
        // The buffer of longs is rounded up: with a 4-byte long, 307240 bytes need (307240 + 3) /
        // 4 = 76810 elements.
        std::vector<long> image(size_t(size + long(sizeof(long)) - 1) / sizeof(long));
        if (FAILED(basic_->GetCurrentImage(&size, image.data())))
            break;
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data(), sizeof header);
        const int w = header.biWidth, h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
        // The answer is used only for 32-bit pixels, positive dimensions and a size that covers
        // every row. A negative biHeight is taken as top-down and copied row for row.
        if (header.biBitCount != 32 || w <= 0 || h <= 0 || size < long(sizeof header) + long(w) * h * 4)
            break;
        // Bottom-up rows turned top-down for the answer.
        const auto *rows = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(image.data()) + sizeof header);
        std::vector<uint32_t> top(size_t(w) * size_t(h));
        for (int y = 0; y < h; y++)
            std::memcpy(top.data() + size_t(y) * size_t(w),
                        rows + size_t(header.biHeight < 0 ? y : h - 1 - y) * size_t(w), size_t(w) * 4);
        answer_picture(at, top.data(), w, h);
        break;
    }
    case MEDIAPARAM_POSLOW:
        answer<int32_t>(at, int32_t(uint32_t(uint64_t(GraphPosition()))));
        break;
    default:
        break;
    }
}

MediaDSFullScreen::MediaDSFullScreen(intptr_t src, ParamList list) : MediaDSMovie(src, list)
{
    if (!ready)
        return;
    // Switches the graph to full screen once the windowed setup has succeeded.
    HRESULT hr = video_->put_FullScreenMode(-1);
    if (FAILED(hr))
        report_failure(hr, 385);  // still ready: it plays in its window
}

int MediaDSFullScreen::Play()
{
    // Runs the graph directly, with no state check and no notices.
    control_->Run();
    return 1;
}

int MediaDSFullScreen::Stop()
{
    control_->Stop();
    return 1;
}

// ---- the graph with the outside filter ----

MediaDSFilterGraph::MediaDSFilterGraph(intptr_t src, ParamList list) : MediaFileObject(src)
{
    SetParams(list);
    if (notify_window == nullptr)
        notify_window = parent_window;
    // The outside filter is added before RenderFile. The graph keeps its own reference to it,
    // which lasts until the graph itself is freed.
    if (!check(*this, create(ds::CLSID_FilterGraph, ds::IID_IGraphBuilder, graph_), 71) ||
        !check(*this, create(ds::CLSID_OutsideFilter, ds::IID_IOutsideFilter, filter_), 73) ||
        !check(*this, query(filter_, ds::IID_IBaseFilter, base_), 75) ||
        !check(*this, graph_->AddFilter(base_, nullptr), 77) ||
        !check(*this, graph_->RenderFile(source_wide.c_str(), nullptr), 79))
        return;
    ready = 1;
}

MediaDSFilterGraph::~MediaDSFilterGraph()
{
    // Close clears each pointer it releases, so it can be called both explicitly and from here.
    Close();
}

void MediaDSFilterGraph::Close()
{
    ds::release(base_);
    ds::release(filter_);
    ds::release(graph_);
}

// ---- the stream player ----

MediaDSStream::MediaDSStream(intptr_t src, ParamList list) : MediaFileObject(src)
{
    // The monitor is made first so that ReleaseAll and the destructor can use it even when a later
    // step fails.
    monitor_ = PlatMonitorCreate();
    // SetParams runs after the graph exists, and its DIRECTDRAW parameter supplies direct_draw_
    // for the video stream added below.
    if (!check(*this, create(ds::CLSID_FilterGraph, ds::IID_IGraphBuilder, graph_), 441))
        return;
    SetParams(list);
    if (!check(*this, create(ds::CLSID_MultiMediaStream, ds::IID_IMultiMediaStream, stream_), 446) ||
        !check(*this, stream_->Initialize(ds::kStreamRead, 0, graph_), 448) ||
        !check(*this, stream_->AddMediaStream(direct_draw_, &ds::MSPID_PrimaryVideo, 0, nullptr), 450))
        return;
    // A machine without sound hardware still shows the pictures.
    const HRESULT audio = stream_->AddMediaStream(nullptr, &ds::MSPID_PrimaryAudio, ds::kAddDefaultRenderer, nullptr);
    // kNoAudioHardware is passed over without check, so it is not stored as the last result.
    if ((audio != ds::kNoAudioHardware && !check(*this, audio, 453)) ||
        !check(*this, stream_->OpenFile(source_wide.c_str(), 0), 455) ||
        !check(*this, stream_->GetMediaStream(ds::MSPID_PrimaryVideo, &video_), 457) ||
        !check(*this, query(video_, ds::IID_IDirectDrawMediaStream, draw_stream_), 457) ||
        !check(*this, stream_->SetState(ds::kStreamStop), 459) ||
        !check(*this, draw_stream_->CreateSample(nullptr, nullptr, 0, &sample_), 463) ||
        !check(*this, sample_->GetSurface(&sample_surface_, &sample_rect_), 465))
        return;
    LONGLONG duration = 0;
    // position holds the duration in seconds: 200000000 units of 100 ns give 20.0. GetPosition
    // returns this value.
    if (SUCCEEDED(stream_->GetDuration(&duration)))
        position = double(duration) / 1e7;
    if (notify_window == nullptr)
        notify_window = parent_window;
    // The destination starts as the sample's rectangle, and its corner is published for the blit
    // thread.
    dest_rect = sample_rect_;
    PublishCorner();
    thread_ = std::thread([this] { RunThread(); });  // waits at the closed gate until Play
    ready = 1;
}

MediaDSStream::~MediaDSStream()
{
    ReleaseAll();
    PlatMonitorDestroy(monitor_);
}

void MediaDSStream::Gate(bool run)
{
    // The gate is changed under the monitor, and NotifyAll wakes a thread waiting in RunThread.
    PlatMonitorEnter(monitor_);
    run_ = run;
    PlatMonitorNotifyAll(monitor_);
    PlatMonitorLeave(monitor_);
}

void MediaDSStream::RunThread()
{
    for (;;) {
        PlatMonitorEnter(monitor_);
        PlatMonitorWait(monitor_, INFINITE, [](void *self) -> BOOL {
            auto *s = static_cast<MediaDSStream *>(self);
            return s->stop_ || s->run_;
        }, this);
        // stop_ is copied before the monitor is released so the check below needs no lock.
        const bool stop = stop_;
        PlatMonitorLeave(monitor_);
        if (stop)
            return;
        // Waits for the next frame (or a frame's time when the stream is stopped or at its end).
        if (sample_->Update(0, nullptr, nullptr, 0) != S_OK)
            continue;
        IDirectDrawSurface *target;
        LONG x, y;
        {
            // Held while it blits: the host may swap id 22 and release the old surface meanwhile.
            std::lock_guard<std::mutex> hold(blit_mu_);
            // The target is AddRef'd under blit_mu_, so the blit below uses a reference of its own
            // even if the host swaps surfaces in the meantime.
            target = target_;
            if (target != nullptr)
                target->AddRef();
            x = corner_x_;
            y = corner_y_;
        }
        if (target != nullptr) {
            target->BltFast(DWORD(x), DWORD(y), sample_surface_, nullptr, DDBLTFAST_WAIT);
            target->Release();
        }
    }
}

// No lock is held across the list: its commands send notices, whose handlers may set parameters of
// this object again (or close it).
void MediaDSStream::SetParams(ParamList list)
{
    // A parameter list may move dest_rect, so the corner is published again after each list.
    MediaFileObject::SetParams(list);
    PublishCorner();
}

void MediaDSStream::PublishCorner()
{
    std::lock_guard<std::mutex> hold(blit_mu_);
    corner_x_ = dest_rect.left;
    corner_y_ = dest_rect.top;
}

double MediaDSStream::GetPosition()
{
    return position;
}

int MediaDSStream::Play()
{
    const int32_t state = State();
    if (state != MEDIA_STATE_STOPPED && state != MEDIA_STATE_PAUSED)
        return 0;
    // A play from paused continues from where the stream stopped.
    if (state == MEDIA_STATE_STOPPED)
        stream_->Seek(0);  // a play from stopped starts at the beginning
    Gate(true);
    stream_->SetState(ds::kStreamRun);
    Notify(MEDIAMSG_STARTED, current_frame);
    return 1;
}

int MediaDSStream::Stop()
{
    if (State() == MEDIA_STATE_STOPPED)
        return 0;
    // The gate is closed first, then the stream is stopped, which ends any Update still waiting
    // for a frame.
    Gate(false);
    stream_->SetState(ds::kStreamStop);
    Notify(MEDIAMSG_STOPPED, current_frame);
    return 1;
}

int MediaDSStream::Pause()
{
    const int32_t state = State();
    if (state != MEDIA_STATE_PLAYING && state != MEDIA_STATE_STOPPED)
        return 0;
    // The gate stays open: updates on the stopped stream do not return S_OK, so nothing new is
    // drawn.
    stream_->SetState(ds::kStreamStop);
    Notify(MEDIAMSG_PAUSED, current_frame);
    return 1;
}

int MediaDSStream::Continue()
{
    const int32_t state = State();
    if (state != MEDIA_STATE_STOPPED && state != MEDIA_STATE_PAUSED)
        return 0;
    // From stopped the blit thread was held as well: let it go again, or nothing would be drawn.
    Gate(true);
    stream_->SetState(ds::kStreamRun);
    Notify(MEDIAMSG_CONTINUED, current_frame);
    return 1;
}

void MediaDSStream::Close()
{
    if (stream_ != nullptr) {
        // Stop sends a STOPPED notice only when the object was not already stopped.
        Stop();
        stream_->SetState(ds::kStreamStop);
    }
    ReleaseAll();
}

void MediaDSStream::ReleaseAll()
{
    if (monitor_ != nullptr) {
        PlatMonitorEnter(monitor_);
        // stop_ lets the thread leave the gate wait, and stopping the stream ends an Update in
        // progress; both are needed before the join can return.
        stop_ = true;
        PlatMonitorNotifyAll(monitor_);
        PlatMonitorLeave(monitor_);
    }
    if (stream_ != nullptr)
        stream_->SetState(ds::kStreamStop);  // ends an update that waits for a frame
    if (thread_.joinable())
        thread_.join();
    // Interfaces are released in reverse order of creation, after the thread that uses the sample
    // has ended.
    ds::release(sample_surface_);
    ds::release(sample_);
    ds::release(draw_stream_);
    ds::release(video_);
    ds::release(stream_);
    ds::release(graph_);
}

void MediaDSStream::SetOwn(const MediaParam &p)
{
    const intptr_t v = p.value;
    switch (p.id) {
    case MEDIAPARAM_DIRECTDRAW:
        // The pointer is stored without AddRef and is used only while the constructor adds the
        // video stream.
        direct_draw_ = reinterpret_cast<IUnknown *>(v);
        break;
    case MEDIAPARAM_SURFACE: {
        // Once the list returns the host may release the old surface: the blit thread holds a
        // reference of its own to whichever it took.
        std::lock_guard<std::mutex> hold(blit_mu_);
        target_ = reinterpret_cast<IDirectDrawSurface *>(v);
        break;
    }
    case MEDIAPARAM_STREAMWORD1:
    case MEDIAPARAM_STREAMWORD2:
    case MEDIAPARAM_STREAMWORD3:
        // The offset from MEDIAPARAM_STREAMWORD1 picks one of the three slots in words_.
        words_[p.id - MEDIAPARAM_STREAMWORD1] = v;
        break;
    default:
        break;
    }
}

void MediaDSStream::GetOwn(const MediaParam &p)
{
    const intptr_t at = p.value;
    switch (p.id) {
    case MEDIAPARAM_SURFACE:
        answer<intptr_t>(at, reinterpret_cast<intptr_t>(target_));
        break;
    case MEDIAPARAM_STREAMWORD1:
    case MEDIAPARAM_STREAMWORD2:
    case MEDIAPARAM_STREAMWORD3:
        answer<intptr_t>(at, words_[p.id - MEDIAPARAM_STREAMWORD1]);
        break;
    default:
        break;
    }
}

std::unique_ptr<MediaObject> make_ds_movie(int32_t type, intptr_t source, ParamList list)
{
    // The full-screen type picks the subclass; every other type gets the windowed movie.
    if (type == MEDIA_DSHOW_FULLSCREEN)
        return std::make_unique<MediaDSFullScreen>(source, list);
    return std::make_unique<MediaDSMovie>(source, list);
}

std::unique_ptr<MediaObject> make_ds_filter(int32_t, intptr_t source, ParamList list)
{
    return std::make_unique<MediaDSFilterGraph>(source, list);
}

std::unique_ptr<MediaObject> make_ds_stream(int32_t, intptr_t source, ParamList list)
{
    return std::make_unique<MediaDSStream>(source, list);
}

}  // namespace media
