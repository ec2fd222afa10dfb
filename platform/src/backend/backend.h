// The one narrow seam between the window system and what shows it. The window system calls every
// function here on the main thread only, from the message pump, so a backend needs no locking.
// `write` alone is called with the window lock held (it reads a window's store); the others never are.
// (Message boxes and the audio device talk to SDL themselves: msgbox.cpp, sound/audio_device.cpp.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct CursorPicture;

// What the backend needs to know about one top-level window.
struct TopWindow {
    void* hwnd = nullptr;
    std::string title;
    int x = 0, y = 0;          // client origin on the screen
    int w = 0, h = 0;          // client size (the surface size)
    bool visible = false;
    bool fullscreen = false;   // shown on the whole desktop as a mode_w x mode_h screen, aspect kept
    int mode_w = 0, mode_h = 0;
    bool raise = false;        // bring to the front now
};

// A part of a window's client area: x0 <= x < x1, y0 <= y < y1.
struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Input as the backend saw it; the window system turns it into messages.
struct InputEvent {
    enum Kind { KeyDown, KeyUp, Char, MouseMove, ButtonDown, ButtonUp, Wheel, Close, FocusIn, FocusOut } kind;
    void* hwnd = nullptr;      // the top-level window concerned
    int vk = 0;                // KeyDown/KeyUp: virtual key; Char: character byte; Button*: 0 left 1 right 2 middle;
                               // Wheel: the turn, WHEEL_DELTA a notch away from the user
    int x = 0, y = 0;          // Mouse*/Button*: client coordinates of hwnd
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    virtual void screen_size(int& w, int& h) = 0;
    virtual int screen_bits() = 0;

    virtual void* create(const TopWindow& w) = 0;
    virtual void update(void* surface, const TopWindow& w) = 0;
    virtual void destroy(void* surface) = 0;
    // Shows the w x h 0x00RRGGBB pixels of `frame`, the whole client area. The backend may keep the
    // buffer for redrawing, handing one of its own back in exchange (of any size): no frame copied.
    virtual void present(void* surface, std::vector<uint32_t>& frame, int w, int h) = 0;
    // A frame taken from a window's store itself (one with no child shown over it), not from a
    // composed copy: `prepare` readies what the display shows for a w x h frame and answers whether
    // this backend takes frames so; `write` then writes the store's pixels there, touching memory
    // only, all of them or only `part` when that is all that changed since the last frame; `show`
    // sends what was written to the display.
    virtual bool prepare(void* surface, int w, int h) { return false; }
    virtual void write(void* surface, const uint32_t* px, int w, int h, const Area* part) {}
    virtual void show(void* surface) {}
    // The top-level windows whose pictures the display lost since the last call (uncovered,
    // resized): the pump presents them again.
    virtual void exposed(std::vector<void*>& hwnds) {}
    virtual void poll(std::vector<InputEvent>& out) = 0;
    // True when typed text arrives as Char events of its own (the keyboard layout's, accents and all),
    // so that keys give characters only for Enter, Backspace, Tab, Escape and Ctrl combinations.
    virtual bool delivers_text() const { return false; }
    virtual void raise(void* surface) {}
    virtual void warp_mouse(void* surface, int x, int y) {}
    virtual void show_cursor(bool show) {}
    // The cursor to show: `picture` for a module's own cursor (`key` names it, the same key the same
    // picture), null for the system arrow.
    virtual void set_cursor(void* key, const CursorPicture* picture) {}
    // Closes the display at exit: the windows go and later calls do nothing (surfaces handed out
    // stay valid for destroy).
    virtual void shut_down() {}
};

// Typed text (UTF-8) as the bytes WM_CHAR carries: Windows-1252, characters it has no byte for left out.
std::string cp1252_from_utf8(const char* utf8);

// Time a backend spent taking a frame in (texture upload), added to the pump's present statistics.
void note_present_work(uint64_t ns);
// A line in the VOK_LOG log.
void log_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::unique_ptr<Backend> make_headless_backend();
// Returns null with `error` set when no display can be opened.
std::unique_ptr<Backend> make_sdl_backend(std::string& error);

// The backend of this process, chosen on first use (VOK_HEADLESS / VOK_BACKEND / a display present).
Backend& backend();
bool backend_is_headless();

}  // namespace plat
