// The stand-in multimedia stream: it opens an .mzi movie through the clip, hands out its primary
// video stream, and draws one frame into a DirectDraw sample surface per sample update.
#include <atomic>
#include <cstring>
#include <vector>

#include "dsclasses.h"
#include "vokplat/monitor.h"
#include "win32/dsound.h"

namespace media::ds {

namespace {

// Declared ahead so VideoStream and Sample can hold a pointer to the stream that owns them.
class MultiMediaStream;

// The primary video stream and its one kind of sample.
class VideoStream final : public IMediaStream, public IDirectDrawMediaStream {
public:
    explicit VideoStream(MultiMediaStream *owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID iid, void **out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSample(IDirectDrawSurface *surface, const RECT *rect, DWORD flags,
                         IDirectDrawStreamSample **sample) override;

private:
    // Not a counted reference: the stream is a member of its owner, and its AddRef and Release are
    // forwarded there.
    MultiMediaStream *owner_;
};

// Holds one reference to its surface and one to the owning stream, both dropped in the destructor;
// each Update draws the next frame at rect_ on that surface.
class Sample final : public IDirectDrawStreamSample {
public:
    Sample(MultiMediaStream *owner, IDirectDrawSurface *surface, RECT rect);
    ~Sample();
    // Only IUnknown is answered; any other interface gives E_NOINTERFACE with *out cleared.
    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    // The last Release deletes the sample, and its destructor in turn releases the surface and the
    // owner.
    ULONG Release() override
    {
        ULONG r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }
    // Either out-parameter may be null; a surface handed out carries a reference the caller must
    // release.
    HRESULT GetSurface(IDirectDrawSurface **surface, RECT *rect) override
    {
        if (surface != nullptr) {
            surface_->AddRef();
            *surface = surface_;
        }
        if (rect != nullptr)
            *rect = rect_;
        return S_OK;
    }
    HRESULT Update(DWORD flags, HANDLE event, void *apc, DWORD_PTR data) override;

private:
    std::atomic<ULONG> refs_{1};
    MultiMediaStream *owner_;
    IDirectDrawSurface *surface_;
    RECT rect_;
};

// Calls go in order: Initialize, AddMediaStream for primary video, OpenFile, then SetState and
// Seek; samples made through the video stream draw frames through NextFrame.
class MultiMediaStream final : public IAMMultiMediaStream {
public:
    MultiMediaStream() : monitor_(PlatMonitorCreate()), video_(this) {}
    // graph_ and draw_ hold the references taken in Initialize and AddMediaStream; either is still
    // null if that call never succeeded.
    ~MultiMediaStream()
    {
        release(graph_);
        release(draw_);
        PlatMonitorDestroy(monitor_);
    }

