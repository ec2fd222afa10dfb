// Window longs (procedures handed out as 32-bit tokens), window text and the default window procedure.
#include <algorithm>
#include <cstring>

#include "win/wnd.h"

namespace plat {
namespace {

// Window procedures handed out through the 32-bit GetWindowLongA stand for tokens, as on the real
// system where the value may be a handle that only CallWindowProc understands.
std::vector<WNDPROC> g_proc_tokens;
// Tokens run from 0xFFFF0000 upward, adding an index into g_proc_tokens. As a signed LONG they are
// negative, so they never meet a procedure address that is returned as is, which is at most
// 0x7FFFFFFF. In this file the vector is read and grown only under wlock().
constexpr uint32_t kTokenBase = 0xFFFF0000u;

// An address that fits a positive LONG comes back unchanged. Any other gets a token, the same one
// each time: a linear search finds an earlier slot before a new one is appended. Nothing in this
// file erases a slot, so a token stays usable. Callers here hold wlock().
LONG proc_to_long(WNDPROC p)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    if (v <= 0x7FFFFFFF) return static_cast<LONG>(v);
    for (size_t i = 0; i < g_proc_tokens.size(); ++i)
        if (g_proc_tokens[i] == p) return static_cast<LONG>(kTokenBase + i);
    g_proc_tokens.push_back(p);
    return static_cast<LONG>(kTokenBase + g_proc_tokens.size() - 1);
}

}  // namespace

// Undoes proc_to_long for a value that may have been sign-extended on its way back: 0xFFFF0002
// arriving as 0xFFFFFFFFFFFF0002 has hi 0xFFFFFFFF and lo 0xFFFF0002, giving slot 2. A slot past
// the end gives null, and any other value is taken as the address itself. It takes wlock() itself,
// so call it without the lock.
WNDPROC proc_from_value(uintptr_t v)
{
    uint32_t lo = static_cast<uint32_t>(v);
    uint32_t hi = static_cast<uint32_t>(v >> 32);
    if ((hi == 0 || hi == 0xFFFFFFFFu) && lo >= kTokenBase) {
        size_t i = lo - kTokenBase;
        std::lock_guard<std::mutex> g(wlock());
        return i < g_proc_tokens.size() ? g_proc_tokens[i] : nullptr;
    }
    return reinterpret_cast<WNDPROC>(v);
}

}  // namespace plat

using namespace plat;

WIN32_BEGIN

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->inst);
    // A WS_CHILD window reports its parent here and any other window its owner; setting this index
    // in SetWindowLongPtrA only ever changes the owner.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exstyle);
    case GWLP_USERDATA: return w->userdata;
    case GWLP_ID: return w->id;
    }
    // Extra bytes: a pointer-sized value may sit in any 4-byte slot the class asked for.
    if (index >= 0 && index + 4 <= w->cls->wnd_extra) {
        LONG_PTR v = 0;
        std::memcpy(&v, &w->extra[index], sizeof v);
        return v;
    }
    // Reached for a negative index not handled above, or for extra bytes past what the class asked
    // for.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// Swaps one value under the lock and returns the previous one. Most indices return from inside the
// switch; only the two style indices fall through to the follow-up below.
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    bool style_changed = false;
    LONG_PTR old = 0;
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        switch (index) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            // A zero procedure is refused and the old one stays, yet the old one is still returned
            // as if it had been replaced.
            if (value) w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->inst);
            w->inst = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWLP_HWNDPARENT:
            old = reinterpret_cast<LONG_PTR>(w->owner);
            // The previous owner is returned even for a child window, whose owner this call never
            // changes.
            if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
            return old;
        case GWL_STYLE:
            old = static_cast<LONG>(w->style);
            // WS_VISIBLE keeps its current state whatever the new style says, so a style change
            // here cannot show or hide the window.
            w->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (w->style & WS_VISIBLE);
            style_changed = true;
            break;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exstyle);
            w->exstyle = static_cast<DWORD>(value);
            style_changed = true;
            break;
        case GWLP_USERDATA:
            old = w->userdata;
            w->userdata = value;
            return old;
        case GWLP_ID:
            old = w->id;
            w->id = value;
            return old;
        default:
            if (index >= 0 && index + 4 <= w->cls->wnd_extra) {
                std::memcpy(&old, &w->extra[index], sizeof old);
                std::memcpy(&w->extra[index], &value, sizeof value);
                return old;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The new style may change the frame and so the client area, so the surface is resized to
        // match. Bumping gen marks the window as changed since it was last shown, and mark_dirty
        // has it presented again. All three run while the lock is still held, as they require.
        if (style_changed) {
            // The frame follows the style; the client area and its surface with it.
            resize_surface(w);
            w->gen++;
            mark_dirty(w);
        }
    }
    return old;
}

