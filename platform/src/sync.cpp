// Waits, events and critical sections over the one kernel lock (kernel.h).
#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "clock.h"
#include "kernel.h"
#include "vokplat/thread.h"
#include "win32/winsync.h"

namespace plat {
namespace {

// The result of a wait block not yet satisfied; no success index and not WAIT_TIMEOUT.
constexpr DWORD kPending = 0xFFFFFFFEu;

// One blocked wait, living on the waiter's stack; objs are raw pointers kept alive by the
// shared_ptrs in wait_for's held vector, and result may be written by another thread under the
// kernel lock.
struct WaitBlock {
    std::vector<Waitable*> objs;
    bool all = false;
    DWORD result = kPending;
};

// Every wait currently blocked, in registration order; read and changed only under kernel_mutex,
// and scanned by kernel_satisfy whenever an object may have become signalled.
std::list<WaitBlock*>& waits()
{
    static auto* list = new std::list<WaitBlock*>;  // outlives threads still waiting at exit
    return *list;
}

// Answers WAIT_OBJECT_0 + i when the wait can be satisfied now, and takes the signals. Locked.
DWORD try_satisfy(const std::vector<Waitable*>& objs, bool all)
{
    // All or nothing: nothing is acquired unless every object is signalled, so an auto-reset event
    // is not consumed by a wait that still cannot finish.
    if (all) {
        for (Waitable* o : objs)
            if (!o->signalled()) return kPending;
        for (Waitable* o : objs) o->acquire();
        return WAIT_OBJECT_0;
    }
    // The first signalled object in array order wins and only it is acquired: with objs [a, b]
    // both signalled the answer is WAIT_OBJECT_0 and b stays signalled.
    for (size_t i = 0; i < objs.size(); ++i) {
        if (objs[i]->signalled()) {
            objs[i]->acquire();
            return WAIT_OBJECT_0 + DWORD(i);
        }
    }
    return kPending;
}

// Tries the wait at once; with ms 0 that is the whole answer. Otherwise it registers the block so
// that setters can satisfy it while it sleeps, and it wakes on a result, a stop request or the
// deadline.
DWORD wait_for(const std::vector<std::shared_ptr<Waitable>>& held, bool all, DWORD ms)
{
    WaitBlock wb;
    wb.all = all;
    for (const auto& o : held) wb.objs.push_back(o.get());

    std::unique_lock lk(kernel_mutex());
    // A pending stop or suspension takes effect before the wait starts.
    thread_safe_point_locked(lk);
    wb.result = try_satisfy(wb.objs, all);
    if (wb.result == kPending && ms != 0) {
        const uint64_t deadline = clock_deadline_us(ms);
        waits().push_back(&wb);
        // kernel_satisfy fills wb.result and notifies kernel_cv; the predicate is checked with the
        // lock held.
        clock_wait_until(lk, kernel_cv(), deadline,
                         [&] { return wb.result != kPending || thread_stop_due(); });
        // Removed before wb leaves scope, because the list holds its address.
        waits().remove(&wb);
        if (wb.result == kPending && thread_stop_due()) thread_safe_point_locked(lk);  // ends here
    }
    // A block satisfied at the same moment the deadline passed keeps its result rather than timing
    // out.
    DWORD r = wb.result == kPending ? DWORD(WAIT_TIMEOUT) : wb.result;
    thread_safe_point_locked(lk);
    return r;
}

// state is the signal, read and written under kernel_mutex; acquire clears it only for auto-reset
// events, so each signal goes to one wait, while a manual-reset event stays signalled until
// ResetEvent.
struct KEvent : Waitable {
    bool manual = false;
    bool state = false;
    std::string name;

