// TrDll.so as the main program loads it: what it exports, and start rounds with a load and an unload
// each, beside the 3D instances of the test program and of the 2D library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include <brondel/brcore.h>
#include <brondel/brmaterial.h>
#include <brondel/brpixmap.h>
#include <brondel/brv1db.h>

#include "elfsyms.h"
#include "../common/terrow_points.h"
#include "terrow/trfield.h"
#include "terrow/trmsg.h"
#include "pannix/pxpix.h"
#include "vokscore/vokiface.h"
#include "win32/winmod.h"
#include "win32/winuser.h"

namespace {

const std::string kModule = std::string(VOK_BIN_DIR) + "/TrDll.so";

TEST(TrDllModule, ExportsTheEntriesAndThePhysicsNames)
{
    std::set<std::string> names = elfsyms::exported(kModule);
    for (const char *name : {"StartTerrow", "PlayTRL", "QueueLevel", "DD_FV3toBrV3", "DD_Mtx33toBrM34",
                             "DD_Mtx34toBrM34", "VokResourceTable"})
        EXPECT_TRUE(names.count(name)) << name;
    for (const std::string &n : names)
        EXPECT_FALSE(n.rfind("Br", 0) == 0 || n.rfind("Tr", 0) == 0 || n.rfind("Palya", 0) == 0)
            << n << " leaks out of the module";
}

TEST(TrDllModule, CarriesItsIconAndCursors)
{
    HMODULE m = LoadLibraryA(kModule.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_NE(LoadIconA(m, MAKEINTRESOURCEA(132)), nullptr);
    for (int id : {111, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 131})
        EXPECT_NE(LoadCursorA(m, MAKEINTRESOURCEA(id)), nullptr) << id;
    EXPECT_EQ(LoadCursorA(m, MAKEINTRESOURCEA(112)), nullptr);
    FreeLibrary(m);
}

LRESULT CALLBACK host_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(w, m, wp, lp);
}

TEST(TrDllModule, LoadStartUnloadThreeTimesBesideOtherInstances)
{
    InitVokScore("Data\\");
    // The test program's own 3D instance, with a picture in its registry.
    ASSERT_EQ(BrBegin(), 0);
    br_pixelmap *probe = BrPixelmapAllocate(BR_PMT_RGB_565, 4, 4, nullptr, 0);
    probe->identifier = (char *)"probe";
    BrMapAdd(probe);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = host_proc;
    wc.lpszClassName = "TrModuleHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowA("TrModuleHost", "host", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                              nullptr, nullptr);
    VokInterFace *face = VokGetInterFace(VOK_GAME_TERROW);
    face->hostWnd = host;
    face->gameKind = 100;
    face->windowMode = 0;
    for (int round = 0; round < 3; round++) {
        HMODULE m = LoadLibraryA(kModule.c_str());
        ASSERT_NE(m, nullptr) << round;
        auto start = reinterpret_cast<int32_t (*)(void)>(GetProcAddress(m, "StartTerrow"));
        ASSERT_NE(start, nullptr);
        EXPECT_NE(GetProcAddress(m, "QueueLevel"), nullptr);
        // The close request opens Terrow's screen 17; its Escape leaves the module.
        PostMessageA(host, WM_CLOSE, 0, 0);
        PostMessageA(host, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_EQ(start(), 0) << round;
        EXPECT_EQ((WNDPROC)GetWindowLongPtrA(host, GWLP_WNDPROC), host_proc) << round;
        EXPECT_TRUE(FreeLibrary(m));
        EXPECT_TRUE(IsWindow(host));
    }
    EXPECT_EQ(BrMapFind("probe"), probe) << "the module ended its own instance, not ours";
    br_pixelmap *px = PxAllocPix(BR_PMT_RGB_565, 8, 8, nullptr, 0);
    EXPECT_NE(px, nullptr) << "the 2D library's instance still works";
    PxFreePix(px);
    BrMapRemove(probe);
    probe->identifier = nullptr;
    BrPixelmapFree(probe);
    BrEnd();
    face->hostWnd = nullptr;
    DestroyWindow(host);
}

}  // namespace

namespace {

// The generated dictionaries, read by the game's own reader: every entry taken (a refused one is
// logged), the texts in their language.
TEST(TrDictionaries, GermanAndFrenchLoadWholly)
{
    struct Case {
        const char *file, *help, *balls;
    } cases[] = {{"ge.dic", "Hilfe: F1", "Bring %d B\xE4lle ins Ziel"}, {"fr.dic", "Aide : F1", "Amenez %d billes au but"}};
    for (const Case &c : cases) {
        TrResetMessages();
        TrClearErrorLog();
        ASSERT_EQ(TrLoadDictionary((std::string(VOK_BIN_DIR) + "/fw/" + c.file).c_str()), 1) << c.file;
        EXPECT_STREQ(TrErrorLog(), "") << c.file;
        EXPECT_STREQ(TrMessage(1), c.help);
        EXPECT_STREQ(TrMessage(52), c.balls);
        EXPECT_NE(std::string(TrMessage(0)).find('\n'), std::string::npos) << "two lines stay two lines";
        EXPECT_EQ(std::string(TrMessage(0)).find('\r'), std::string::npos);
    }
    TrResetMessages();
}

}  // namespace

namespace {

// trplay as a player starts it: Fenlow opens on the default field, or on the field named, Escape
// closes it, and the capture shows the field (a blank or black window packs into a few hundred bytes).
TEST(TrPlay, EditorOpensShowsTheFieldAndEscapeClosesIt)
{
    const std::string dir = "/tmp/trplay_test_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    {
        FILE *f = fopen((dir + "/script.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("400 capture ", f);
        // Escape leaves the field for Terrow's screen 17, whose Escape leaves the module.
        fputs((dir + "/editor.png\n+100 key ESCAPE\n+1500 key ESCAPE\n").c_str(), f);
        fclose(f);
    }
    auto picture = [&](const std::string &field) {
        const std::string cmd = "cd " + dir + " && VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 VOK_IDLE_QUIT_MS=20000 VOK_INPUT_SCRIPT=" +
                                dir + "/script.txt VOK_CAPTURE=" + dir + "/end.png timeout 120 " + VOK_BIN_DIR +
                                "/trplay --editor " + field + " >" + dir + "/out.txt 2>&1";
        std::filesystem::remove(dir + "/editor.png");
        std::filesystem::remove(dir + "/end.png");
        EXPECT_EQ(std::system(cmd.c_str()), 0) << field;
        EXPECT_TRUE(std::filesystem::exists(dir + "/end.png")) << field;
        std::ifstream in(dir + "/editor.png", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string empty = picture("");
    EXPECT_GT(empty.size(), 8000u) << "the field is drawn";
    // A field of the game opened for editing: its pieces stand on the ground.
    const std::string named = picture(std::string(VOK_BIN_DIR) + "/fw/Fields/Ch_Ba.trl");
    EXPECT_GT(named.size(), 8000u);
    EXPECT_NE(named, empty) << "the editor shows the field named, not a new one";
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The whole editor as a builder uses it, in trplay's window with the mouse and keys of a script on
// the virtual clock: a start position, a ball on it turned by a direction marker and a block, all
// from the catalogue; the start button runs the field and stops it; the menu's Save opens the
// browser in the "Fields" write folder, where a typed name is saved. The points are those of the
// default field's camera (the picture is the software renderer's, the same on every machine); the
// catalogue's are worked out as the game places its samples.
TEST(TrPlay, EditorBuildsRunsAndSavesAFieldThroughTheBrowser)
{
    const std::string dir = "/tmp/trplay_editor_" + std::to_string(getpid());
    const std::string name = "trplay" + std::to_string(getpid());
    const std::string saved = std::string(VOK_BIN_DIR) + "/Fields/" + name + ".trl";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(saved);
    trpoints::Points pt{};
    trpoints::editor_points(pt);
    ASSERT_EQ(pt.error, "");
    {
        FILE *f = fopen((dir + "/script.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f,
                "400 click %d %d\n"       // the start position from the catalogue
                "+50 click 250 250\n"     // onto a ground tile
                "+50 click %d %d\n"       // the rubber ball from the catalogue
                "+50 click 250 240\n"     // onto the start position: the direction markers show
                "+50 move 258 208\n"
                "+50 click 258 208\n"     // the marker of key 3
                "+50 click %d %d\n"       // a block
                "+50 click 330 300\n"     // onto another ground tile
                "+50 click 60 380\n"      // empty space: the hand gives the block back
                "+50 capture %s/built.png\n"
                // The button's animation moves the virtual clock by its 12 frames at once: the
                // picture of the run is taken well after it, the stop past the double-click time.
                "+50 click 43 447\n"      // start
                "+1200 capture %s/run.png\n"
                "+300 click 43 447\n"     // stop
                "+800 click 20 12\n"      // the menu
                // Save animates on the main thread (its 12 frames move the clock) before the
                // browser opens: the name is typed once it is up.
                "+100 click 90 58\n"
                "+900 char %s\n"
                "+100 capture %s/browser.png\n"
                "+50 key RETURN\n"
                "+300 capture %s/saved.png\n"
                // Escape leaves the saved field for Terrow's screen 17, whose Escape leaves the module.
                "+50 key ESCAPE\n"
                "+1500 key ESCAPE\n",
                pt.startSample[0], pt.startSample[1], pt.ballSample[0], pt.ballSample[1], pt.block[0], pt.block[1],
                dir.c_str(), dir.c_str(), name.c_str(), dir.c_str(), dir.c_str());
        fclose(f);
    }
    const std::string cmd = "cd " + dir + " && VOK_HEADLESS=1 VOK_VIRTUAL_CLOCK=1 VOK_IDLE_QUIT_MS=20000 VOK_INPUT_SCRIPT=" +
                            dir + "/script.txt timeout 600 " + VOK_BIN_DIR + "/trplay --editor >" + dir +
                            "/out.txt 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    for (const char *png : {"built.png", "run.png", "browser.png", "saved.png"})
        EXPECT_GT(std::filesystem::exists(dir + "/" + png) ? std::filesystem::file_size(dir + "/" + png) : 0u, 8000u)
            << png;
    // The file as the game reads it: the ground, and on it the three pieces placed.
    TrPalya *field = Palya_FOpenLoad(saved.c_str());
    ASSERT_NE(field, nullptr) << saved;
    std::unique_ptr<TrPalya, void (*)(TrPalya *)> hold(field, Palya_Free);
    const EIo *start = nullptr, *ball = nullptr, *block = nullptr;
    int ground = 0;
    for (int32_t i = 0; i < field->count; i++) {
        const EIo *io = field->elements[i]->io;
        if (io->y == 0)
            ground++;
        else if (io->type == TY_T_INDITO)
            start = io;
        else if (io->flags & EF_BALL)
            ball = io;
        else if (io->type == TY_T_SIMA)
            block = io;
    }
    EXPECT_EQ(field->count, ground + 3);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(start->y, 1);
    EXPECT_TRUE(start->flags & EF_LEVEL_PART);
    EXPECT_EQ(ball->type, TY_G_UVEG);
    EXPECT_EQ(ball->y, 2);
    EXPECT_EQ(ball->x, start->x);
    EXPECT_EQ(ball->z, start->z);
    EXPECT_EQ(ball->direction, 3) << "turned by its marker";
    EXPECT_FALSE(ball->flags & EF_LEVEL_PART) << "a ball placed in the editor is supplied";
    EXPECT_EQ(block->y, 1);
    EXPECT_NE(block->x * 100 + block->z, start->x * 100 + start->z);
    std::filesystem::remove(saved);
    std::filesystem::remove_all(dir);
}

}  // namespace
