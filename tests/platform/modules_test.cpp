/*
 * Exercises the Windows-style module loader (LoadLibraryA, GetProcAddress, FreeLibrary,
 * GetModuleHandleA) against the test modules built from test_module.cpp. Each module writes a
 * "<name> reason=<n> instance=<p>" line to the debug output on every entry call, so the tests
 * count "reason=1" (attach) and "reason=0" (detach) lines to see when entries ran. The fixture
 * clears that output before each test so counts start from zero. Reference counting, name
 * resolution, error codes, per-module globals and the cleanup on the last free are each checked in
 * their own test.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "vokplat/debug.h"
#include "win32/windows.h"

namespace fs = std::filesystem;

namespace {

typedef int (*BumpProc)(void);
typedef HINSTANCE (*InstanceProc)(void);

// The first call passes no buffer and returns only the length n. The string gets one spare byte
// beyond n for the second call to write into, and resize then drops everything past n.
std::string debug_output() {
    size_t n = PlatDebugOutput(nullptr, 0);
    std::string s(n + 1, '\0');
    PlatDebugOutput(s.data(), s.size());
    s.resize(n);
    return s;
}

// Each search restarts one past the last match, so overlapping matches count: "aaa" holds "aa"
// twice.
int count_of(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1)) ++n;
    return n;
}

// The result of GetProcAddress is not checked, so the module must export ModBump.
int bump(HMODULE m) { return reinterpret_cast<BumpProc>(GetProcAddress(m, "ModBump"))(); }

class ModulesTest : public ::testing::Test {
protected:
    // Without this, attach and detach lines from earlier tests would add to this test's counts.
    void SetUp() override { PlatDebugOutputClear(); }
};

TEST_F(ModulesTest, LoadsByWindowsNameFromTheProgramFolder) {
    const std::string dir = VOK_TEST_BIN_DIR;
    const std::string names[] = {
        "PlatModA.dll",
        "platmoda.DLL",                     // case does not matter
        "PLATMODA",                         // no extension: ".so" is meant
        "PlatModA.so",                      // the host name works as well
        dir + "/platmoda.dll",              // a folder is resolved like any file name
        dir + "\\PlatModA.Dll",             // with either separator
    };
    // The first load is the one that attaches; every name in the list must resolve to this same
    // handle.
    HMODULE first = LoadLibraryA("PlatModA.dll");
    ASSERT_NE(first, nullptr);
    for (const std::string& name : names) {
        HMODULE m = LoadLibraryA(name.c_str());
        EXPECT_EQ(m, first) << name;
        if (m) FreeLibrary(m);
    }
    // Every load of a loaded module only counts a reference: one attach in all.
    EXPECT_EQ(count_of(debug_output(), "PlatModA reason=1"), 1);
    EXPECT_EQ(count_of(debug_output(), "PlatModA reason=0"), 0);
    EXPECT_TRUE(FreeLibrary(first));
}

TEST_F(ModulesTest, MissingModulesAndExportsFailWithTheirCodes) {
    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {
        {"NoSuchModule.dll", ERROR_MOD_NOT_FOUND},
        {VOK_TEST_BIN_DIR "/missing/PlatModA.dll", ERROR_MOD_NOT_FOUND},
        {"C:\\Games\\PlatModA.dll", ERROR_MOD_NOT_FOUND},
        {"", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Clearing the code first ensures the check sees the value this call set, not one left by
        // an earlier call.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }

    HMODULE m = LoadLibraryA("PlatModA.dll");
    ASSERT_NE(m, nullptr);
    // DllMain and PlatTestCounterBump exist inside the module but are not exported, and ordinal 1
    // is not found either.
    const char* missing[] = {"NoSuchExport", "DllMain", "PlatTestCounterBump", MAKEINTRESOURCEA(1)};
    for (const char* name : missing) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m, name), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_PROC_NOT_FOUND);
    }
    // An export of a module this one uses is not its own.
    EXPECT_EQ(GetProcAddress(m, "OutputDebugStringA"), nullptr);
    EXPECT_NE(GetProcAddress(m, "ModBump"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));

    SetLastError(0);
    // The reference count is already zero, so the handle is stale.
    EXPECT_FALSE(FreeLibrary(m));  // the last reference is gone
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    int not_a_module = 0;
    // The address of a local int is not a module handle.
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&not_a_module), "ModBump"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(ModulesTest, EntryGetsAttachOnFirstLoadAndDetachOnLastFree) {
    HMODULE a = LoadLibraryA("PlatModA.dll");
    ASSERT_NE(a, nullptr);
    HMODULE again = LoadLibraryA("platmoda");
    EXPECT_EQ(again, a);
    // The instance the entry received is the handle every other call takes.
    EXPECT_EQ(reinterpret_cast<InstanceProc>(GetProcAddress(a, "ModInstance"))(), a);
    EXPECT_EQ(bump(a), 1);

    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(count_of(debug_output(), "PlatModA reason=0"), 0);
    // One reference is still held, so the module stays loaded and no detach has run.
    EXPECT_EQ(GetModuleHandleA("PlatModA.dll"), a);
    EXPECT_TRUE(FreeLibrary(a));
    std::string out = debug_output();
    EXPECT_EQ(count_of(out, "PlatModA reason=1"), 1);
    EXPECT_EQ(count_of(out, "PlatModA reason=0"), 1);
    EXPECT_LT(out.find("PlatModA reason=1"), out.find("PlatModA reason=0"));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("PlatModA.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);

    // Loaded afresh, the module starts from new globals.
    a = LoadLibraryA("PlatModA.dll");
    ASSERT_NE(a, nullptr);
    // The counter starts again at 1, which shows the fresh load got new globals.
    EXPECT_EQ(bump(a), 1);
    EXPECT_TRUE(FreeLibrary(a));
}

TEST_F(ModulesTest, RefusedAttachFailsTheLoad) {
    SetLastError(0);
    // PlatModRefuse is built with REFUSE_ATTACH, so its entry returns FALSE on attach. The test
    // also expects exactly one detach line after the refused attach.
    EXPECT_EQ(LoadLibraryA("PlatModRefuse.dll"), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DLL_INIT_FAILED);
    std::string out = debug_output();
    EXPECT_EQ(count_of(out, "PlatModRefuse reason=1"), 1);
    EXPECT_EQ(count_of(out, "PlatModRefuse reason=0"), 1);
    EXPECT_EQ(GetModuleHandleA("PlatModRefuse.dll"), nullptr);
}

// Two modules that carry the same static library each own a copy of its globals, and the library's
// symbols do not leave either module even when its source marks them for export.
TEST_F(ModulesTest, EachModuleOwnsItsCopyOfAStaticLibrary) {
    HMODULE a = LoadLibraryA("PlatModA.dll");
    HMODULE b = LoadLibraryA("platmodb.dll");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    // The interleaved calls show two separate counters: a runs 1, 2, 3 while b runs 1, 2.
    EXPECT_EQ(bump(a), 1);
    EXPECT_EQ(bump(a), 2);
    EXPECT_EQ(bump(b), 1);
    EXPECT_EQ(bump(a), 3);
    EXPECT_EQ(bump(b), 2);
    // Here the HMODULE is passed straight to dlsym as a library handle.
    EXPECT_EQ(dlsym(a, "PlatTestCounterBump"), nullptr);
    EXPECT_EQ(dlsym(b, "PlatTestCounterBump"), nullptr);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "PlatTestCounterBump"), nullptr);
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
}

TEST_F(ModulesTest, BareNamesFallBackToTheCurrentFolder) {
    // The process id in the folder name keeps parallel runs from sharing a folder.
    fs::path dir = fs::temp_directory_path() / ("vok_modules_" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(VOK_TEST_BIN_DIR) / "PlatModB.so", dir / "CwdMod.so",
                  fs::copy_options::overwrite_existing);
    fs::path old = fs::current_path();
    // The working folder is changed only around the load and restored before any ASSERT can return
    // early.
    fs::current_path(dir);
    HMODULE m = LoadLibraryA("cwdmod.dll");
    fs::current_path(old);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(bump(m), 1);
    // The module is found by its bare name, in a different case and without an extension.
    EXPECT_EQ(GetModuleHandleA("CWDMOD"), m);
    EXPECT_TRUE(FreeLibrary(m));
    fs::remove_all(dir);
}

TEST_F(ModulesTest, ProgramHandleAndLinkedModules) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), program);
    // The platform library is linked at start: found by its file name, not as the program.
    HMODULE platform = GetModuleHandleA("libplatform.dll");
    ASSERT_NE(platform, nullptr);
    EXPECT_NE(platform, program);
    EXPECT_NE(GetProcAddress(platform, "LoadLibraryA"), nullptr);
    // The program itself does not export the loader's functions.
    EXPECT_EQ(GetProcAddress(program, "LoadLibraryA"), nullptr);

    HMODULE a = LoadLibraryA("PlatModA.dll");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetModuleHandleA(VOK_TEST_BIN_DIR "\\PLATMODA.DLL"), a);
    EXPECT_EQ(GetModuleHandleA("platmoda"), a);
    EXPECT_EQ(GetModuleHandleA(VOK_TEST_BIN_DIR "/missing/PlatModA.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(a));
}

TEST_F(ModulesTest, ExitProcessRunsDetachEntries) {
    // EXPECT_EXIT matches the child's stderr, and this variable makes the debug lines appear
    // there. The pattern requires PlatModB's detach to come before PlatModA's, the reverse of the
    // load order.
    EXPECT_EXIT(
        {
            setenv("VOK_DEBUG_OUTPUT", "1", 1);
            LoadLibraryA("PlatModA.dll");
            LoadLibraryA("PlatModB.dll");
            ExitProcess(7);
        },
        ::testing::ExitedWithCode(7), "PlatModB reason=0[^\n]*\n.*PlatModA reason=0");
}

// Counts WM_USER + 1 messages that reach the host's own procedure.
int g_hostMessages = 0;

LRESULT CALLBACK host_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 1) ++g_hostMessages;
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(ModulesTest, LastFreeTakesBackWhatStillPointsIntoTheModule) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = host_proc;
    wc.lpszClassName = "PlatUnloadHost";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND host = CreateWindowExA(0, "PlatUnloadHost", "", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    HMODULE b = LoadLibraryA("PlatModB.dll");
    ASSERT_NE(b, nullptr);
    // Subclasses the window, registers a class whose procedure lives in the module, and starts a
    // 10 ms thread timer that calls into the module.
    reinterpret_cast<void (*)(HWND)>(GetProcAddress(b, "ModLeaveBehind"))(host);
    ASSERT_NE(GetWindowLongPtrA(host, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(host_proc));
    EXPECT_TRUE(FreeLibrary(b));
    // With RTLD_NOLOAD, dlopen returns null only if the library is no longer mapped, which proves
    // the last free really unloaded it.
    ASSERT_EQ(dlopen(VOK_TEST_BIN_DIR "/PlatModB.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);

    // The window's class procedure is back, the module's class is gone and its timer never fires.
    EXPECT_EQ(GetWindowLongPtrA(host, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(host_proc));
    g_hostMessages = 0;
    SendMessageA(host, WM_USER + 1, 0, 0);
    EXPECT_EQ(g_hostMessages, 1);
    WNDCLASSA left{};
    EXPECT_FALSE(GetClassInfoA(nullptr, "PlatLeftoverPlatModB", &left));
    // 40 ms covers several 10 ms periods, so a timer that survived would have posted WM_TIMER by
    // now.
    Sleep(40);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    const std::string said = debug_output();
    // Three reports are expected, matching the three things ModLeaveBehind left behind.
    EXPECT_EQ(count_of(said, "module unloaded: "), 3) << said;
    DestroyWindow(host);
    UnregisterClassA("PlatUnloadHost", nullptr);
}

}  // namespace
