// The present the games do every frame: a 640x480 16-bit DIB (5-6-5 bit fields or 5-5-5) handed to
// SetDIBitsToDevice or StretchDIBits 1:1 into a window, against memcpy of the same 614,400 bytes.
// The run measures the headless backend first, then starts itself again on the sdl backend (on
// $DISPLAY, or on an Xvfb of its own when there is none and Xvfb is installed), where each frame is
// also pumped: composed, written into the window (its texture, or its own surface where no GPU draws:
// the label names the path) and shown. There the time column is the transfer plus the pump's
// composing and upload (VokPresentWork); the display's own swap is in the `shown_us` counter (the
// whole frame, swap included). `memcpys` is the time column over a memcpy of the same 614,400 bytes
// timed in the same process (BM_Memcpy of the same part shows that reference too).
// The sdl part ends in full screen: the window on a 640x480 display mode, each frame scaled to fill
// the display with its aspect kept (BM_FullScreen*), beside SDL's own scaled blit of a frame to the
// same size (BM_SdlBlitScaled, nearest as ours; BM_SdlBlitScaledLinear, its smooth SoftStretchLinear).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vokplat/window.h"
#include "win32/ddraw.h"
#include "win32/windows.h"

extern char** environ;

namespace {

constexpr int kW = 640, kH = 480;
constexpr size_t kBytes = size_t{kW} * kH * 2;

void finish(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes)); }

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> a(kBytes, 1), b(kBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::ClobberMemory();
    }
    finish(state);
}

// A plain 5-6-5 -> 0x00RRGGBB loop over the same pixels: what any converter must at least do.
void BM_Convert565Loop(benchmark::State& state) {
    std::vector<uint16_t> a(size_t{kW} * kH, 0x1234);
    std::vector<uint32_t> b(a.size());
    for (auto _ : state) {
        for (size_t i = 0; i < a.size(); ++i) {
            uint32_t v = a[i];
            b[i] = (v >> 11) << 19 | ((v >> 5) & 63) << 10 | (v & 31) << 3;
        }
        benchmark::ClobberMemory();
    }
    finish(state);
}

struct Frame {
    std::vector<uint8_t> info;
    std::vector<uint16_t> bits;
    const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// A bottom-up picture of random colours, 5-6-5 as bit fields or 5-5-5 as BI_RGB.
Frame frame(bool is565) {
    Frame f;
    f.info.assign(sizeof(BITMAPINFOHEADER) + 12, 0);
    BITMAPINFOHEADER hd{sizeof(BITMAPINFOHEADER), kW, kH, 1, 16, DWORD(is565 ? BI_BITFIELDS : BI_RGB), 0, 0, 0, 0, 0};
    std::memcpy(f.info.data(), &hd, sizeof hd);
    if (is565) {
        uint32_t m[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(f.info.data() + sizeof hd, m, sizeof m);
    }
    std::mt19937 rng(7);
    f.bits.resize(size_t{kW} * kH);
    for (uint16_t& p : f.bits) p = uint16_t(rng());
    return f;
}

HWND window() {
    static HWND w = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "bench_present";
        RegisterClassA(&wc);
        HWND h = CreateWindowExA(0, "bench_present", "bench_present", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr,
                                 nullptr, nullptr, nullptr);
        VokPump();
        return h;
    }();
    return w;
}

bool g_pump = false;  // the sdl run: every frame is also shown

// Seconds for one memcpy of the frame's bytes, timed here: the best mean of warm batches, so that
// another process's burst does not flatter the ratios.
double memcpy_seconds() {
    static double s = [] {
        std::vector<uint8_t> a(kBytes, 1), b(kBytes);
        double best = 1;
        for (int batch = 0; batch < 20; ++batch) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < 100; ++i) {
                std::memcpy(b.data(), a.data(), kBytes);
                benchmark::ClobberMemory();
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / 100);
        }
        return best;
    }();
    return s;
}

