// A game module for the unload tests: while it runs it takes the host window over with its own
// procedure, as the games do, has the caller show a screen over that window, and gives the window back
// before it returns.
#include "win32/windows.h"

namespace {

WNDPROC g_saved = nullptr;
int g_seen = 0;

LRESULT CALLBACK game_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR)
        g_seen++;
    return g_saved ? CallWindowProcA(g_saved, window, message, wParam, lParam)
                   : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Runs `screen(arg)` while the host window is the game's; the cursor messages the game's procedure saw.
extern "C" __attribute__((visibility("default"))) int PlayOverHost(HWND host, void (*screen)(void *), void *arg)
{
    g_seen = 0;
    g_saved = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(host, GWLP_WNDPROC));
    SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(game_proc));
    screen(arg);
    SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_saved));
    g_saved = nullptr;
    return g_seen;
}
