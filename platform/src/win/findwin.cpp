// Top-level windows seen across processes of the same user: each process lists its windows as small
// files in the user's runtime folder ("<pid>-<hwnd>": class, title and the owner's start time, one a
// line), so FindWindowA finds another instance and can ask it to come to the front (a ".raise" file
// that the owner's pump picks up). Entries whose owner no longer runs are removed when seen.
#include <dirent.h>
#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <strings.h>

#include "fsutil.h"
#include "win/wnd.h"
#include "win/xregentry.h"

namespace plat {
namespace {

std::mutex g_x;
struct Foreign {
    long pid;
    unsigned long long start;  // 0: not recorded
    unsigned long long remote;
};
std::vector<Foreign> g_foreign;  // index + base = the HWND handed out
constexpr uintptr_t kForeignBase = 0x7F000000;

std::string dir_name()
{
    const char* r = std::getenv("XDG_RUNTIME_DIR");
    std::string d = r && *r ? std::string(r) : "/tmp/vokplat-" + std::to_string(getuid());
    return d + "/vokplat-windows";
}

std::string dir()
{
    std::string d = dir_name();
    mkdir(d.substr(0, d.rfind('/')).c_str(), 0700);
    mkdir(d.c_str(), 0700);
    return d;
}

// The owner of an entry still runs: its pid and its start time, so that a process that got the pid of
// a killed owner is not taken for it. An entry without a start time (an earlier format, a damaged
// line) cannot tell its owner from a stranger and counts as stale.
bool alive(long pid, unsigned long long start)
{
    unsigned long long now = 0;
    if (start == 0 || !process_start(pid, now)) return false;
    return now == 0 || now == start;
}

bool pid_gone(long pid) { return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// What an entry leaves beside itself: "<entry>.raise", a request its owner never picked up, and
// "<entry>.tmp<pid>.<n>", a write its writer did not finish. Either goes once its owner is gone.
bool leftover_of_gone(const std::string& dir, const std::string& name)
{
    size_t dot = name.find('.');
    XregEntry e;
    if (dot == std::string::npos || !xreg_parse_name(name.substr(0, dot), e)) return false;
    std::string rest = name.substr(dot);
    if (rest == ".raise") return access((dir + "/" + name.substr(0, dot)).c_str(), F_OK) != 0 || pid_gone(e.pid);
    if (rest.rfind(".tmp", 0) != 0) return false;
    char* end = nullptr;
    long writer = std::strtol(rest.c_str() + 4, &end, 10);
    if (end == rest.c_str() + 4 || *end != '.' || !std::isdigit(static_cast<unsigned char>(end[1]))) return false;
    char* tail = nullptr;
    std::strtoul(end + 1, &tail, 10);
    return *tail == '\0' && writer != long(getpid()) && pid_gone(writer);
}

unsigned long long my_start()
{
    unsigned long long s = 0;
    process_start(getpid(), s);
    return s;
}

bool foreign_get(HWND h, Foreign& f)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    if (v < kForeignBase || v >= kForeignBase + 0x100000) return false;
    std::lock_guard<std::mutex> g(g_x);
    size_t i = v - kForeignBase;
    if (i >= g_foreign.size()) return false;
    f = g_foreign[i];
    return true;
}

}  // namespace

void xreg_add(HWND hwnd, const std::string& cls, const std::string& title)
{
    XregEntry e;
    e.cls = cls;
    e.title = title;
    e.start = my_start();
    plat::write_atomic(dir() + "/" + xreg_name(getpid(), reinterpret_cast<uintptr_t>(hwnd)), xreg_text(e));
}

void xreg_remove(HWND hwnd)
{
    std::string p = dir() + "/" + xreg_name(getpid(), reinterpret_cast<uintptr_t>(hwnd));
    std::remove(p.c_str());
    std::remove((p + ".raise").c_str());
}

void xreg_poll()
{
    static auto last = std::chrono::steady_clock::time_point{};
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(50)) return;
    last = now;
    // Looked at twenty times a second by the pump: the folder is read only when an entry came or
    // went since the last look (its change time moved), and a folder not made yet holds no request.
    // The change time has the kernel's coarse tick: a change made just after a look, in the same
    // tick, shows the time that look saw. So a time is taken as seen only by a look made a second or
    // more after it; until then every look reads the folder, however long the pump was away.
    static struct timespec seen{};
    const std::string d = dir_name();
    struct stat st{};
    if (stat(d.c_str(), &st) != 0) return;
    if (st.st_ctim.tv_sec == seen.tv_sec && st.st_ctim.tv_nsec == seen.tv_nsec) return;
    struct timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    seen = wall.tv_sec - st.st_ctim.tv_sec >= 2 ? st.st_ctim : timespec{};
    const std::string mine = std::to_string(getpid()) + "-";
    std::vector<HWND> raise;
    if (DIR* dp = opendir(d.c_str())) {
        while (dirent* e = readdir(dp)) {
            std::string n = e->d_name;
            if (n.rfind(mine, 0) != 0 || n.size() < 7 || n.compare(n.size() - 6, 6, ".raise") != 0) continue;
            unsigned long long h = std::strtoull(n.c_str() + mine.size(), nullptr, 16);
            std::remove((d + "/" + n).c_str());
            raise.push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(h)));
        }
        closedir(dp);
    }
    for (HWND h : raise) {
        log_line("raise request for %p", static_cast<void*>(h));
        if (IsIconic(h)) ShowWindow(h, SW_RESTORE);
        SetForegroundWindow(h);
    }
}

