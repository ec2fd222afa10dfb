// Windows and messages: creation and destruction order, subclassing, Send vs Post, cross-thread sends,
// timers on the virtual clock, WM_CHAR translation and double-click rules.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "helpers.h"
#include "vokplat/clock.h"

namespace {

// Creates a parent with two children, checks the parent's creation sequence and title, then checks
// the order of WM_DESTROY and WM_NCDESTROY when the parent is destroyed along with its children.
TEST(Windows, CreateAndDestroyOrder) {
    recs().clear();
    const char* cls = rec_class();
    HWND p = CreateWindowExA(0, cls, "parent", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(p);
    HWND c1 = CreateWindowExA(0, cls, "c1", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, p, nullptr, nullptr, nullptr);
    HWND c2 = CreateWindowExA(0, cls, "c2", WS_CHILD | WS_VISIBLE, 10, 0, 10, 10, p, nullptr, nullptr, nullptr);
    ASSERT_TRUE(c1 && c2);
    // Only these four kinds are compared, so any other messages sent while creating the window do
    // not affect the result.
    EXPECT_EQ(msgs_of(p, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    char title[16];
    // The return value is the number of characters copied, without the terminator: "parent" gives
    // 6, which fits in the 16-byte buffer.
    EXPECT_EQ(GetWindowTextA(p, title, sizeof title), 6);
    EXPECT_STREQ(title, "parent");

    // Clearing the records here leaves only the messages caused by the destruction for the loop
    // below.
    recs().clear();
    ASSERT_TRUE(DestroyWindow(p));
    std::vector<std::pair<HWND, UINT>> seen;
    for (auto& r : recs())
        if (r.msg == WM_DESTROY || r.msg == WM_NCDESTROY) seen.push_back({r.hwnd, r.msg});
    // The parent's WM_DESTROY comes first. Each child then finishes completely, WM_DESTROY then
    // WM_NCDESTROY, in creation order with c1 before c2. The parent's WM_NCDESTROY comes last.
    std::vector<std::pair<HWND, UINT>> want{{p, WM_DESTROY},   {c1, WM_DESTROY}, {c1, WM_NCDESTROY},
                                            {c2, WM_DESTROY},  {c2, WM_NCDESTROY}, {p, WM_NCDESTROY}};
    EXPECT_EQ(seen, want);
    EXPECT_FALSE(IsWindow(p));
    EXPECT_FALSE(IsWindow(c1));
    // A second destroy of the same handle fails and sets ERROR_INVALID_WINDOW_HANDLE, which the
    // next line reads.
    EXPECT_FALSE(DestroyWindow(p));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Records every message. Returning -1 from WM_CREATE makes CreateWindowExA fail; every other
// message goes to the default procedure.
LRESULT CALLBACK refuse_create(HWND h, UINT m, WPARAM w, LPARAM l) {
    recs().push_back({h, m, w, l});
    if (m == WM_CREATE) return -1;
    return DefWindowProcA(h, m, w, l);
}

// Covers a creation refused by WM_CREATE, a creation with an unknown class, and an owned popup
// being destroyed before its owner.
TEST(Windows, RefusedCreateDestroysAndOwnedGoFirst) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = refuse_create;
    wc.lpszClassName = "refuser";
    RegisterClassA(&wc);
    recs().clear();
    // The class was registered as "refuser" and is found here as "REFUSER". The refused window
    // still receives WM_DESTROY and WM_NCDESTROY after WM_CREATE, and the call returns null.
    EXPECT_EQ(CreateWindowExA(0, "REFUSER", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(msgs_of(nullptr, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(CreateWindowExA(0, "nosuch", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));

    // An owned window goes before its owner.
    const char* cls = rec_class();
    HWND owner = CreateWindowExA(0, cls, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A WS_POPUP created with a parent handle becomes an owned window; GetParent of it returns the
    // owner.
    HWND owned = CreateWindowExA(WS_EX_TOOLWINDOW, cls, "", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetParent(owned), owner);
    recs().clear();
    DestroyWindow(owner);
    // At least four records are needed: WM_DESTROY and WM_NCDESTROY for each of the two windows.
    // The first record belongs to the owned window, so it is torn down before the owner's own
    // WM_DESTROY.
    ASSERT_GE(recs().size(), 4u);
    EXPECT_EQ(recs().front().hwnd, owned);
    EXPECT_FALSE(IsWindow(owned));
}

// Holds the order in which the procedures saw WM_USER, outermost first, because each one pushes
// its entry before calling down.
std::vector<std::string> g_chain;
// The procedure sub_a replaced, read back from SetWindowLongPtrA: base_proc.
WNDPROC g_prev_a = nullptr;
// The 32-bit GWL_WNDPROC value read while sub_a was installed, used by sub_b to call down.
LONG g_prev_b = 0;

LRESULT CALLBACK base_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) g_chain.push_back("base");
    // Answers WM_USER with 7. sub_a adds 10 and sub_b adds 100, so the full chain sub_b, sub_a,
    // base_proc returns 117.
    return m == WM_USER ? 7 : DefWindowProcA(h, m, w, l);
}
LRESULT CALLBACK sub_a(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) g_chain.push_back("a");
    return CallWindowProcA(g_prev_a, h, m, w, l) + (m == WM_USER ? 10 : 0);
}
LRESULT CALLBACK sub_b(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) g_chain.push_back("b");
    // The previous procedure came through the 32-bit GetWindowLongA: CallWindowProc takes it as it is.
    return CallWindowProcA(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(g_prev_b)), h, m, w, l) +
           (m == WM_USER ? 100 : 0);
}

// Chains two subclass procedures through both the pointer-sized and the 32-bit window longs,
// unhooks one, and checks the user data, extra bytes and style longs.
TEST(Windows, SubclassingChainsAndWindowLongs) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = base_proc;
    // Four extra bytes give one 32-bit slot at offset 0; offset 4 is already out of range.
    wc.cbWndExtra = 4;
    wc.lpszClassName = "subbase";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "subbase", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(h);
    // SetWindowLongPtrA returns the procedure it replaced, here the class procedure.
    g_prev_a = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub_a)));
    EXPECT_EQ(g_prev_a, base_proc);
    // Read after sub_a was installed, so this value stands for sub_a.
    g_prev_b = GetWindowLongA(h, GWL_WNDPROC);
    // 32-bit window longs stand for the procedure: setting one back gives the same procedure.
    LONG before = SetWindowLongA(h, GWL_WNDPROC, g_prev_b);
    EXPECT_EQ(before, g_prev_b);
    SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub_b));
    g_chain.clear();
    // Works out as 7 from base_proc, +10 from sub_a, +100 from sub_b, which is 117.
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 117);
    EXPECT_EQ(g_chain, (std::vector<std::string>{"b", "a", "base"}));

    // Restoring the previous procedure unhooks the outer one.
    SetWindowLongA(h, GWL_WNDPROC, g_prev_b);
    g_chain.clear();
    // With sub_b gone only sub_a and base_proc run: 7 + 10 = 17.
    EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 17);
    EXPECT_EQ(g_chain, (std::vector<std::string>{"a", "base"}));

    int local = 0;
    // GWLP_USERDATA keeps the full pointer, so the address comes back unchanged.
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&local));
    EXPECT_EQ(reinterpret_cast<int*>(GetWindowLongPtrA(h, GWLP_USERDATA)), &local);
    // The old value of a fresh extra-bytes slot is 0.
    EXPECT_EQ(SetWindowLongA(h, 0, 0x12345678), 0);
    EXPECT_EQ(GetWindowLongA(h, 0), 0x12345678);
    EXPECT_EQ(GetWindowLongA(h, 4), 0);  // past the class's extra bytes
    // Reading past the extra bytes returns 0 and sets ERROR_INVALID_PARAMETER.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)) & WS_POPUP);
    DestroyWindow(h);
}