// How the sdl backend shows the bench's window: the renderer's name, or the window's own surface.
std::string sdl_path() {
    for (Uint32 id = 1; id < 64; ++id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        if (!w || std::strcmp(SDL_GetWindowTitle(w), "bench_present") != 0) continue;
        SDL_Renderer* r = SDL_GetRenderer(w);
        SDL_RendererInfo info;
        if (!r) return "window surface";
        return SDL_GetRendererInfo(r, &info) == 0 ? std::string("texture, ") + info.name : "texture";
    }
    return "";
}

void present(benchmark::State& state, bool is565, bool stretch) {
    Frame f = frame(is565);
    HWND h = window();
    HDC dc = GetDC(h);
    using Clock = std::chrono::steady_clock;
    const double copy = memcpy_seconds();
    double shown = 0, pumped = 0, timed = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        if (stretch)
            StretchDIBits(dc, 0, 0, kW, kH, 0, 0, kW, kH, f.bits.data(), f.bmi(), DIB_RGB_COLORS, SRCCOPY);
        else
            SetDIBitsToDevice(dc, 0, 0, kW, kH, 0, 0, 0, kH, f.bits.data(), f.bmi(), DIB_RGB_COLORS);
        Clock::time_point t1 = Clock::now();
        if (g_pump) {
            unsigned long long before = 0, after = 0;
            VokPresentWork(nullptr, &before);
            VokPump();
            VokPresentWork(nullptr, &after);
            shown += std::chrono::duration<double>(Clock::now() - t0).count();
            pumped += double(after - before) * 1e-9;
            const double t = std::chrono::duration<double>(t1 - t0).count() + double(after - before) * 1e-9;
            state.SetIterationTime(t);
            timed += t;
        } else {
            timed += std::chrono::duration<double>(t1 - t0).count();
        }
        benchmark::ClobberMemory();
    }
    ReleaseDC(h, dc);
    state.counters["memcpys"] = benchmark::Counter(timed / double(state.iterations()) / copy);
    if (g_pump) {
        state.SetLabel(sdl_path());
        state.counters["pump_us"] = benchmark::Counter(pumped * 1e6 / double(state.iterations()));
        state.counters["shown_us"] = benchmark::Counter(shown * 1e6 / double(state.iterations()));
    }
    finish(state);
}

void BM_SetDIBitsToDevice565(benchmark::State& s) { present(s, true, false); }
void BM_SetDIBitsToDevice555(benchmark::State& s) { present(s, false, false); }
void BM_StretchDIBits565(benchmark::State& s) { present(s, true, true); }
void BM_StretchDIBits555(benchmark::State& s) { present(s, false, true); }

// SDL's own upload of the same frame (32-bit, 1,228,800 bytes) into a streaming texture of the
// renderer it picks here: the floor under the backend's texture path on this display (the path it
// takes where a GPU draws; without one, as on Xvfb, it writes the window's own surface instead).
void BM_SdlUpdateTexture(benchmark::State& state) {
    SDL_Window* w = SDL_CreateWindow("upload", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
    SDL_Texture* t = r ? SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kW, kH) : nullptr;
    if (!t) {
        state.SkipWithError("no SDL texture");
    } else {
        std::vector<uint32_t> px(size_t{kW} * kH, 0x123456);
        for (auto _ : state) {
            SDL_UpdateTexture(t, nullptr, px.data(), kW * 4);
            benchmark::ClobberMemory();
        }
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(r, &info) == 0) state.SetLabel(info.name);
    }
    if (t) SDL_DestroyTexture(t);
    if (r) SDL_DestroyRenderer(r);
    if (w) SDL_DestroyWindow(w);
    finish(state);
}

// The bench's window on a 640x480x16 display mode (as the program's full screen sets it): from then
// on every frame is scaled to fill the display with its aspect kept. False when no mode could be set.
bool full_screen() {
    static bool set = [] {
        HWND h = window();
        IDirectDraw* dd = nullptr;
        if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK || !dd) return false;
        if (dd->SetCooperativeLevel(h, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK ||
            dd->SetDisplayMode(kW, kH, 16) != DD_OK)
            return false;
        SetWindowPos(h, nullptr, 0, 0, kW, kH, SWP_NOZORDER);
        // The window takes the display's size (and the manager's full-screen state) over a few pumps.
        for (int i = 0; i < 20; ++i) {
            VokPump();
            SDL_Delay(10);
        }
        return true;  // kept for the process: the mode lasts until it ends
    }();
    return set;
}