// This is the 32-bit view. A procedure comes back as proc_to_long encodes it, extra bytes as the
// 4-byte LONG at index, and any other negative index as the pointer-sized value cut to 32 bits.
LONG WINAPI GetWindowLongA(HWND hwnd, int index)
{
    if (index == GWL_WNDPROC) {
        LONG_PTR p = GetWindowLongPtrA(hwnd, index);
        // The lock is taken again after GetWindowLongPtrA has released it, because g_proc_tokens
        // is touched only under the lock.
        std::lock_guard<std::mutex> g(wlock());
        return p ? proc_to_long(reinterpret_cast<WNDPROC>(p)) : 0;
    }
    if (index >= 0) {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        // Only 4 bytes are read, so with wnd_extra 8 index 4 is the last one accepted; index 5
        // fails with ERROR_INVALID_PARAMETER.
        if (!w || index + 4 > w->cls->wnd_extra) {
            SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LONG v;
        std::memcpy(&v, &w->extra[index], sizeof v);
        return v;
    }
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value)
{
    if (index == GWL_WNDPROC) {
        // The LONG is zero-extended before decoding, so a token such as 0xFFFF0001 reaches
        // proc_from_value with hi 0 and still finds slot 1. A zero value decodes to null, which
        // SetWindowLongPtrA refuses, so the procedure stays as it was.
        WNDPROC p = proc_from_value(static_cast<uintptr_t>(static_cast<uint32_t>(value)));
        LONG_PTR old = SetWindowLongPtrA(hwnd, index, reinterpret_cast<LONG_PTR>(p));
        std::lock_guard<std::mutex> g(wlock());
        // The replaced procedure is handed back in the same 32-bit form, which CallWindowProcA or
        // this function can decode later.
        return old ? proc_to_long(reinterpret_cast<WNDPROC>(old)) : 0;
    }
    if (index >= 0) {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w || index + 4 > w->cls->wnd_extra) {
            SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        LONG old;
        std::memcpy(&old, &w->extra[index], sizeof old);
        std::memcpy(&w->extra[index], &value, sizeof value);
        return old;
    }
    // Other negative indices go through the pointer-sized setter, so a style set here still
    // resizes and redraws the window.
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

WORD WINAPI SetWindowWord(HWND hwnd, int index, WORD value)
{
    std::lock_guard<std::mutex> g(wlock());
    Window* w = win_get(hwnd);
    // A bad handle or range returns 0 without setting an error, so a failure looks the same as a
    // slot that holds 0.
    if (!w || index < 0 || index + 2 > w->cls->wnd_extra) return 0;
    WORD old;
    std::memcpy(&old, &w->extra[index], sizeof old);
    std::memcpy(&w->extra[index], &value, sizeof value);
    return old;
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Accepts both a token from the 32-bit calls and a real address. An unknown token or null
    // calls nothing and gives 0.
    WNDPROC p = proc_from_value(reinterpret_cast<uintptr_t>(proc));
    return p ? p(hwnd, msg, wp, lp) : 0;
}

int WINAPI GetWindowTextA(HWND hwnd, LPSTR buf, int size)
{
    if (!buf || size <= 0) return 0;
    // size goes in as the buffer length counting the terminator. The default handler copies at
    // most size - 1 characters and returns how many: "Hello" into size 4 gives "Hel" and 3.
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buf)));
}

int WINAPI GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text)
{
    // A dead handle fails here without any message being sent.
    if (!IsWindow(hwnd)) return FALSE;
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        std::lock_guard<std::mutex> g(wlock());
        if (Window* w = win_get(hwnd))
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
        return TRUE;
    }
    case WM_SETTEXT: {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w) return FALSE;
        w->text = lp ? reinterpret_cast<const char*>(lp) : "";
        // A text change counts as a title change, so gen is bumped for it to be shown again.
        w->gen++;
        return TRUE;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        char* buf = reinterpret_cast<char*>(lp);
        // wp is the buffer size including the terminator; 0 writes nothing and returns 0.
        if (!w || !buf || wp == 0) return 0;
        size_t n = std::min<size_t>(wp - 1, w->text.size());
        std::memcpy(buf, w->text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wp are used internally by the system, so they are masked before
        // matching.
        switch (wp & 0xFFF0) {
        // It is sent as WM_CLOSE so the window procedure can handle the close itself; only this
        // default handling destroys the window.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 of lp is the context code, set while Alt is held. Alt+F4 therefore posts a close
        // to the top-level window that holds hwnd.
        if (wp == VK_F4 && (lp & (1 << 29))) {
            HWND top = hwnd;
            {
                std::lock_guard<std::mutex> g(wlock());
                // The top-level window is looked up under the lock, which is released before
                // posting. If none is found, hwnd itself gets the message.
                if (Window* t = top_of(win_get(hwnd))) top = t->hwnd;
            }
            PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH br;
        RECT r;
        {
            std::lock_guard<std::mutex> g(wlock());
            Window* w = win_get(hwnd);
            // The brush and rectangle are copied out so FillRect runs without the lock. Without a
            // class brush nothing is erased and 0 says so; the rectangle covers the whole client
            // surface, sw by sh.
            if (!w || !w->cls->background) return 0;
            br = w->cls->background;
            r = RECT{0, 0, w->sw, w->sh};
        }
        FillRect(reinterpret_cast<HDC>(wp), &r, br);
        return 1;
    }
    case WM_SETCURSOR: {
        HWND parent = nullptr;
        HCURSOR cur = nullptr;
        {
            std::lock_guard<std::mutex> g(wlock());
            Window* w = win_get(hwnd);
            if (!w) return FALSE;
            if (w->style & WS_CHILD) parent = w->parent;
            cur = w->cls->cursor;
        }
        // A child asks its parent first, and a TRUE from the parent ends the search before the
        // class cursor is considered.
        if (parent && SendMessageA(parent, WM_SETCURSOR, wp, lp)) return TRUE;
        // The class cursor is set only over the client area; elsewhere FALSE leaves the choice to
        // others.
        if (LOWORD(lp) == HTCLIENT && cur) {
            SetCursor(cur);
            return TRUE;
        }
        return FALSE;
    }
    // No frame parts are reported: every point counts as client area.
    case WM_NCHITTEST: return HTCLIENT;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_ACTIVATE:
        // Any activation, by click or otherwise, moves the keyboard focus to the window.
        if (LOWORD(wp) != WA_INACTIVE) SetFocus(hwnd);
        return 0;
    }
    return 0;
}

WIN32_END