    HRESULT QueryInterface(REFIID iid, void **out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IMultiMediaStream) {
            *out = static_cast<IAMMultiMediaStream *>(this);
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

    // A call with another type fails without marking the stream initialised, so it can be retried;
    // any call after a successful one fails with E_UNEXPECTED.
    HRESULT Initialize(DWORD type, DWORD, IGraphBuilder *graph) override
    {
        if (type != kStreamRead)
            return E_INVALIDARG;
        if (initialised_)
            return E_UNEXPECTED;
        initialised_ = true;
        if (graph != nullptr) {
            graph->AddRef();
            graph_ = graph;
        }
        return S_OK;
    }
    // Video takes a DirectDraw object from object through QueryInterface, or creates one at normal
    // cooperative level, and keeps that reference in draw_; audio only probes for a sound device.
    // On every success *stream is set to null, so the video stream is reached through
    // GetMediaStream.
    HRESULT AddMediaStream(IUnknown *object, const GUID *purpose, DWORD flags, IMediaStream **stream) override
    {
        if (!initialised_ || purpose == nullptr)
            return E_UNEXPECTED;
        if (*purpose == MSPID_PrimaryVideo) {
            // A second primary video stream is refused.
            if (has_video_)
                return E_INVALIDARG;
            void *dd = nullptr;
            if (object != nullptr) {
                if (FAILED(object->QueryInterface(IID_IDirectDraw, &dd)))
                    return E_NOINTERFACE;
            } else {
                IDirectDraw *own = nullptr;
                HRESULT hr = DirectDrawCreate(nullptr, &own, nullptr);
                if (FAILED(hr))
                    return hr;
                own->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
                dd = own;
            }
            draw_ = static_cast<IDirectDraw *>(dd);
            has_video_ = true;
        } else if (*purpose == MSPID_PrimaryAudio) {
            if (!(flags & kAddDefaultRenderer))
                return E_INVALIDARG;
            // The default renderer needs a sound device.
            IDirectSound *sound = nullptr;
            if (FAILED(DirectSoundCreate(nullptr, &sound, nullptr)))
                return kNoAudioHardware;
            // The probe's device is released at once; only the has_audio_ flag remains.
            sound->Release();
            has_audio_ = true;
        } else {
            return kNotFound;
        }
        if (stream != nullptr)
            *stream = nullptr;
        return S_OK;
    }
    HRESULT OpenFile(const char16_t *file, DWORD) override
    {
        // A video stream is required first; the clip's load result is returned as is.
        if (!has_video_)
            return E_UNEXPECTED;
        return clip_.Load(file);
    }
    HRESULT GetMediaStream(const GUID &purpose, IMediaStream **stream) override
    {
        if (stream == nullptr)
            return E_POINTER;
        *stream = nullptr;
        if (purpose != MSPID_PrimaryVideo || !has_video_)
            return kNotFound;
        video_.AddRef();
        *stream = static_cast<IMediaStream *>(&video_);
        return S_OK;
    }
    HRESULT SetState(DWORD state) override
    {
        if (!clip_.loaded())
            return E_UNEXPECTED;
        PlatMonitorEnter(monitor_);
        // Any state other than kStreamRun stops; a start and a stop both set first_ and wake a
        // waiting NextFrame, so the next update draws without waiting a period.
        running_ = state == kStreamRun;
        first_ = true;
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
        *duration = LONGLONG(clip_.frames()) * 10000000 / clip_.fps();
        return S_OK;
    }
    HRESULT Seek(LONGLONG time) override
    {
        if (!clip_.loaded())
            return E_UNEXPECTED;
        PlatMonitorEnter(monitor_);
        // time is in the same units: 5 seconds (50,000,000) at 15 fps selects frame 75. The clamp
        // to [0, frames] leaves a seek past the end at frames, so the next update reports end of
        // stream.
        next_ = int(std::clamp<LONGLONG>(time * clip_.fps() / 10000000, 0, clip_.frames()));
        first_ = true;
        PlatMonitorNotifyAll(monitor_);
        PlatMonitorLeave(monitor_);
        return S_OK;
    }

    // With no surface, a system-memory offscreen surface the size of the clip is made and the
    // whole clip used as rect; a caller's surface gets its own reference and keeps the clip-sized
    // rect unless one is passed. The new Sample takes over that surface reference.
    HRESULT NewSample(IDirectDrawSurface *surface, const RECT *rect, IDirectDrawStreamSample **sample)
    {
        if (sample == nullptr)
            return E_POINTER;
        *sample = nullptr;
        if (!clip_.loaded() || draw_ == nullptr)
            return E_UNEXPECTED;
        RECT r{0, 0, clip_.width(), clip_.height()};
        if (surface == nullptr) {
            DDSURFACEDESC desc{};
            desc.dwSize = sizeof desc;
            desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
            desc.dwWidth = DWORD(clip_.width());
            desc.dwHeight = DWORD(clip_.height());
            desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
            HRESULT hr = draw_->CreateSurface(&desc, &surface, nullptr);
            if (FAILED(hr))
                return hr;
        } else {
            surface->AddRef();
            if (rect != nullptr)
                r = *rect;
        }
        *sample = new Sample(this, surface, r);
        return S_OK;
    }

    // Waits for the next frame's time, then draws it into the surface.
    HRESULT NextFrame(IDirectDrawSurface *surface, const RECT &rect)
    {
        // One frame's time, used as the timeout of both waits below.
        const DWORD period = clip_.period();
        PlatMonitorEnter(monitor_);
        if (!running_) {
            // Not a busy loop for a caller that polls a stopped stream: wait a frame's time for a start.
            PlatMonitorWait(monitor_, period, [](void *self) -> BOOL {
                return static_cast<MultiMediaStream *>(self)->running_;
            }, this);
            PlatMonitorLeave(monitor_);
            return kNotRunning;
        }
        // After the first frame since a start, stop or seek, each update waits a full period
        // unless woken, which paces playback; at the end the same wait keeps a polling caller from
        // spinning.
        if (!first_ || next_ >= clip_.frames()) {
            // A stop, a start or a seek ends the wait.
            PlatMonitorWait(monitor_, period, [](void *self) -> BOOL {
                auto *s = static_cast<MultiMediaStream *>(self);
                return !s->running_ || s->first_;
            }, this);
            if (!running_) {
                PlatMonitorLeave(monitor_);
                return kNotRunning;
            }
        }
        // Rechecked after the wait: a seek during it may have moved next_ back from the end.
        if (next_ >= clip_.frames()) {
            PlatMonitorLeave(monitor_);
            return kEndOfStream;
        }
        // The frame is claimed and the monitor left before rendering, so SetState and Seek are not
        // held up by the drawing.
        const int frame = next_++;
        first_ = false;
        PlatMonitorLeave(monitor_);

        const std::vector<uint32_t> picture = clip_.Render(frame);
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        // A failed lock returns its error with the frame already consumed.
        HRESULT hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        if (FAILED(hr))
            return hr;
        auto *base = static_cast<uint8_t *>(desc.lpSurface);
        const int bytes = int(desc.ddpfPixelFormat.dwRGBBitCount / 8);
        // A green mask of 0x03E0 is taken as 5-5-5; any pixel size other than 4 bytes is written
        // as 16-bit 5-5-5 or 5-6-5.
        const bool rgb555 = desc.ddpfPixelFormat.dwGBitMask == 0x03E0;
        // Writing starts at rect's top-left corner and is clipped only at the surface's width and
        // height.
        for (int y = 0; y < clip_.height() && rect.top + y < LONG(desc.dwHeight); y++) {
            for (int x = 0; x < clip_.width() && rect.left + x < LONG(desc.dwWidth); x++) {
                const uint32_t c = picture[size_t(y) * clip_.width() + x];
                uint8_t *p = base + size_t(rect.top + y) * desc.lPitch + size_t(rect.left + x) * bytes;
                if (bytes == 4) {
                    std::memcpy(p, &c, 4);
                } else {
                    // For c = 0x00FF8040 (r 255, g 128, b 64) this gives 0xFC08 as 5-6-5 and
                    // 0x7E08 as 5-5-5.
                    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                    const uint16_t v = rgb555 ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                              : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
                    std::memcpy(p, &v, 2);
                }
            }
        }
        surface->Unlock(desc.lpSurface);
        return S_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
    PlatMonitor *monitor_;
    bool initialised_ = false;
    bool has_video_ = false;
    bool has_audio_ = false;
    IGraphBuilder *graph_ = nullptr;
    IDirectDraw *draw_ = nullptr;
    Clip clip_;
    VideoStream video_;
    // Under the monitor.
    bool running_ = false;
    bool first_ = true;  // the next update draws at once
    // Index of the next frame to draw, from 0 to frames; frames means the end has been reached.
    int next_ = 0;

    friend class VideoStream;
};

// IUnknown and IDirectDrawMediaStream both hand out this object, and the reference lands on the
// owner.
HRESULT VideoStream::QueryInterface(REFIID iid, void **out)
{
    if (out == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown) {
        *out = static_cast<IMediaStream *>(this);
    } else if (iid == IID_IDirectDrawMediaStream) {
        *out = static_cast<IDirectDrawMediaStream *>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The stream lives as long as its owner.
ULONG VideoStream::AddRef()
{
    return owner_->AddRef();
}

ULONG VideoStream::Release()
{
    return owner_->Release();
}

// The flags are ignored; the owner builds the sample.
HRESULT VideoStream::CreateSample(IDirectDrawSurface *surface, const RECT *rect, DWORD,
                                  IDirectDrawStreamSample **sample)
{
    return owner_->NewSample(surface, rect, sample);
}

// Keeps the owner alive while the sample exists; the surface reference was already taken by
// NewSample.
Sample::Sample(MultiMediaStream *owner, IDirectDrawSurface *surface, RECT rect)
    : owner_(owner), surface_(surface), rect_(rect)
{
    owner_->AddRef();
}

Sample::~Sample()
{
    surface_->Release();
    owner_->Release();
}

// Flags, event, APC and data are ignored: each Update runs NextFrame on the caller's thread and
// may block for up to a frame period.
HRESULT Sample::Update(DWORD, HANDLE, void *, DWORD_PTR)
{
    return owner_->NextFrame(surface_, rect_);
}

}  // namespace

HRESULT create_stream(IUnknown *outer, REFIID iid, void **out)
{
    return create<MultiMediaStream, IAMMultiMediaStream>(outer, iid, out);
}

}  // namespace media::ds
