// Chooses the backend once per process: headless when asked for (VOK_HEADLESS=1, VOK_BACKEND=headless),
// else SDL on the display; no display and no headless request is a clear error, never a hang.
#include "backend/backend.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat {

std::string cp1252_from_utf8(const char* utf8)
{
    // The code points of bytes 0x80..0x9F (0: no character there).
    static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    while (*p) {
        uint32_t cp;
        int more;
        if (*p < 0x80) cp = *p, more = 0;
        else if ((*p & 0xE0) == 0xC0) cp = *p & 0x1F, more = 1;
        else if ((*p & 0xF0) == 0xE0) cp = *p & 0x0F, more = 2;
        else if ((*p & 0xF8) == 0xF0) cp = *p & 0x07, more = 3;
        else { ++p; continue; }  // a stray continuation byte
        ++p;
        bool whole = true;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) { whole = false; break; }
            cp = cp << 6 | (*p & 0x3F);
        }
        if (!whole) continue;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == cp) out += static_cast<char>(0x80 + i);
    }
    return out;
}

namespace {

std::unique_ptr<Backend> g_backend;
std::once_flag g_once;

bool env_on(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

void choose()
{
    const char* want = std::getenv("VOK_BACKEND");
    if ((want && std::strcmp(want, "headless") == 0) || (!want && env_on("VOK_HEADLESS"))) {
        g_backend = make_headless_backend();
        return;
    }
    if (want && *want && std::strcmp(want, "sdl") != 0) {
        std::fprintf(stderr, "platform: unknown VOK_BACKEND '%s' (use sdl or headless)\n", want);
        std::exit(1);
    }
    const char* d = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!d || !*d) && (!wl || !*wl)) {
        std::fprintf(stderr,
                     "platform: no display to open windows on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "          Run on a desktop, or set VOK_HEADLESS=1 to run without one.\n");
        std::exit(1);
    }
    std::string err;
    g_backend = make_sdl_backend(err);
    if (!g_backend) {
        std::fprintf(stderr, "platform: the display could not be opened: %s\n"
                             "          Set VOK_HEADLESS=1 to run without one.\n", err.c_str());
        std::exit(1);
    }
    // The GL libraries SDL loaded (the renderer probe) hook the X display's close. Exit runs handlers
    // in reverse order, before any library is finalised or unmapped: registered now, after those
    // libraries' own, this one closes the display while every hook on it is still there.
    std::atexit([] { g_backend->shut_down(); });
}

}  // namespace

Backend& backend()
{
    std::call_once(g_once, choose);
    return *g_backend;
}

bool backend_is_headless() { return std::strcmp(backend().name(), "headless") == 0; }

}  // namespace plat
