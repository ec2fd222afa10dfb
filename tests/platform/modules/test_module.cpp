// A test module: reports its entry calls through the debug output and reaches the static counter.
#include <cstdio>

#include "vokplat/export.h"
#include "vokplat/module.h"
#include "win32/windows.h"

extern "C" int PlatTestCounterBump(void);

namespace {
HINSTANCE g_instance = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    char line[128];
    snprintf(line, sizeof line, "%s reason=%u instance=%p\n", MODULE_NAME, reason, static_cast<void*>(instance));
    OutputDebugStringA(line);
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
#ifdef REFUSE_ATTACH
    if (reason == DLL_PROCESS_ATTACH) return FALSE;
#endif
    return TRUE;
}
VOK_DLL_ENTRY(DllMain)

VOK_EXPORT int ModBump(void) { return PlatTestCounterBump(); }
VOK_EXPORT HINSTANCE ModInstance(void) { return g_instance; }

namespace {
WNDPROC g_hostProc = nullptr;

LRESULT CALLBACK ModWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return g_hostProc ? CallWindowProcA(g_hostProc, w, m, wp, lp) : DefWindowProcA(w, m, wp, lp);
}

void CALLBACK ModTimerProc(HWND, UINT, UINT_PTR, DWORD) {}
}  // namespace

// Leaves behind what a careless module leaves: its procedure on `host`, a class of its own and a
// thread timer that calls into it.
VOK_EXPORT void ModLeaveBehind(HWND host) {
    g_hostProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ModWindowProc)));
    WNDCLASSA wc{};
    wc.lpfnWndProc = ModWindowProc;
    wc.hInstance = g_instance;
    wc.lpszClassName = "PlatLeftover" MODULE_NAME;
    RegisterClassA(&wc);
    SetTimer(nullptr, 0, 10, ModTimerProc);
}