    bool signalled() const override { return state; }
    void acquire() override
    {
        if (!manual) state = false;
    }
    ~KEvent() override;
};

// Named events of this process. The entry of a destroyed event is dropped by its destructor.
std::mutex& names_mutex()
{
    static auto* m = new std::mutex;
    return *m;
}
std::map<std::string, std::weak_ptr<KEvent>>& names()
{
    static auto* map = new std::map<std::string, std::weak_ptr<KEvent>>;
    return *map;
}

// The entry is dropped only when expired, since CreateEventA may already have put a new live event
// in the same slot.
KEvent::~KEvent()
{
    if (name.empty()) return;
    std::lock_guard lock(names_mutex());
    auto it = names().find(name);
    if (it != names().end() && it->second.expired()) names().erase(it);
}

std::shared_ptr<KEvent> event_from(HANDLE h)
{
    auto ev = handle_get_as<KEvent>(h);
    if (!ev) SetLastError(ERROR_INVALID_HANDLE);
    return ev;
}

// Two threads may both make a mutex for a zeroed section; the compare-exchange publishes one and
// the loser deletes its own.
std::mutex* cs_lock(LPCRITICAL_SECTION cs)
{
    // A zeroed section that was never initialised still works: its lock is made on first use.
    void* cur = __atomic_load_n(&cs->Lock, __ATOMIC_ACQUIRE);
    if (cur) return static_cast<std::mutex*>(cur);
    auto* fresh = new std::mutex;
    if (__atomic_compare_exchange_n(&cs->Lock, &cur, fresh, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return fresh;
    delete fresh;
    return static_cast<std::mutex*>(cur);
}

}  // namespace

std::mutex& kernel_mutex()
{
    static auto* m = new std::mutex;
    return *m;
}

std::condition_variable& kernel_cv()
{
    static auto* cv = new std::condition_variable;
    return *cv;
}

// Caller holds kernel_mutex. Retries every still-pending wait in registration order, so an
// auto-reset event signalled once goes to the earliest registered wait able to take it.
void kernel_satisfy()
{
    bool woke = false;
    for (WaitBlock* wb : waits()) {
        if (wb->result != kPending) continue;
        wb->result = try_satisfy(wb->objs, wb->all);
        woke |= wb->result != kPending;
    }
    if (woke) kernel_cv().notify_all();
}

std::shared_ptr<Waitable> waitable_from_handle(HANDLE h)
{
    // The pseudo-handle is not in the handle table, so it maps to the calling thread's object.
    if (h == GetCurrentThread()) return current_thread();
    return handle_get_as<Waitable>(h);
}

}  // namespace plat

using namespace plat;

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    auto obj = waitable_from_handle(handle);
    if (!obj) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // A single wait is a wait-any on one object.
    return wait_for({obj}, false, milliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                    DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<Waitable>> held;
    for (DWORD i = 0; i < count; ++i) {
        auto obj = waitable_from_handle(handles[i]);
        if (!obj) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // Waiting for all of one object twice could never be satisfied in one step.
        if (wait_all && std::find(held.begin(), held.end(), obj) != held.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        held.push_back(std::move(obj));
    }
    return wait_for(held, wait_all != FALSE, milliseconds);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state,
                           LPCSTR name)
{
    std::shared_ptr<KEvent> ev;
    // Lookup and creation happen under names_mutex, so two creators of one name get one event; an
    // existing event keeps its own reset mode and state, and the caller gets a new handle to it
    // with ERROR_ALREADY_EXISTS.
    if (name && *name) {
        std::lock_guard lock(names_mutex());
        auto& slot = names()[name];
        ev = slot.lock();
        if (ev) {
            HANDLE h = handle_add(ev);
            SetLastError(ERROR_ALREADY_EXISTS);
            return h;
        }
        ev = std::make_shared<KEvent>();
        ev->name = name;
        slot = ev;
    } else {
        ev = std::make_shared<KEvent>();
    }
    ev->manual = manual_reset != FALSE;
    {
        // The named event is already reachable through names(), so its state is set under the lock
        // that waiters read it under.
        std::lock_guard lock(kernel_mutex());
        ev->state = initial_state != FALSE;
    }
    HANDLE h = handle_add(ev);
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL WINAPI SetEvent(HANDLE event)
{
    auto ev = event_from(event);
    if (!ev) return FALSE;
    std::lock_guard lock(kernel_mutex());
    ev->state = true;
    kernel_satisfy();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE event)
{
    auto ev = event_from(event);
    if (!ev) return FALSE;
    std::lock_guard lock(kernel_mutex());
    ev->state = false;
    return TRUE;
}

BOOL WINAPI PulseEvent(HANDLE event)
{
    auto ev = event_from(event);
    if (!ev) return FALSE;
    std::lock_guard lock(kernel_mutex());
    ev->state = true;
    kernel_satisfy();  // only the waits registered now can take it
    // Cleared at once, so no wait registered later sees the pulse.
    ev->state = false;
    return TRUE;
}

// Counts the pending waits that include this object; a wait whose result is already set is not
// counted.
UINT PlatCountWaiters(HANDLE object)
{
    auto obj = waitable_from_handle(object);
    if (!obj) return 0;
    std::lock_guard lock(kernel_mutex());
    UINT n = 0;
    for (WaitBlock* wb : waits())
        if (wb->result == kPending &&
            std::find(wb->objs.begin(), wb->objs.end(), obj.get()) != wb->objs.end())
            ++n;
    return n;
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    section->Lock = new std::mutex;
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    delete static_cast<std::mutex*>(section->Lock);
    section->Lock = nullptr;
    section->OwningThread = 0;
    section->RecursionCount = 0;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section)
{
    DWORD me = GetCurrentThreadId();
    // Re-entry by the owner only bumps the count; e.g. entering twice needs two leaves before the
    // mutex is released.
    if (__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) == me) {
        ++section->RecursionCount;
        return;
    }
    cs_lock(section)->lock();
    __atomic_store_n(&section->OwningThread, me, __ATOMIC_RELAXED);
    section->RecursionCount = 1;
    // The held-section count defers stop requests (thread_stop_due) until the thread holds no
    // critical section.
    thread_lock_taken();
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    DWORD me = GetCurrentThreadId();
    if (__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) == me) {
        ++section->RecursionCount;
        return TRUE;
    }
    // Fails without blocking when another thread owns the section.
    if (!cs_lock(section)->try_lock()) return FALSE;
    __atomic_store_n(&section->OwningThread, me, __ATOMIC_RELAXED);
    section->RecursionCount = 1;
    thread_lock_taken();
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    // Leaving a section the thread does not own would break the owner's lock: ignored.
    if (__atomic_load_n(&section->OwningThread, __ATOMIC_RELAXED) != GetCurrentThreadId()) return;
    // An inner leave only decrements: after two enters and one leave the count is 1 and the
    // section stays held.
    if (--section->RecursionCount > 0) return;
    // The owner is cleared before the unlock, so once another thread takes the mutex the field no
    // longer names this thread.
    __atomic_store_n(&section->OwningThread, DWORD(0), __ATOMIC_RELAXED);
    // From here a pending stop request may end the thread at its next safe point.
    thread_lock_released();
    cs_lock(section)->unlock();
}

}
