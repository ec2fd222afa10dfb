// A game module runs over the framework's window, a screen shows over the game, the module returns and
// is unloaded; the screens shown over the window afterwards must pass what they leave to the window's
// own procedure, never to the procedure of the module that is gone.
#include <dlfcn.h>

#include "scene_support.h"

namespace {

using vstest::SceneTest;

// The backdrop under the game screens keeps the window's procedure; the menu and the screen over it
// take the window over.
const char *kBackdrop = "screen 0\nflags keepproc\ndataPack \"t\"\nsession 1\n  background \"bg\"\n";
const char *kMenu = "screen 1\ndataPack \"t\"\nsession 1\n  background \"bg\"\n";
const char *kOver = "screen 2\ndataPack \"t\"\nrect 100 100 200 100\nsession 1\n  background \"panel\"\n";

int g_hostCursor = 0;

LRESULT CALLBACK host_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR)
        g_hostCursor++;
    return DefWindowProcA(window, message, wParam, lParam);
}

class ModuleUnload : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        write_data();
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(host_proc));
        g_hostCursor = 0;
    }

    // The mouse moved over the window a few times, each move taken from the queue as a loop does.
    void move_mouse()
    {
        for (int i = 0; i < 4; i++) {
            VokMouseMove(window, 150 + 7 * i, 120 + 5 * i);
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
        }
    }

    // A screen over the game's window while the game runs: its first scene replaces the game's procedure.
    static void game_screen(void *self)
    {
        auto *t = static_cast<ModuleUnload *>(self);
        VokScene *popup = t->parse(kMenu);
        ASSERT_EQ(InitScene(popup, 0), 1) << GetLastMsgError();
        t->move_mouse();
        KillCurScene(0);
    }
};

TEST_F(ModuleUnload, ScreensAfterTheGameNeverCallIntoTheUnloadedModule)
{
    HMODULE game = LoadLibraryA(UNLOAD_GAME);
    ASSERT_NE(game, nullptr);
    auto play = reinterpret_cast<int (*)(HWND, void (*)(void *), void *)>(GetProcAddress(game, "PlayOverHost"));
    ASSERT_NE(play, nullptr);
    // What the screen left went on to the game, as while a game runs.
    EXPECT_GT(play(window, &ModuleUnload::game_screen, this), 0);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(host_proc));
    ASSERT_TRUE(FreeLibrary(game));
    ASSERT_EQ(dlopen(UNLOAD_GAME, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module is still mapped";

    // Back at the framework: the backdrop, the game menu over it, a screen over the menu.
    for (const char *text : {kBackdrop, kMenu, kOver}) {
        VokScene *scene = parse(text);
        ASSERT_EQ(InitScene(scene, 0), 1) << GetLastMsgError();
        g_hostCursor = 0;
        move_mouse();
        // The backdrop leaves the window its procedure; each screen hands on what it does not use.
        EXPECT_EQ(g_hostCursor, 4) << "screen " << scene->screenId;
    }
    while (VokGetCurScene())
        KillCurScene(0);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(host_proc));
}

}  // namespace
