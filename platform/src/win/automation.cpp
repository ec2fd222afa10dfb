// Automation: the input script, the log of windows and presents, and captures of client areas to PNG.
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <strings.h>

#include "vokplat/png.h"
#include "clock.h"
#include "fsutil.h"
#include "sound/mixer.h"
#include "vokplat/msgbox.h"
#include "vokplat/save.h"
#include "vokplat/window.h"
#include "win/wnd.h"

namespace plat {

// Turns a character into a virtual key and whether Shift must be held; when it returns false,
// run_event's "char" command sends the character alone as a Char event.
bool char_to_vk(int ch, int& vk, bool& shift);

namespace {

std::mutex g_auto;  // guards everything in this file; never held while taking the window lock

// ---- log ----
FILE* g_log = nullptr;
// Set on the first call whatever the outcome, so VOK_LOG is looked at and opened only once; if it
// is unset, empty or cannot be opened, g_log stays null and every later log_line drops its text.
bool g_log_opened = false;

// Only called from log_line, with g_auto already held, so the first-call check does not race.
FILE* log_file()
{
    if (!g_log_opened) {
        g_log_opened = true;
        const char* p = std::getenv("VOK_LOG");
        // "-" sends the log to stderr; any other non-empty value is a file name opened for
        // writing, which empties an existing file.
        if (p && *p) g_log = std::strcmp(p, "-") == 0 ? stderr : std::fopen(p, "w");
    }
    return g_log;
}

// ---- frames kept for captures after a window is gone ----
struct Frame {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
};
std::map<HWND, Frame> g_frames;  // the last few destroyed windows only
// The keys of g_frames in the order they were first remembered. A window that is remembered again
// keeps its old place, so eviction goes by first arrival. Once more than kFramesKept entries are
// held, the front one is erased from both containers.
std::deque<HWND> g_frame_order;
constexpr size_t kFramesKept = 8;
// The window last given to remember_frame. write_exit_capture falls back to it when no visible
// top-level window is left.
HWND g_last_top = nullptr;

// Client pixels are 0x00RRGGBB words; the writer takes RGB bytes.
bool write_png(const char* path, const uint32_t* px, int w, int h)
{
    // The buffer is sized with size_t so w * h * 3 is not worked out in int. Each word gives its
    // red, green and blue bytes in that order: 0x00336699 becomes 0x33, 0x66, 0x99, and the top
    // byte is dropped.
    if (!path || w <= 0 || h <= 0) return false;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(px[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(px[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(px[i]);
    }
    return PlatWritePngRgb(path, w, h, rgb.data());
}

// Tries a live composition of the window under the window lock first. Only when that fails does it
// look for a frame kept after the window was destroyed. The two locks are taken one after the
// other and never nested, which keeps the rule stated at g_auto.
bool capture(HWND hwnd, Frame& f)
{
    {
        std::lock_guard<std::mutex> g(wlock());
        if (compose(hwnd, f.px, f.w, f.h)) return true;
    }
    std::lock_guard<std::mutex> g(g_auto);
    auto it = g_frames.find(hwnd);
    if (it == g_frames.end()) return false;
    f = it->second;
    return true;
}

// ---- recorded sound to WAVE ----
// 16-bit stereo PCM at the mixer's rate; the whole file or nothing.
bool write_wav(const char* path, const std::vector<int16_t>& samples)
{
    // Each int16 sample takes 2 bytes. The RIFF size field holds 36 + data and must fit in 32
    // bits, hence the bound. For example, 1000 samples give 2000 data bytes, a RIFF size of 2036
    // and a 2044-byte file.
    const uint64_t data = uint64_t(samples.size()) * 2;
    if (!path || !*path || data > 0xFFFFFFFFull - 36) return false;
    std::vector<uint8_t> b;
    b.reserve(44 + size_t(data));
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    put(uint32_t(36 + data), 4);
    tag("WAVE");
    tag("fmt ");
    // The fmt chunk: 16 bytes long, format 1, 2 channels, the mixer rate, a byte rate of rate * 4
    // (two channels of two bytes), a block of 4 bytes and 16 bits per sample.
    put(16, 4);
    put(1, 2);  // PCM
    put(2, 2);
    put(sound::kOutRate, 4);
    put(sound::kOutRate * 4, 4);
    put(4, 2);
    put(16, 2);
    tag("data");
    put(uint32_t(data), 4);
    // Samples go out little-endian through put; the cast to uint16_t keeps the two's-complement
    // bits of negative values.
    for (int16_t v : samples) put(uint16_t(v), 2);
    return PlatWriteFileAtomic(path, b.data(), b.size());
}

// "audio FILE.wav": the mix recorded since the last one goes to FILE ("-": nowhere) and a new
// recording starts.
void run_audio(const std::string& file)
{
    std::vector<int16_t> samples;
    // When the recorder hands nothing back, the line is logged as FAILED and no file is written,
    // not even for "-".
    if (!sound::recorder_take(samples)) {
        log_line("audio %s FAILED (an audio device plays the sound, nothing is recorded)", file.c_str());
        return;
    }
    if (file == "-") {
        // Samples are interleaved stereo, so the frame count is half the sample count.
        log_line("audio - %zu frames left out", samples.size() / 2);
        return;
    }
    const bool ok = write_wav(file.c_str(), samples);
    log_line("audio %s %s %zu frames", file.c_str(), ok ? "ok" : "FAILED", samples.size() / 2);
}

// ---- input script ----
struct Event {
    // An absolute time in clock_now_ms milliseconds, worked out when the script was parsed.
    uint64_t due;
    int line;
    std::string cmd;
    std::vector<std::string> args;
    std::string rest;  // text after the command, for "char"
};
std::deque<Event> g_events;
std::string g_target;  // class or title chosen by "window"; empty: the active window

// Lookups run in order. First the name table, ignoring case. Then a single letter or digit,
// upper-cased ("a" gives 'A'). Then F1 to F12. Then a hex code such as "0x41", masked to its low
// byte. Anything else gives 0, which parse_script reports as an unknown key. So "F13" and "0x100"
// are both refused.
int vk_by_name(const std::string& n)
{
    static const struct {
        const char* name;
        int vk;
    } names[] = {{"BACK", VK_BACK},     {"BACKSPACE", VK_BACK}, {"TAB", VK_TAB},       {"RETURN", VK_RETURN},
                 {"ENTER", VK_RETURN},  {"SHIFT", VK_SHIFT},    {"CONTROL", VK_CONTROL}, {"CTRL", VK_CONTROL},
                 {"MENU", VK_MENU},     {"ALT", VK_MENU},       {"PAUSE", VK_PAUSE},   {"ESCAPE", VK_ESCAPE},
                 {"ESC", VK_ESCAPE},    {"SPACE", VK_SPACE},    {"PRIOR", VK_PRIOR},   {"PAGEUP", VK_PRIOR},
                 {"NEXT", VK_NEXT},     {"PAGEDOWN", VK_NEXT},  {"END", VK_END},       {"HOME", VK_HOME},
                 {"LEFT", VK_LEFT},     {"UP", VK_UP},          {"RIGHT", VK_RIGHT},   {"DOWN", VK_DOWN},
                 {"INSERT", VK_INSERT}, {"DELETE", VK_DELETE},  {"CAPITAL", VK_CAPITAL}};
    for (auto& e : names)
        if (strcasecmp(e.name, n.c_str()) == 0) return e.vk;
    if (n.size() == 1 && isalnum(static_cast<unsigned char>(n[0]))) return toupper(static_cast<unsigned char>(n[0]));
    if ((n[0] == 'F' || n[0] == 'f') && n.size() <= 3 && isdigit(static_cast<unsigned char>(n[1]))) {
        int k = std::atoi(n.c_str() + 1);
        if (k >= 1 && k <= 12) return VK_F1 + k - 1;
    }
    if (n.size() > 2 && n[0] == '0' && (n[1] == 'x' || n[1] == 'X')) return static_cast<int>(std::strtol(n.c_str(), nullptr, 16)) & 0xFF;
    return 0;
}

// Accepts the ID names with or without the ID prefix, in any case, or a plain number. Text that is
// not a number gives 0 from atoi, and parse_script refuses any result at or below 0.
int answer_by_name(const std::string& n)
{
    static const struct {
        const char* name;
        int id;
    } ids[] = {{"IDOK", 1}, {"OK", 1}, {"IDCANCEL", 2}, {"CANCEL", 2}, {"IDABORT", 3}, {"ABORT", 3},
               {"IDRETRY", 4}, {"RETRY", 4}, {"IDIGNORE", 5}, {"IGNORE", 5}, {"IDYES", 6}, {"YES", 6},
               {"IDNO", 7}, {"NO", 7}};
    for (auto& e : ids)
        if (strcasecmp(e.name, n.c_str()) == 0) return e.id;
    return std::atoi(n.c_str());
}

// Builds the new events in locals and replaces g_events only once every line is valid, so a script
// with an error leaves the queued events as they were. Callers hold g_auto. A bare time counts
// from the moment of loading. A "+" time counts from the previous line's time, whichever form that
// line used. So "100 key A", "+50 key B", "20 move 1 2" are due at 100, 150 and 20 ms; the sort
// puts the third first.
bool parse_script(const std::string& text, std::string& err)
{
    std::deque<Event> evs;
    std::vector<int> answers;
    std::istringstream in(text);
    std::string line;
    uint64_t base = clock_now_ms(), last = base;
    int n = 0;
    static const char* known[] = {"key", "keydown", "keyup", "char", "move", "click", "down", "up", "dblclick", "wheel",
                                  "close", "focus", "unfocus", "answer", "capture", "window", "audio"};
    while (std::getline(in, line)) {
        ++n;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t p = line.find_first_not_of(" \t");
        // Blank and '#' lines are skipped, but n has already been counted, so error messages still
        // name the line as it stands in the file.
        if (p == std::string::npos || line[p] == '#') continue;
        std::istringstream ls(line.substr(p));
        std::string t, cmd;
        ls >> t >> cmd;
        char* end = nullptr;
        bool rel = !t.empty() && t[0] == '+';
        unsigned long long v = std::strtoull(t.c_str() + (rel ? 1 : 0), &end, 10);
        // The time must be the whole first token: strtoull has to stop at its end, so "12ms" is
        // refused.
        if (t.empty() || !end || *end || cmd.empty()) {
            err = "line " + std::to_string(n) + ": expected '<ms> <command> ...'";
            return false;
        }
        bool ok = false;
        for (const char* k : known) ok |= cmd == k;
        if (!ok) {
            err = "line " + std::to_string(n) + ": unknown command '" + cmd + "'";
            return false;
        }
        Event e;
        e.due = rel ? last + v : base + v;
        last = e.due;
        e.line = n;
        e.cmd = cmd;
        std::string rest;
        std::getline(ls, rest);
        size_t q = rest.find_first_not_of(" \t");
        e.rest = q == std::string::npos ? "" : rest.substr(q);
        std::istringstream as(e.rest);
        for (std::string a; as >> a;) e.args.push_back(a);
        // Answers do not become timed events. Their ids are gathered and handed to the message-box
        // answer queue, in file order, only after the whole script has parsed; their times are
        // ignored.
        if (cmd == "answer") {
            int id = e.args.empty() ? 0 : answer_by_name(e.args[0]);
            if (id <= 0) {
                err = "line " + std::to_string(n) + ": unknown answer";
                return false;
            }
            answers.push_back(id);
            continue;
        }
        // These argument checks are what let run_event read args[0], args[1] and args[2] without
        // bounds checks.
        if ((cmd == "key" || cmd == "keydown" || cmd == "keyup") && (e.args.empty() || !vk_by_name(e.args[0]))) {
            err = "line " + std::to_string(n) + ": unknown key";
            return false;
        }
        if ((cmd == "move" || cmd == "click" || cmd == "down" || cmd == "up" || cmd == "dblclick") &&
            e.args.size() < 2) {
            err = "line " + std::to_string(n) + ": expected X Y";
            return false;
        }
        if (cmd == "wheel" && e.args.size() < 3) {
            err = "line " + std::to_string(n) + ": expected X Y N";
            return false;
        }
        if (cmd == "audio" && e.rest.empty()) {
            err = "line " + std::to_string(n) + ": expected a file name or -";
            return false;
        }
        evs.push_back(e);
    }
    // A stable sort keeps lines with the same due time in file order.
    std::stable_sort(evs.begin(), evs.end(), [](const Event& a, const Event& b) { return a.due < b.due; });
    g_events = std::move(evs);
    // A newly loaded script starts out aimed at the active window again.
    g_target.clear();
    for (int a : answers) PlatMsgBoxPushAnswer(a);
    return true;
}

// Only visible top-level windows that are not being destroyed count. A non-empty want matches a
// class name, ignoring case, or a title exactly. Of several matches, the last one seen in win_all
// wins.
HWND script_target(const std::string& want)
{
    std::lock_guard<std::mutex> g(wlock());
    HWND best = nullptr;
    for (auto& [h, w] : win_all()) {
        if ((w->style & WS_CHILD) || w->destroying || !(w->style & WS_VISIBLE)) continue;
        if (!want.empty() && strcasecmp(w->cls->name.c_str(), want.c_str()) != 0 && w->text != want) continue;
        best = h;  // the newest wins
    }
    return best;
}

// The optional third argument picks the button: 1 for "right", 2 for "middle", otherwise 0 (left).
int button_of(const std::vector<std::string>& a)
{
    if (a.size() < 3) return 0;
    if (a[2] == "right") return 1;
    if (a[2] == "middle") return 2;
    return 0;
}

// Runs without g_auto held, because it takes the window lock and log_line takes g_auto. "window"
// and "audio" need no window. Other commands go to the active window when no target is set; if
// there is none, they go to the newest visible top-level window. With a target set, only
// script_target's match is used.
void run_event(const Event& e)
{
    if (e.cmd == "window") {
        g_target = e.rest;
        return;
    }
    if (e.cmd == "audio") {  // the mix is the process's, not a window's
        run_audio(e.rest);
        log_line("script line %d: %s %s", e.line, e.cmd.c_str(), e.rest.c_str());
        return;
    }
    HWND top = g_target.empty() ? GetActiveWindow() : nullptr;
    if (!top) top = script_target(g_target);
    if (!top) {
        log_line("script line %d: no window for '%s'", e.line, e.cmd.c_str());
        return;
    }
    auto ev = [&](InputEvent::Kind k, int vk = 0, int x = 0, int y = 0) {
        InputEvent ie{k, top, vk, x, y};
        input_event(ie);
    };
    auto xy = [&](int i) { return std::atoi(e.args[i].c_str()); };
    // "key" sends a press and a release, "keydown" only the press, "keyup" only the release.
    if (e.cmd == "key" || e.cmd == "keydown" || e.cmd == "keyup") {
        int vk = vk_by_name(e.args[0]);
        if (e.cmd != "keyup") ev(InputEvent::KeyDown, vk);
        if (e.cmd != "keydown") ev(InputEvent::KeyUp, vk);
    } else if (e.cmd == "char") {
        // Each byte of the text after "char" is typed on its own. A byte with a key is wrapped in
        // Shift when needed. A byte without one is sent as a bare Char event.
        for (unsigned char c : e.rest) {
            int vk;
            bool shift;
            if (char_to_vk(c, vk, shift)) {
                if (shift) ev(InputEvent::KeyDown, VK_SHIFT);
                ev(InputEvent::KeyDown, vk);
                // A backend that types text itself gets no character from the key (TranslateMessage).
                if (backend().delivers_text()) ev(InputEvent::Char, c);
                ev(InputEvent::KeyUp, vk);
                if (shift) ev(InputEvent::KeyUp, VK_SHIFT);
            } else {
                ev(InputEvent::Char, c);
            }
        }
    } else if (e.cmd == "move") {
        ev(InputEvent::MouseMove, 0, xy(0), xy(1));
    } else if (e.cmd == "click" || e.cmd == "dblclick") {
        int b = button_of(e.args);
        ev(InputEvent::MouseMove, 0, xy(0), xy(1));
        // "dblclick" sends two press/release pairs at one point after a single move; "click" sends
        // one.
        for (int i = 0; i < (e.cmd == "click" ? 1 : 2); ++i) {
            ev(InputEvent::ButtonDown, b, xy(0), xy(1));
            ev(InputEvent::ButtonUp, b, xy(0), xy(1));
        }
    } else if (e.cmd == "down" || e.cmd == "up") {
        ev(InputEvent::MouseMove, 0, xy(0), xy(1));
        ev(e.cmd == "down" ? InputEvent::ButtonDown : InputEvent::ButtonUp, button_of(e.args), xy(0), xy(1));
    } else if (e.cmd == "wheel") {
        ev(InputEvent::MouseMove, 0, xy(0), xy(1));
        // N counts notches and may be negative: "wheel 10 20 -2" sends -2 * WHEEL_DELTA at 10,20.
        ev(InputEvent::Wheel, xy(2) * WHEEL_DELTA, xy(0), xy(1));
    } else if (e.cmd == "close") {
        ev(InputEvent::Close);
    } else if (e.cmd == "focus") {
        ev(InputEvent::FocusIn);
    } else if (e.cmd == "unfocus") {
        ev(InputEvent::FocusOut);
    } else if (e.cmd == "capture") {
        Frame f;
        // The file name is the rest of the line as written, spaces included.
        bool ok = capture(top, f) && write_png(e.rest.c_str(), f.px.data(), f.w, f.h);
        log_line("capture %s %s", e.rest.c_str(), ok ? "ok" : "FAILED");
    }
    // Commands that reach a window are logged after they run; a capture therefore logs two lines.
    log_line("script line %d: %s %s", e.line, e.cmd.c_str(), e.rest.c_str());
}

// Writes VOK_CAPTURE; false (with a message) when it is asked for and cannot be written.
bool write_exit_capture()
{
    // Returns true when VOK_CAPTURE is unset or empty. Otherwise it uses the last visible
    // top-level window in win_all. Failing that, it uses the last window whose frame was
    // remembered, so a program whose windows are all gone can still leave a picture.
    const char* path = std::getenv("VOK_CAPTURE");
    if (!path || !*path) return true;
    HWND h;
    {
        std::lock_guard<std::mutex> g(wlock());
        h = nullptr;
        for (auto& [k, w] : win_all())
            if (!(w->style & WS_CHILD) && (w->style & WS_VISIBLE)) h = k;
    }
    if (!h) {
        std::lock_guard<std::mutex> g(g_auto);
        h = g_last_top;
    }
    Frame f;
    if (!h || !capture(h, f)) {
        std::fprintf(stderr, "platform: the exit capture %s has no window to show\n", path);
        return false;
    }
    if (!write_png(path, f.px.data(), f.w, f.h)) {
        std::fprintf(stderr, "platform: could not write the exit capture %s: %s\n", path, std::strerror(errno));
        return false;
    }
    return true;
}

// atexit needs a function returning void, so the result is dropped here.
void exit_capture() { write_exit_capture(); }

// Shared with VokLoadInputScript and VokLoadInputScriptText. Once any of them has run call_once,
// the VOK_INPUT_SCRIPT lambda can no longer run.
std::once_flag g_env_script;

// g_auto is held across the parse because parse_script replaces g_events and g_target, which
// script_pump reads under the same lock.
bool load_text(const char* text)
{
    std::string err;
    std::lock_guard<std::mutex> g(g_auto);
    if (!parse_script(text ? text : "", err)) {
        std::fprintf(stderr, "platform: input script: %s\n", err.c_str());
        return false;
    }
    return true;
}

bool load_file(const char* path)
{
    // A folder opens like a file and reads as nothing: the read's error is what refuses it.
    std::string text;
    if (!path || !read_all(path, text)) {
        std::fprintf(stderr, "platform: input script %s cannot be read: %s\n", path ? path : "(null)",
                     path ? std::strerror(errno) : "no name");
        return false;
    }
    return load_text(text.c_str());
}

// A named script that cannot be read or parsed ends the process with status 2 on the first pump or
// load.
void load_env_script()
{
    std::call_once(g_env_script, [] {
        const char* p = std::getenv("VOK_INPUT_SCRIPT");
        if (p && *p && !load_file(p)) {
            std::fprintf(stderr, "platform: input script %s could not be used\n", p);
            // Exit status 2 is used for a script given in the environment that cannot be used.
            std::exit(2);
        }
    });
}

}  // namespace

bool headless() { return backend_is_headless(); }

// Each line is stamped with clock_now_ms and flushed at once. Holding g_auto keeps lines from
// different threads whole.
void log_line(const char* fmt, ...)
{
    std::lock_guard<std::mutex> g(g_auto);
    FILE* f = log_file();
    if (!f) return;
    std::fprintf(f, "[%llu] ", static_cast<unsigned long long>(clock_now_ms()));
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f, fmt, ap);
    va_end(ap);
    std::fputc('\n', f);
    std::fflush(f);
}

// The first window logged registers the exit capture, so the capture only runs in processes that
// made a window.
void log_window(const char* what, Window* w)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(exit_capture);
    }
    log_line("window %s %p class=\"%s\" title=\"%s\" %dx%d", what, static_cast<void*>(w->hwnd), w->cls->name.c_str(),
             w->text.c_str(), w->sw, w->sh);
}

// Copies the pixels and makes this window the fallback for the exit capture. The map keeps at most
// kFramesKept entries, dropping the earliest remembered.
void remember_frame(HWND top, const std::vector<uint32_t>& px, int w, int h)
{
    std::lock_guard<std::mutex> g(g_auto);
    if (!g_frames.count(top)) g_frame_order.push_back(top);
    g_frames[top] = Frame{px, w, h};
    g_last_top = top;
    while (g_frame_order.size() > kFramesKept) {
        g_frames.erase(g_frame_order.front());
        g_frame_order.pop_front();
    }
}

void quit_capture(MSG* quit)
{
    // Only the quit code can still tell that the capture failed: an exit status is fixed before the
    // capture at exit runs. A program that quits with 0 then ends with 1.
    if (!is_main_thread() || !std::getenv("VOK_CAPTURE")) return;
    if (!write_exit_capture() && quit->wParam == 0) quit->wParam = 1;
}

uint64_t script_next_due()
{
    std::lock_guard<std::mutex> g(g_auto);
    // UINT64_MAX stands for "nothing queued".
    return g_events.empty() ? UINT64_MAX : g_events.front().due;
}

void script_load() { load_env_script(); }

// Runs every event already due, one at a time. Each is popped under g_auto and run after the lock
// is released, because run_event takes the window lock and logs. A script loaded while events run
// is seen on the next turn of the loop.
void script_pump()
{
    load_env_script();
    for (;;) {
        Event e;
        {
            std::lock_guard<std::mutex> g(g_auto);
            if (g_events.empty() || g_events.front().due > clock_now_ms()) return;
            e = g_events.front();
            g_events.pop_front();
        }
        run_event(e);
    }
}

}  // namespace plat