// The size of the display the full-screen window covers, for the labels.
std::string display_size() {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return "?";
    return std::to_string(m.w) + "x" + std::to_string(m.h);
}

// The same frames as the 1:1 presents, shown full screen: written into the window scaled to the
// display (nearest pixel), borders kept.
void full_screen_present(benchmark::State& state) {
    if (!full_screen()) {
        state.SkipWithError("no display mode");
        return;
    }
    present(state, true, false);
    state.SetLabel(sdl_path() + ", 640x480 on " + display_size());
}

// SDL's own scaled blit of the same frame (32-bit) into a surface of the display's size in the
// window surface's layout, with the size the full-screen picture has there: the reference for the
// scaling part of the full-screen present. `linear`: SDL's smooth stretch instead.
void sdl_blit_scaled(benchmark::State& state, bool linear) {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) m.w = 1024, m.h = 768;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGB888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, m.w, m.h, 32, SDL_PIXELFORMAT_RGB888);
    if (!src || !dst) {
        state.SkipWithError("no SDL surfaces");
    } else {
        SDL_FillRect(src, nullptr, 0x123456);
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        // The largest 4:3 rectangle, centred (the sizes the full-screen present uses).
        SDL_Rect r{0, 0, m.w, m.h};
        if (int64_t(m.w) * kH <= int64_t(m.h) * kW)
            r.h = int((int64_t(kH) * m.w * 2 + kW) / (2 * kW));
        else
            r.w = int((int64_t(kW) * m.h * 2 + kH) / (2 * kH));
        r.x = (m.w - r.w) / 2;
        r.y = (m.h - r.h) / 2;
        for (auto _ : state) {
            SDL_Rect d = r;
            if (linear)
                SDL_SoftStretchLinear(src, nullptr, dst, &d);
            else
                SDL_BlitScaled(src, nullptr, dst, &d);
            benchmark::ClobberMemory();
        }
        state.SetLabel("640x480 to " + std::to_string(r.w) + "x" + std::to_string(r.h) + (linear ? ", linear" : ", nearest"));
    }
    if (src) SDL_FreeSurface(src);
    if (dst) SDL_FreeSurface(dst);
    finish(state);
}
void BM_SdlBlitScaled(benchmark::State& s) { sdl_blit_scaled(s, false); }
void BM_SdlBlitScaledLinear(benchmark::State& s) { sdl_blit_scaled(s, true); }

void register_all(const char* part) {
    auto name = [&](const char* n) { return std::string(n) + "/" + part; };
    benchmark::RegisterBenchmark(name("BM_Memcpy").c_str(), BM_Memcpy);
    if (!g_pump) benchmark::RegisterBenchmark(name("BM_Convert565Loop").c_str(), BM_Convert565Loop);
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> all[] = {{"BM_SetDIBitsToDevice565", BM_SetDIBitsToDevice565},
                                              {"BM_SetDIBitsToDevice555", BM_SetDIBitsToDevice555},
                                              {"BM_StretchDIBits565", BM_StretchDIBits565},
                                              {"BM_StretchDIBits555", BM_StretchDIBits555}};
    for (auto [n, fn] : all) {
        auto* b = benchmark::RegisterBenchmark(name(n).c_str(), fn);
        if (g_pump) b->UseManualTime();
    }
    if (g_pump) {
        benchmark::RegisterBenchmark(name("BM_SdlUpdateTexture").c_str(), BM_SdlUpdateTexture);
        // Last: the display mode, once set, stays for the rest of the process.
        benchmark::RegisterBenchmark(name("BM_SdlBlitScaled").c_str(), BM_SdlBlitScaled);
        benchmark::RegisterBenchmark(name("BM_SdlBlitScaledLinear").c_str(), BM_SdlBlitScaledLinear);
        benchmark::RegisterBenchmark(name("BM_FullScreenSetDIBitsToDevice565").c_str(), full_screen_present)
            ->UseManualTime();
    }
}

