// DirectSound: sound objects and buffers over the mixer.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "sound/dsound_class.h"
#include "sound/mixer.h"
#include "vokplat/sound.h"
#include "win32/dsound.h"

namespace plat::sound {
namespace {


// Only the exact value "none" counts; any other value, empty included, leaves sound available
// here.
bool no_sound_hardware()
{
    const char* v = std::getenv("VOK_AUDIO_DEVICE");
    return v && std::strcmp(v, "none") == 0;
}

// Accepts plain PCM only: 8 or 16 bits, one or two channels, consistent block size and byte rate.
// cbSize is not looked at (PCM has no extra bytes).
bool pcm_format(const WAVEFORMATEX& w, PcmFormat& f)
{
    if (w.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (w.nChannels != 1 && w.nChannels != 2) return false;
    if (w.wBitsPerSample != 8 && w.wBitsPerSample != 16) return false;
    if (w.nSamplesPerSec < DSBFREQUENCY_MIN || w.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    // block is bytes per frame: 2 channels of 16 bits give 4, so 44100 Hz must come with
    // nAvgBytesPerSec 176400.
    unsigned block = w.nChannels * w.wBitsPerSample / 8u;
    if (w.nBlockAlign != block || w.nAvgBytesPerSec != w.nSamplesPerSec * block) return false;
    f.channels = w.nChannels;
    f.bits = w.wBitsPerSample;
    f.rate = w.nSamplesPerSec;
    f.block = uint16_t(block);
    return true;
}

// Buffers take serials from 1 upward, leaving 0 as VokSoundBufferSerial's answer for a null
// buffer.
std::atomic<uint32_t> g_serial{1};

// A DirectSound buffer that is also a mixer voice and can be lost. The playback state it inherits
// (pcm, pos, rate, playing, looping, gains) is shared with the mixer, so methods change it under
// Guard. A primary buffer has no pcm, so methods that touch the data test primary() first.
class Buffer final : public IDirectSoundBuffer, public Voice, public Losable {
public:
    Buffer(DWORD caps, std::shared_ptr<Pcm> data) : caps_(caps)
    {
        pcm = std::move(data);
        serial = g_serial.fetch_add(1);
        if (pcm) rate = pcm->fmt.rate;
        end = UINT32_MAX;  // a play runs to the end of the data
        // register_losable is called under the same lock that lose() runs under.
        Guard g;
        register_losable(this);
    }

    bool primary() const { return (caps_ & DSBCAPS_PRIMARYBUFFER) != 0; }

    // A duplicate: same data, volume, pan and frequency; its own position, stopped.
    Buffer* duplicate()
    {
        // The new buffer gets a copy of the shared_ptr, so both buffers use one Pcm, and data
        // written through either one's Lock is heard by both.
        auto* d = new Buffer(caps_, pcm);
        Guard g;
        d->volume_ = volume_;
        d->pan_ = pan_;
        d->rate = rate;
        // The gains are derived from volume and pan, so they are recomputed once those are copied.
        d->update_gains();
        return d;
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectSoundBuffer)) {
            AddRef();
            *ppv = static_cast<IDirectSoundBuffer*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // refs_ starts at 1 for the creator's reference.
        ULONG left = --refs_;
        if (left == 0) {
            {
                // The voice is stopped and the buffer unregistered under the lock before the
                // delete, so that neither the mixer's voices nor the losable list still name it.
                Guard g;
                voice_stop(*this);
                unregister_losable(this);
            }
            delete this;
        }
        return left;
    }

    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override
    {
        Guard g;
        DWORD p = 0, w = 0;
        // A primary buffer has no data, so both of its cursors stay 0.
        if (!primary()) {
            DWORD size = DWORD(pcm->bytes.size());
            // pos holds the frame index in its high 32 bits; shifting and multiplying by block
            // gives a byte offset. For example, frame 100 of 16-bit stereo is byte 400.
            p = DWORD(pos >> 32) * pcm->fmt.block;
            if (p >= size) p = 0;
            w = p;
            if (playing) {
                // Mixing runs ahead of the play cursor by about 10 ms.
                DWORD lead = (rate / 100 + 1) * pcm->fmt.block;
                w = DWORD((uint64_t(p) + lead) % size);
            }
        }
        if (play) *play = p;
        if (write) *write = w;
        return DS_OK;
    }

    HRESULT GetStatus(LPDWORD status) override
    {
        if (!status) return DSERR_INVALIDPARAM;
        Guard g;
        DWORD s = 0;
        // A primary buffer reports its own playing flag; Play still sets looping for it.
        if (primary() ? primary_playing_ : playing) s |= DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
        if (lost_) s |= DSBSTATUS_BUFFERLOST;
        *status = s;
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, LPDWORD bytes1, LPVOID* ptr2, LPDWORD bytes2,
                 DWORD flags) override
    {
        if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
        Guard g;
        if (lost_) return DSERR_BUFFERLOST;
        if (primary()) return DSERR_PRIOLEVELNEEDED;
        DWORD size = DWORD(pcm->bytes.size());
        // This uses the same 10 ms lead as GetCurrentPosition's write cursor, here wrapped modulo
        // size rather than reset to 0.
        if (flags & DSBLOCK_FROMWRITECURSOR) {
            DWORD p = DWORD(pos >> 32) * pcm->fmt.block;
            offset = playing ? DWORD((uint64_t(p) + (rate / 100 + 1) * pcm->fmt.block) % size) : p % size;
        }
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        // Lock hands out pointers straight into the shared data with no copy, which is why Unlock
        // only checks the pointers.
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        uint8_t* base = pcm->bytes.data();
        // A range crossing the end is split. For example, size 1000, offset 900 and bytes 300 give
        // 100 bytes at 900 and 200 from the start.
        DWORD first = std::min(bytes, size - offset);
        *ptr1 = base + offset;
        *bytes1 = first;
        // Without ptr2, the wrapped part is not handed out; bytes1 still stops at the end of the
        // data.
        if (ptr2) *ptr2 = bytes > first ? base : nullptr;
        if (bytes2) *bytes2 = ptr2 && bytes > first ? bytes - first : 0;
        return DS_OK;
    }

    HRESULT Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) override
    {
        Guard g;
        if (primary()) return DSERR_INVALIDCALL;
        if (!inside(ptr1, bytes1) || (ptr2 && !inside(ptr2, bytes2))) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override
    {
        if (reserved != 0 || priority != 0) return DSERR_INVALIDPARAM;
        // A primary buffer can only be played looping.
        if (primary() && !(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
        ensure_output();
        Guard g;
        if (lost_) return DSERR_BUFFERLOST;
        looping = (flags & DSBPLAY_LOOPING) != 0;
        if (primary()) {
            primary_playing_ = true;
        } else if (playing) {
            voice_relog(*this);
        } else {
            voice_start(*this);
        }
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override
    {
        Guard g;
        if (primary()) return DSERR_INVALIDCALL;
        if (position >= pcm->bytes.size()) return DSERR_INVALIDPARAM;
        // The byte offset is rounded down to a whole frame and put in the high 32 bits. For
        // example, 403 in a buffer with a 4-byte block becomes frame 100.
        pos = uint64_t(position / pcm->fmt.block) << 32;
        return DS_OK;
    }

    HRESULT SetVolume(LONG volume) override
    {
        if (!(caps_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        Guard g;
        volume_ = volume;
        update_gains();
        return DS_OK;
    }

    HRESULT SetPan(LONG pan) override
    {
        if (!(caps_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        Guard g;
        pan_ = pan;
        update_gains();
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD frequency) override
    {
        if (!(caps_ & DSBCAPS_CTRLFREQUENCY) || primary()) return DSERR_CONTROLUNAVAIL;
        if (frequency != DSBFREQUENCY_ORIGINAL &&
            (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        Guard g;
        // DSBFREQUENCY_ORIGINAL brings back the rate the data was created with.
        rate = frequency == DSBFREQUENCY_ORIGINAL ? pcm->fmt.rate : frequency;
        return DS_OK;
    }

    HRESULT Stop() override
    {
        Guard g;
        if (primary())
            primary_playing_ = false;
        else
            voice_stop(*this);
        return DS_OK;
    }

    HRESULT Restore() override
    {
        Guard g;
        // Silence is written as 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
        // Restore on a buffer that is not lost changes nothing.
        if (lost_) {
            // The memory came back, its contents did not: the owner fills it again.
            if (pcm) std::fill(pcm->bytes.begin(), pcm->bytes.end(), pcm->fmt.bits == 8 ? 0x80 : 0);
            lost_ = false;
        }
        return DS_OK;
    }

    // Voice: a play that does not loop ended; the next Play starts from the beginning.
    void on_finished(uint64_t) override { pos = 0; }

    // Losable, under the lock.
    void lose() override
    {
        // A primary buffer has no voice to stop, only its own flag.
        if (!primary()) voice_stop(*this);
        primary_playing_ = false;
        lost_ = true;
    }

private:
    bool inside(const void* p, DWORD n) const
    {
        if (!pcm || !p) return false;
        auto* b = static_cast<const uint8_t*>(p);
        const uint8_t* base = pcm->bytes.data();
        // The start must lie within the data, with the end pointer itself allowed for n of 0, and
        // n must fit in the bytes left after it.
        return b >= base && b <= base + pcm->bytes.size() && n <= size_t(base + pcm->bytes.size() - b);
    }
    void update_gains()
    {
        float g = db_gain(volume_);
        // Pan lowers only the opposite side: pan 1000 passes -1000 for the left gain and 0 for the
        // right, while pan -1000 does the reverse.
        gain_l = g * db_gain(pan_ > 0 ? -pan_ : 0);
        gain_r = g * db_gain(pan_ < 0 ? pan_ : 0);
    }

    std::atomic<ULONG> refs_{1};
    DWORD caps_;
    LONG volume_ = 0;
    LONG pan_ = 0;
    bool lost_ = false;
    bool primary_playing_ = false;
};

class Device final : public IDirectSound {
public:
    // The class factory creates the device uninitialised, so Initialize must succeed before
    // buffers or cooperative levels are accepted; DirectSoundCreate initialises it at once.
    explicit Device(bool initialised) : initialised_(initialised) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirectSound)) {
            AddRef();
            *ppv = static_cast<IDirectSound*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        ULONG left = --refs_;
        // Buffers live on their own; they stay usable until their owner releases them.
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, IUnknown* outer) override
    {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (!desc) return DSERR_INVALIDPARAM;
        if (outer) return DSERR_NOAGGREGATION;
        if (!initialised_) return DSERR_UNINITIALIZED;
        if (desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary buffer takes neither a size nor a format and gets no data behind it.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
            *out = new Buffer(desc->dwFlags, nullptr);
            return DS_OK;
        }
        if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
        PcmFormat fmt;
        if (!pcm_format(*desc->lpwfxFormat, fmt)) return DSERR_BADFORMAT;
        std::shared_ptr<Pcm> data;
        // Only an allocation failure from make_pcm becomes DSERR_OUTOFMEMORY; other exceptions are
        // not caught.
        try {
            data = make_pcm(fmt, desc->dwBufferBytes);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        *out = new Buffer(desc->dwFlags, std::move(data));
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override
    {
        if (!duplicate) return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        if (!original) return DSERR_INVALIDPARAM;
        if (!initialised_) return DSERR_UNINITIALIZED;
        auto* b = static_cast<Buffer*>(original);
        if (b->primary()) return DSERR_INVALIDCALL;
        *duplicate = b->duplicate();
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override
    {
        if (!initialised_) return DSERR_UNINITIALIZED;
        if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }

    HRESULT Initialize(const GUID* device) override
    {
        if (initialised_) return DSERR_ALREADYINITIALIZED;
        static const GUID kNull{};
        if (device && !IsEqualGUID(*device, kNull)) return DSERR_NODRIVER;
        // With VOK_AUDIO_DEVICE set to "none", Initialize fails as if no driver existed, so
        // DirectSoundCreate returns DSERR_NODRIVER.
        if (no_sound_hardware()) return DSERR_NODRIVER;
        initialised_ = true;
        return DS_OK;
    }

private:
    std::atomic<ULONG> refs_{1};
    std::atomic<bool> initialised_;
    std::atomic<DWORD> level_{0};
};

}  // namespace

HRESULT dsound_class_create(IUnknown* outer, REFIID riid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* d = new Device(false);
    // On success QueryInterface adds a reference (1 to 2), and this Release drops the creation one
    // (back to 1), leaving the caller the only holder. On failure the count falls to 0 and the
    // device is deleted.
    HRESULT hr = d->QueryInterface(riid, out);
    d->Release();
    return hr;
}

namespace {
// The class is creatable through CoCreateInstance from the moment the library is loaded.
const bool g_registered = [] {
    // This runs during static initialisation, so the class is registered before any code calls
    // CoCreateInstance for it.
    PlatRegisterComClass(CLSID_DirectSound, dsound_class_create);
    return true;
}();
}  // namespace

}  // namespace plat::sound

using namespace plat::sound;

extern "C" {

PLATFORM_API HRESULT WINAPI DirectSoundCreate(const GUID* device, LPDIRECTSOUND* ds, IUnknown* outer)
{
    if (!ds) return DSERR_INVALIDPARAM;
    *ds = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    auto* d = new Device(false);
    HRESULT hr = d->Initialize(device);
    if (FAILED(hr)) {
        // The count is still 1 here, so this Release deletes the device.
        d->Release();
        return hr;
    }
    *ds = d;
    return DS_OK;
}

PLATFORM_API uint32_t VokSoundBufferSerial(const void* buffer)
{
    if (!buffer) return 0;
    auto* b = static_cast<const IDirectSoundBuffer*>(buffer);
    // Casting through IDirectSoundBuffer first gives the right adjustment for Buffer's several
    // bases, so callers must pass the pointer handed out as an IDirectSoundBuffer.
    return static_cast<const Buffer*>(b)->serial;
}

}  // extern "C"