bool xreg_foreign(HWND h)
{
    Foreign f;
    return foreign_get(h, f);
}

bool xreg_foreign_alive(HWND h)
{
    Foreign f;
    return foreign_get(h, f) && alive(f.pid, f.start);
}

bool xreg_raise(HWND h)
{
    Foreign f;
    if (!foreign_get(h, f) || !alive(f.pid, f.start)) return false;
    std::string p = dir() + "/" + xreg_name(f.pid, f.remote) + ".raise";
    std::ofstream o(p);
    return static_cast<bool>(o);
}

}  // namespace plat

using namespace plat;

WIN32_BEGIN

HWND WINAPI FindWindowA(LPCSTR cls, LPCSTR title)
{
    {
        std::lock_guard<std::mutex> g(wlock());
        for (auto& [h, w] : win_all()) {
            if ((w->style & WS_CHILD) || w->destroying) continue;
            if (cls && !IS_INTRESOURCE(cls) && strcasecmp(w->cls->name.c_str(), cls) != 0) continue;
            if (title && w->text != title) continue;
            return h;
        }
    }
    std::string d = dir();
    DIR* dp = opendir(d.c_str());
    if (!dp) return nullptr;
    HWND found = nullptr;
    while (dirent* de = readdir(dp)) {
        std::string n = de->d_name;
        XregEntry e;
        if (!xreg_parse_name(n, e)) {
            if (leftover_of_gone(d, n)) std::remove((d + "/" + n).c_str());
            continue;
        }
        if (e.pid == long(getpid())) continue;
        std::string text;
        if (!read_all(d + "/" + n, text)) continue;
        xreg_parse_text(text, e);
        if (!alive(e.pid, e.start)) {
            std::remove((d + "/" + n).c_str());  // left behind by a process that died
            continue;
        }
        if (cls && !IS_INTRESOURCE(cls) && strcasecmp(e.cls.c_str(), cls) != 0) continue;
        if (title && e.title != title) continue;
        std::lock_guard<std::mutex> g(g_x);
        size_t i = 0;
        for (; i < g_foreign.size(); ++i)
            if (g_foreign[i].pid == e.pid && g_foreign[i].start == e.start && g_foreign[i].remote == e.remote) break;
        if (i == g_foreign.size()) g_foreign.push_back(Foreign{e.pid, e.start, e.remote});
        found = reinterpret_cast<HWND>(kForeignBase + i);
        break;
    }
    closedir(dp);
    return found;
}

WIN32_END