using namespace plat;

WIN32_BEGIN

// A script loaded by the program wins over VOK_INPUT_SCRIPT.
BOOL VokLoadInputScriptText(const char* text)
{
    // The empty call_once marks the environment script as handled, so VOK_INPUT_SCRIPT is never
    // loaded once the program has loaded its own.
    std::call_once(g_env_script, [] {});
    return load_text(text);
}

BOOL VokLoadInputScript(const char* path)
{
    std::call_once(g_env_script, [] {});
    return load_file(path);
}

void VokLog(const char* area, const char* text) { log_line("%s %s", area ? area : "", text ? text : ""); }

// With px null, only the size is reported. capacity counts pixels, not bytes, and a buffer that is
// too small fails without copying anything.
BOOL VokCaptureWindow(HWND hwnd, uint32_t* px, int capacity, int* w, int* h)
{
    Frame f;
    if (!capture(hwnd, f)) return FALSE;
    if (w) *w = f.w;
    if (h) *h = f.h;
    if (px) {
        if (capacity < f.w * f.h) return FALSE;
        std::memcpy(px, f.px.data(), f.px.size() * sizeof(uint32_t));
    }
    return TRUE;
}

BOOL VokCaptureWindowPng(HWND hwnd, const char* path)
{
    Frame f;
    return capture(hwnd, f) && write_png(path, f.px.data(), f.w, f.h);
}

WIN32_END