// Entries have the form "offset from WM_USER:wParam".
std::vector<std::string> g_order;
// Records WM_USER..WM_USER+9 and returns wParam. WM_USER+1 with wParam below 3 sends itself again
// with wParam+1, so one send with 0 produces 1:0, 1:1, 1:2 and 1:3, each nested inside the one
// before.
LRESULT CALLBACK order_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m >= WM_USER && m < WM_USER + 10) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%u:%u", m - WM_USER, static_cast<unsigned>(w));
        g_order.push_back(entry);
        // Re-entrant send from inside a handler: runs at once, nested.
        if (m == WM_USER + 1 && w < 3) SendMessageA(h, WM_USER + 1, w + 1, 0);
        return static_cast<LRESULT>(w);
    }
    return DefWindowProcA(h, m, w, l);
}

TEST(Messages, SendRunsNowPostWaitsAndNesting) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = order_proc;
    wc.lpszClassName = "order";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "order", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Dispatches whatever creating the window left queued before g_order is cleared.
    drain();
    g_order.clear();
    PostMessageA(h, WM_USER + 0, 1, 0);
    PostMessageA(h, WM_USER + 0, 2, 0);
    // The send runs at once, before either posted message: g_order holds only the nested "1:"
    // entries, and the outermost call returns its wParam, 0.
    EXPECT_EQ(SendMessageA(h, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(g_order, (std::vector<std::string>{"1:0", "1:1", "1:2", "1:3"}));
    MSG m;
    // PM_NOREMOVE leaves the message where it is; a range filter skips others.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    // The first posted message, wParam 1, is still at the front.
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER + 5, WM_USER + 6, PM_REMOVE));
    // The quit is requested before the post of 3, yet 3 still arrives before WM_QUIT.
    PostQuitMessage(5);
    PostMessageA(h, WM_USER + 0, 3, 0);
    std::vector<WPARAM> got;
    // GetMessageA returns FALSE on WM_QUIT, which ends the loop with m holding the quit message
    // and its exit code, 5.
    while (GetMessageA(&m, nullptr, 0, 0)) {
        DispatchMessageA(&m);
        got.push_back(m.wParam);
    }
    // Posted messages keep their order and all come before the quit message.
    EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3}));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 5u);
    DestroyWindow(h);
}