// The table as usual, keeping each present's `memcpys` (one a repetition) for the goals after it.
class Goals : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> memcpys;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto c = r.counters.find("memcpys");
            if (r.run_type == Run::RT_Iteration && !r.error_occurred && c != r.counters.end())
                memcpys[r.benchmark_name()].push_back(c->second);
        }
    }

    // The median of a present's runs (with their range) against its goal.
    void print(const char* what, const std::string& name, double goal) const {
        auto it = memcpys.find(name);
        if (it == memcpys.end() || it->second.empty()) return;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        std::printf("  %s: %.1f memcpys a frame (median of %zu, %.1f-%.1f; goal <= %.0f): %s\n", what, median, v.size(),
                    v.front(), v.back(), goal, median <= goal ? "met" : "NOT met");
    }
};

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Starts an Xvfb of our own on a free display; its pid, or -1.
pid_t start_xvfb(std::string& display) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten",
                       "tcp"});
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = pid > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
    close(fds[0]);
    if (n <= 0) {
        if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + std::to_string(std::atoi(buf));
    return pid;
}

// Whether SDL reaches an X server on $DISPLAY (asked in this process, which shows nothing itself).
bool x_server_answers() {
    if (SDL_VideoInit("x11") != 0) return false;
    SDL_VideoQuit();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool sdl = argc > 1 && std::strcmp(argv[1], "--sdl") == 0;
    std::vector<char*> rest{argv[0]};
    for (int i = sdl ? 2 : 1; i < argc; ++i) rest.push_back(argv[i]);
    int n = int(rest.size());
    g_pump = sdl;
    setenv("VOK_BACKEND", sdl ? "sdl" : "headless", 1);
    benchmark::Initialize(&n, rest.data());
    register_all(sdl ? "sdl" : "headless");
    static const char* const kPaths[] = {"plain loop", "SSE2", "AVX2"};
    std::printf("pixel rows: %s\n", kPaths[std::clamp(VokPixelPath(-1), 0, 2)]);
    Goals goals;
    benchmark::RunSpecifiedBenchmarks(&goals);
    benchmark::Shutdown();
    if (sdl) {
        std::printf("\nThrough the display (%s, SDL's %s driver):\n", std::getenv("DISPLAY"), SDL_GetCurrentVideoDriver());
        goals.print("1:1 present, SetDIBitsToDevice 565", "BM_SetDIBitsToDevice565/sdl/manual_time", 15);
        goals.print("full screen scaled, SetDIBitsToDevice 565", "BM_FullScreenSetDIBitsToDevice565/sdl/manual_time", 25);
        return 0;
    }

    // The same frames through the sdl backend, in a process of their own (one backend per process).
    std::fflush(stdout);
    pid_t xvfb = -1;
    const char* d = std::getenv("DISPLAY");
    // A DISPLAY no X server answers on would have SDL show the frames in memory instead (its
    // offscreen driver), figures that are not the display's: an Xvfb of our own is used then too.
    const bool answers = d && *d && x_server_answers();
    if (d && *d && !answers) {
        std::printf("no X server answers on DISPLAY %s\n", d);
        std::fflush(stdout);
    }
    if (!answers) {
        std::string display;
        xvfb = start_xvfb(display);
        if (xvfb < 0) {
            std::printf("sdl part skipped: no X server on DISPLAY and no Xvfb could be started\n");
            return 0;
        }
        setenv("DISPLAY", display.c_str(), 1);
    }
    setenv("SDL_RENDER_VSYNC", "0", 1);  // frames as fast as they come, not at the screen's rate
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> args{"/proc/self/exe", "--sdl"};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    pid_t child = spawn(args);
    int status = 1;
    if (child > 0) waitpid(child, &status, 0);
    if (xvfb > 0) kill(xvfb, SIGTERM), waitpid(xvfb, nullptr, 0);
    return child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
