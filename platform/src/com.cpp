// COM: per-thread initialisation counts and a table of in-process classes.
#include <mutex>
#include <vector>

#include "win32/objbase.h"

namespace {

// Pairs a class id with the factory CoCreateInstance calls for it; the table holds at most one
// entry per class id.
struct ComClass {
    CLSID clsid;
    PlatComFactory factory;
};

std::mutex g_mutex;
// Function-local static, built on first use; every access goes through g_mutex.
std::vector<ComClass>& classes()
{
    static std::vector<ComClass> v;
    return v;
}

// Per-thread nesting count: the first CoInitializeEx on a thread returns S_OK and later ones
// S_FALSE, and CoCreateInstance refuses a thread whose count is zero.
thread_local int t_init_count = 0;

PlatComFactory find_class(REFCLSID clsid)
{
    std::lock_guard lock(g_mutex);
    for (const ComClass& c : classes())
        if (IsEqualGUID(c.clsid, clsid)) return c.factory;
    return nullptr;
}

}  // namespace

HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// Every registered class is free-threaded, so the threading model asked for makes no difference.
HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD flags) { return t_init_count++ == 0 ? S_OK : S_FALSE; }

void WINAPI CoUninitialize(void)
{
    // Extra calls leave the count at zero rather than going negative.
    if (t_init_count > 0) --t_init_count;
}

HRESULT WINAPI OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void WINAPI OleUninitialize(void) { CoUninitialize(); }

HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (t_init_count == 0) return CO_E_NOTINITIALIZED;
    // A request naming only out-of-process contexts finds no class and fails as not registered.
    const bool in_process = context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER);
    PlatComFactory factory = in_process ? find_class(clsid) : nullptr;
    if (!factory) return REGDB_E_CLASSNOTREG;
    // Called outside the lock, on the pointer find_class returned.
    HRESULT hr = factory(outer, riid, object);
    if (FAILED(hr)) *object = nullptr;
    return hr;
}

void PlatRegisterComClass(REFCLSID clsid, PlatComFactory factory)
{
    std::lock_guard lock(g_mutex);
    std::vector<ComClass>& v = classes();
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!IsEqualGUID(it->clsid, clsid)) continue;
        // A null factory removes the entry; erase invalidates the iterator, so the loop returns at
        // once.
        if (factory)
            it->factory = factory;
        else
            v.erase(it);
        return;
    }
    if (factory) v.push_back({clsid, factory});
}