// The kernel's id for the calling thread, used to check which thread ran a handler.
pid_t tid_now() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Written by the handler and read by the test on another thread, so it is atomic.
std::atomic<pid_t> g_handler_tid{0};
HWND g_main_window = nullptr;
// WM_USER records the thread and returns 2*wParam. WM_USER+1 sends WM_USER with 21 to the main
// window and adds 1, giving 42 + 1 = 43. WM_USER+2 ends the message loop of whichever thread
// handles it.
LRESULT CALLBACK cross_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) {
        g_handler_tid = tid_now();
        return static_cast<LRESULT>(w * 2);
    }
    if (m == WM_USER + 1) {
        // Sent by the main thread to the worker's window: the worker asks back while the main
        // thread waits, which must not lock up.
        return SendMessageA(g_main_window, WM_USER, 21, 0) + 1;
    }
    if (m == WM_USER + 2) PostQuitMessage(0);
    return DefWindowProcA(h, m, w, l);
}

TEST(Messages, CrossThreadSendRunsOnTheOwnerAndWaits) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = cross_proc;
    wc.lpszClassName = "cross";
    RegisterClassA(&wc);
    g_main_window = CreateWindowExA(0, "cross", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    pid_t main_tid = tid_now();
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    // The worker's send can only be answered by the main thread's GetMessageA loop below. After
    // the send returns, the worker posts WM_USER+2, whose handler ends that loop.
    std::thread t([&] {
        result = SendMessageA(g_main_window, WM_USER, 20, 0);
        done = true;
        PostMessageA(g_main_window, WM_USER + 2, 0, 0);
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
    t.join();
    EXPECT_TRUE(done);
    // The handler returned 20 * 2.
    EXPECT_EQ(result.load(), 40);
    // The handler ran on the thread that owns the window, not on the sender's thread.
    EXPECT_EQ(g_handler_tid.load(), main_tid);

    // The other way round, with a send back from inside the handler.
    std::atomic<HWND> worker_window{nullptr};
    // This thread creates its window itself, so it owns the window and must run the loop that
    // handles messages sent to it; WM_USER+2 ends that loop.
    std::thread w([&] {
        HWND h = CreateWindowExA(0, "cross", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        worker_window = h;
        MSG wm;
        while (GetMessageA(&wm, nullptr, 0, 0)) DispatchMessageA(&wm);
        DestroyWindow(h);
    });
    while (!worker_window) std::this_thread::yield();
    // The worker's handler sends WM_USER back to g_main_window while the main thread is still
    // waiting on this send, so the main thread has to handle it during the wait: 21 * 2 + 1 = 43.
    EXPECT_EQ(SendMessageA(worker_window, WM_USER + 1, 0, 0), 43);
    // The nested WM_USER also ran on the main thread.
    EXPECT_EQ(g_handler_tid.load(), main_tid);
    // A notification to another thread does not wait for it.
    EXPECT_TRUE(SendNotifyMessageA(worker_window, WM_USER + 2, 0, 0));
    // Returns because the notification's handler ended the worker's loop, and the worker then
    // destroyed its window.
    w.join();
    // A window whose thread has ended answers nothing, and nobody waits for it.
    HWND orphan = nullptr;
    // This thread creates a window and ends without running a loop, so the window outlives the
    // thread that owns it.
    std::thread gone([&] {
        orphan = CreateWindowExA(0, "cross", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    });
    gone.join();
    ASSERT_TRUE(orphan);
    // The send returns 0 without waiting, and the post fails.
    EXPECT_EQ(SendMessageA(orphan, WM_USER, 5, 0), 0);
    EXPECT_FALSE(PostMessageA(orphan, WM_USER, 5, 0));
    DestroyWindow(g_main_window);
}

// Timer 1 every 100 ms and timer 2 every 250 ms on the virtual clock; each tick is reported as its
// time relative to a message posted just before.
TEST(Messages, TimersFollowTheVirtualClock) {
    recs().clear();
    HWND h = CreateWindowExA(0, rec_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    drain();
    MSG m;
    // With a window given, SetTimer returns the id it was passed.
    ASSERT_EQ(SetTimer(h, 1, 100, nullptr), 1u);
    ASSERT_EQ(SetTimer(h, 2, 250, nullptr), 2u);
    DWORD t0 = GetMessageTime();
    (void)t0;
    std::vector<std::pair<UINT_PTR, DWORD>> ticks;
    DWORD start = 0;
    {
        // The clock now: the time of a message posted just now.
        PostMessageA(h, WM_NULL, 0, 0);
        GetMessageA(&m, nullptr, 0, 0);
        // Every tick time below is measured from this message's time.
        start = m.time;
    }
    // Stops after seven ticks. Timer 1 is due at 100, 200, 300, 400 and 500; timer 2 at 250 and
    // 500. At 500 both are due, and timer 1's tick comes first.
    while (ticks.size() < 7 && GetMessageA(&m, nullptr, 0, 0)) {
        if (m.message == WM_TIMER) ticks.push_back({m.wParam, m.time - start});
        DispatchMessageA(&m);
    }
    std::vector<std::pair<UINT_PTR, DWORD>> want{{1, 100}, {1, 200}, {2, 250}, {1, 300},
                                                 {1, 400}, {1, 500}, {2, 500}};
    EXPECT_EQ(ticks, want);
    EXPECT_TRUE(KillTimer(h, 1));
    // The second kill fails because timer 1 no longer exists.
    EXPECT_FALSE(KillTimer(h, 1));
    // Only timer 2 is left; its next tick falls at 750.
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(m.time - start, 750u);
    DestroyWindow(h);
    // A destroyed window's timers die with it: nothing can arrive any more, the wait ends.
    EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
    // Although PostQuitMessage was never called, the failing GetMessageA leaves WM_QUIT in m.
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

// A loop that waits for messages alone while the player is idle still gets its timers when due,
// and the wait takes nothing out of the queue.
TEST(Messages, WaitMessageWakesForTheNextTimer) {
    HWND h = CreateWindowExA(0, rec_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    drain();
    MSG m;
    PostMessageA(h, WM_NULL, 0, 0);
    GetMessageA(&m, nullptr, 0, 0);
    // Tick times are measured from this posted message's time.
    const DWORD start = m.time;
    ASSERT_EQ(SetTimer(h, 7, 100, nullptr), 7u);
    std::vector<DWORD> ticks;
    while (ticks.size() < 3) {
        // WaitMessage returns once a message is there and does not remove it, so the PM_REMOVE
        // peek must then find one.
        EXPECT_TRUE(WaitMessage());
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        if (m.message == WM_TIMER) ticks.push_back(m.time - start);
        DispatchMessageA(&m);
    }
    // Ticks follow the 100 ms interval: 100, 200 and 300 ms after the start.
    EXPECT_EQ(ticks, (std::vector<DWORD>{100, 200, 300}));
    KillTimer(h, 7);
    DestroyWindow(h);
    drain();
}

// A loop that draws what moves waits for a message or until its next frame: the wait ends at the
// first message (a post, a timer when due, one posted by another thread while it waits), takes
// nothing out of the queue, and otherwise ends when its time is up.
TEST(Messages, MsgWaitEndsAtAMessageOrWhenItsTimeIsUp) {
    HWND h = CreateWindowExA(0, rec_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    drain();
    MSG m;
    DWORD t = timeGetTime();
    // With nothing queued, the wait times out and the virtual clock moves forward by exactly the
    // 50 ms time-out.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT), DWORD(WAIT_TIMEOUT));
    EXPECT_EQ(timeGetTime() - t, 50u);

    PostMessageA(h, WM_NULL, 0, 0);
    t = timeGetTime();
    // A message already queued ends the wait at once, with no time passing on the clock.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(timeGetTime() - t, 0u);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_NULL));

    // The 30 ms timer ends a 1000 ms wait after exactly 30 virtual ms.
    ASSERT_EQ(SetTimer(h, 3, 30, nullptr), 3u);
    t = timeGetTime();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(timeGetTime() - t, 30u) << "the timer ends the wait when it is due";
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    KillTimer(h, 3);

    // A post from another thread is enough to end a wait that has no time limit.
    std::thread poster([h] { PostMessageA(h, WM_USER + 5, 0, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), DWORD(WAIT_OBJECT_0));
    poster.join();
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));

    // On the real clock with no display, a post or a message sent by another thread wakes the wait
    // at once, not at its end (the sent one is handled in it); a wait without end sleeps meanwhile.
    PlatSetVirtualClock(FALSE);
    // In each case a thread waits 200 real ms and then sends or posts. Two cases allow up to 10 s
    // and one has no limit, so an early return shows that the message woke the wait.
    const struct {
        bool send;
        DWORD ms;
    } late_cases[] = {{false, 10000}, {true, 10000}, {false, INFINITE}};
    for (const auto& c : late_cases) {
        SCOPED_TRACE(std::string(c.send ? "sent" : "posted") + (c.ms == INFINITE ? ", no end" : ""));
        recs().clear();
        const auto real = std::chrono::steady_clock::now();
        timespec cpu0{}, cpu1{};
        // CPU time of this thread is taken around the wait to tell sleeping apart from repeated
        // polling.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
        std::thread late([h, &c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (c.send)
                SendMessageA(h, WM_USER + 6, 0, 0);
            else
                PostMessageA(h, WM_USER + 6, 0, 0);
        });
        EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, c.ms, QS_ALLINPUT), DWORD(WAIT_OBJECT_0));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
        const auto waited = std::chrono::steady_clock::now() - real;
        late.join();
        // Far below the 10 s limit, so the message ended the wait.
        EXPECT_LT(waited, std::chrono::seconds(5));
        // tv_nsec may go down while tv_sec goes up; adding the two durations still gives the right
        // total.
        const auto cpu = std::chrono::seconds(cpu1.tv_sec - cpu0.tv_sec) + std::chrono::nanoseconds(cpu1.tv_nsec - cpu0.tv_nsec);
        EXPECT_LT(cpu * 2, waited) << "the wait went round instead of sleeping";
        // A sent message is handled inside the wait, so it shows in the records. A posted one
        // stays queued until it is peeked.
        if (c.send) {
            EXPECT_EQ(msgs_of(h, {WM_USER + 6}), std::vector<UINT>{WM_USER + 6});
        } else {
            ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 6));
        }
    }
    // Puts the virtual clock back for the tests that follow.
    PlatSetVirtualClock(TRUE);

    const HANDLE none = nullptr;
    // An array holding a null handle makes the call return WAIT_FAILED, even with a time-out of 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &none, FALSE, 0, QS_ALLINPUT), DWORD(WAIT_FAILED));
    DestroyWindow(h);
    drain();
}

// Feeds a key sequence to a focused window and checks WM_KEYDOWN, WM_CHAR, the shift state, and
// the order of the messages.
TEST(Input, KeysTranslateToCharacters) {
    recs().clear();
    HWND h = CreateWindowExA(0, rec_class(), "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                             nullptr);
    drain();
    // The visible popup takes the focus, so the key messages go to it.
    EXPECT_EQ(GetFocus(), h);
    recs().clear();
    // Shift is held for 'A' and '1' and released before 'B'. 'A' is released, 'B' is not. Return
    // and Left are pressed last.
    VokKey(h, VK_SHIFT, TRUE);
    VokKey(h, 'A', TRUE);
    VokKey(h, 'A', FALSE);
    VokKey(h, '1', TRUE);
    VokKey(h, VK_SHIFT, FALSE);
    VokKey(h, 'B', TRUE);
    VokKey(h, VK_RETURN, TRUE);
    VokKey(h, VK_LEFT, TRUE);
    MSG m;
    bool shift_seen_down = false;
    std::string chars;
    std::vector<WPARAM> downs;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_KEYDOWN) {
            downs.push_back(m.wParam);
            // While A's keydown is handled, GetKeyState shows Shift down through its negative
            // value.
            if (m.wParam == 'A') shift_seen_down = GetKeyState(VK_SHIFT) < 0;
        }
        if (m.message == WM_CHAR) chars.push_back(static_cast<char>(m.wParam));
        // TranslateMessage queues the WM_CHAR for this keydown, and the next PeekMessageA picks it
        // up; characters are collected before translating.
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    EXPECT_TRUE(shift_seen_down);
    // Shift+A gives 'A', Shift+1 gives '!', B without Shift gives 'b', and Return gives '\r'.
    // Shift and Left give no character.
    EXPECT_EQ(chars, "A!b\r");
    EXPECT_EQ(downs, (std::vector<WPARAM>{VK_SHIFT, 'A', '1', 'B', VK_RETURN, VK_LEFT}));
    // B was never released, so its asynchronous state is still negative; Shift was released.
    EXPECT_LT(GetAsyncKeyState('B'), 0);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // Every WM_CHAR follows its WM_KEYDOWN directly.
    std::vector<UINT> seq = msgs_of(h, {WM_KEYDOWN, WM_CHAR});
    // Shift's keydown has no WM_CHAR; A, 1, B and Return are each followed by their WM_CHAR;
    // Left's keydown has none.
    EXPECT_EQ(seq, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_CHAR, WM_KEYDOWN, WM_CHAR,
                                      WM_KEYDOWN, WM_CHAR, WM_KEYDOWN}));
    DestroyWindow(h);
}

TEST(Input, DoubleClickRules) {
    HWND dbl = CreateWindowExA(0, rec_class(CS_DBLCLKS, "dblrec"), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
    HWND plain = CreateWindowExA(0, rec_class(), "", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    drain();
    const UINT D = WM_LBUTTONDOWN, DD = WM_LBUTTONDBLCLK;
    // at lists the click points; button is 0 for left and 1 for right; gap is the wait after each
    // click; want is the expected button messages.
    struct Case {
        const char* what;
        HWND h;
        std::vector<std::pair<int, int>> at;
        int button;
        DWORD gap;
        std::vector<UINT> want;
    } cases[] = {
        {"double", dbl, {{10, 10}, {11, 11}}, 0, 100, {D, DD}},
        {"third click starts over", dbl, {{10, 10}, {10, 10}, {10, 10}}, 0, 100, {D, DD, D}},
        {"too slow", dbl, {{10, 10}, {10, 10}}, 0, 600, {D, D}},
        {"moved too far", dbl, {{10, 10}, {13, 10}}, 0, 100, {D, D}},
        {"right button", dbl, {{10, 10}, {10, 10}}, 1, 100, {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}},
        {"class without CS_DBLCLKS", plain, {{10, 10}, {10, 10}}, 0, 100, {D, D}},
    };
    for (auto& c : cases) {
        wait_ms(1000);  // forget the last case's click
        recs().clear();
        // Each point is pressed and released, the queue is drained, and then the gap passes before
        // the next click.
        for (auto [x, y] : c.at) {
            VokMouseButton(c.h, c.button, TRUE, x, y);
            VokMouseButton(c.h, c.button, FALSE, x, y);
            drain();
            wait_ms(c.gap);
        }
        // A second click within 100 ms and one pixel off on each axis is a double click. A third
        // click starts over. Waiting 600 ms, or moving 3 pixels, gives two plain downs. A class
        // without CS_DBLCLKS never gets WM_LBUTTONDBLCLK.
        EXPECT_EQ(msgs_of(c.h, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}), c.want)
            << c.what;
    }
    // Mouse messages carry client coordinates and the button flags.
    recs().clear();
    // The plain window sits at screen x 200, yet the lParam checked below reads 7,9.
    VokMouseButton(plain, 0, TRUE, 7, 9);
    drain();
    auto it = std::find_if(recs().begin(), recs().end(), [](const Rec& r) { return r.msg == WM_LBUTTONDOWN; });
    ASSERT_NE(it, recs().end());
    EXPECT_EQ(GET_X_LPARAM(it->lp), 7);
    EXPECT_EQ(GET_Y_LPARAM(it->lp), 9);
    // The MK_LBUTTON flag is set in wParam while the button is held.
    EXPECT_EQ(it->wp & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    // Releases the button so no held button carries over.
    VokMouseButton(plain, 0, FALSE, 7, 9);
    drain();
    DestroyWindow(dbl);
    DestroyWindow(plain);
}

TEST(Input, ActivationFocusAndClose) {
    recs().clear();
    HWND a = CreateWindowExA(0, rec_class(), "a", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                             nullptr);
    drain();
    // The first visible popup becomes active. On gaining activation WM_ACTIVATEAPP comes before
    // WM_ACTIVATE; on losing it the order reverses.
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(msgs_of(a, {WM_ACTIVATEAPP, WM_ACTIVATE}), (std::vector<UINT>{WM_ACTIVATEAPP, WM_ACTIVATE}));
    recs().clear();
    VokFocus(a, FALSE);
    drain();
    EXPECT_EQ(msgs_of(a, {WM_ACTIVATEAPP, WM_ACTIVATE}), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATEAPP}));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    VokFocus(a, TRUE);
    drain();
    EXPECT_EQ(GetActiveWindow(), a);
    // The close button asks the window; the default answer destroys it.
    recs().clear();
    // The close button goes through WM_SYSCOMMAND. Its default handling sends WM_CLOSE, whose
    // default destroys the window.
    VokCloseButton(a);
    drain();
    EXPECT_EQ(msgs_of(a, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}),
              (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(a));
}

}  // namespace

