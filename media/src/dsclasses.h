// What the stand-in classes behind the DirectShow kinds share: the .mzi clip the graph and the
// multimedia stream play, and how an object of one of the classes is made.
#pragma once

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "dshow.h"
#include "library.h"
#include "mzifile.h"
#include "mzipixels.h"

namespace media::ds {

// A whole .mzi file read into memory and checked, with the picture its frames have drawn so far.
class Clip {
public:
    HRESULT Load(const char16_t *file)
    {
        if (file == nullptr)
            return E_POINTER;
        const std::string path = narrow_ansi(file);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return HRESULT_FROM_WIN32(GetLastError());
        DWORD size = GetFileSize(h, nullptr);
        bool read = size != INVALID_FILE_SIZE;
        if (read) {
            try {
                data_.assign(size, 0);
            } catch (const std::bad_alloc &) {
                CloseHandle(h);
                return E_OUTOFMEMORY;
            }
            DWORD got = 0;
            read = ReadFile(h, data_.data(), size, &got, nullptr) && got == size;
        }
        CloseHandle(h);
        std::string why;
        if (!read || !mzi::parse(data_.data(), data_.size(), movie_, why)) {
            data_.clear();
            return kCannotRender;
        }
        width_ = movie_.right - movie_.left;
        height_ = movie_.bottom - movie_.top;
        canvas_.assign(size_t(width_) * height_, 0);
        return S_OK;
    }

    bool loaded() const { return !data_.empty(); }
    int frames() const { return int(movie_.frames.size()); }
    int fps() const { return std::max<int>(movie_.fps, 1); }
    // At least 1 ms: a rate above 1000 must not turn the waits into busy loops.
    DWORD period() const { return DWORD(std::max(1000 / fps(), 1)); }
    int width() const { return width_; }
    int height() const { return height_; }
    const mzi::Movie &movie() const { return movie_; }
    const uint8_t *data() const { return data_.data(); }

    // Draws frame n over the picture; answers a copy of it (top-down 0x00RRGGBB).
    std::vector<uint32_t> Render(int n)
    {
        std::lock_guard<std::mutex> g(mu_);
        mzi::render_frame(movie_, data_.data(), size_t(std::clamp(n, 0, frames() - 1)), canvas_.data(), width_,
                          height_);
        return canvas_;
    }
    std::vector<uint32_t> Picture()
    {
        std::lock_guard<std::mutex> g(mu_);
        return canvas_;
    }

private:
    std::vector<uint8_t> data_;
    mzi::Movie movie_;
    int width_ = 0, height_ = 0;
    std::mutex mu_;
    std::vector<uint32_t> canvas_;
};

template <class T, class I>
HRESULT create(IUnknown *outer, REFIID iid, void **out)
{
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    T *object = new T;
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

// The multimedia stream class (dsstream.cpp).
HRESULT create_stream(IUnknown *outer, REFIID iid, void **out);

}  // namespace media::ds