namespace {

// Covers mouse capture, cursor counting and loading, and the fixed DC of a CS_OWNDC class.
TEST(Input, CaptureCursorsAndOwnDc) {
    recs().clear();
    const char* cls = rec_class(CS_OWNDC, "owndc");
    HWND a = CreateWindowExA(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    HWND b = CreateWindowExA(0, cls, "", WS_POPUP | WS_VISIBLE, 100, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    drain();
    // A captured mouse reports to the capture window, in its client coordinates, even outside it.
    EXPECT_EQ(SetCapture(a), nullptr);
    recs().clear();
    // a is at screen x 0 and b at x 100, both without a frame, so x 10 over b becomes 110 in a's
    // client coordinates.
    VokMouseMove(b, 10, 10);
    drain();
    ASSERT_EQ(msgs_of(a, {WM_MOUSEMOVE}).size(), 1u);
    EXPECT_TRUE(msgs_of(b, {WM_MOUSEMOVE}).empty());
    auto it = std::find_if(recs().begin(), recs().end(), [](const Rec& r) { return r.msg == WM_MOUSEMOVE; });
    EXPECT_EQ(GET_X_LPARAM(it->lp), 110);
    // After release, the move goes to the window under the cursor, b.
    EXPECT_TRUE(ReleaseCapture());
    recs().clear();
    VokMouseMove(b, 12, 10);
    drain();
    EXPECT_EQ(msgs_of(b, {WM_MOUSEMOVE}).size(), 1u);

    // The display count starts at 0: hiding gives -1 and -2, showing gives -1 and 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_TRUE(arrow);
    // Loading the same system cursor twice gives the same handle.
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);
    // A module's own cursor exists only when the module carries it.
    HCURSOR own = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(17));
    EXPECT_TRUE(own);
    EXPECT_NE(own, arrow);
    // The module has no cursor 18, and with no module, 17 names no system cursor.
    EXPECT_EQ(LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(18)), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(17)), nullptr);
    EXPECT_TRUE(LoadIconA(nullptr, IDI_APPLICATION));
    SetCursor(arrow);
    // SetCursor returns the cursor it replaced.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    // CS_OWNDC: the same DC every time, and releasing it keeps it.
    HDC d1 = GetDC(a);
    // ReleaseDC returns 1, yet the next GetDC gives the same DC; b gets its own, different DC.
    EXPECT_EQ(ReleaseDC(a, d1), 1);
    EXPECT_EQ(GetDC(a), d1);
    EXPECT_NE(GetDC(b), d1);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(Windows, AdjustedRectangleGivesTheClientSize) {
    struct {
        DWORD style, ex;
    } cases[] = {{WS_POPUP, 0},
                 {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0},
                 {WS_OVERLAPPEDWINDOW, 0},
                 {WS_POPUP | WS_DLGFRAME, WS_EX_TOPMOST},
                 {WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE}};
    for (auto& c : cases) {
        // The 640x480 client rectangle is grown by the frame; left and top become minus the
        // frame's left and top sizes.
        RECT r{0, 0, 640, 480};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, FALSE, c.ex));
        HWND h = CreateWindowExA(c.ex, rec_class(), "", c.style, 10, 20, r.right - r.left, r.bottom - r.top, nullptr,
                                 nullptr, nullptr, nullptr);
        RECT cr;
        GetClientRect(h, &cr);
        EXPECT_EQ(cr.right, 640) << std::hex << c.style;
        EXPECT_EQ(cr.bottom, 480) << std::hex << c.style;
        POINT o{0, 0};
        ClientToScreen(h, &o);
        // A window placed at 10,20 has its client origin at 10 - r.left, 20 - r.top. For WS_POPUP,
        // r stays 0,0,640,480 and the origin is 10,20.
        EXPECT_EQ(o.x, 10 - r.left);
        EXPECT_EQ(o.y, 20 - r.top);
        DestroyWindow(h);
    }
}

}  // namespace

namespace {

// Creates a window and timer on its own thread, signals through the atomic, then stays in its
// message loop. It returns 1 only if that loop ends by itself.
DWORD WINAPI looping_thread(LPVOID created) {
    HWND h = CreateWindowExA(0, rec_class(), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetTimer(h, 1, 1000, nullptr);  // something to wait for, so the idle rule does not end the loop
    *static_cast<std::atomic<bool>*>(created) = true;
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
    return 1;
}

TEST(Messages, AThreadInAMessageLoopCanBeTerminated) {
    std::atomic<bool> created{false};
    HANDLE t = CreateThread(nullptr, 0, looping_thread, &created, 0, nullptr);
    ASSERT_TRUE(t);
    while (!created) std::this_thread::yield();
    // Ends the thread while it waits in GetMessageA.
    EXPECT_TRUE(TerminateThread(t, 77));
    // The thread handle becomes signalled within 5 s.
    EXPECT_EQ(WaitForSingleObject(t, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The exit code is the 77 passed to TerminateThread, not the loop's return value of 1.
    EXPECT_EQ(code, 77u);
    CloseHandle(t);
}

}  // namespace
