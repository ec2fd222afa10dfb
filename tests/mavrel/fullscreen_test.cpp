// Full screen on a real X server (Xvfb), without a window manager, with one (openbox) and after one was
// killed without tidying up (the root still names its window): `mavrel -q`
// answered Yes shows the whole menu filling the screen's height or width with its aspect kept, centred,
// and the mouse finds the hot spots through the scale. Runs only where Xvfb and ImageMagick's import are installed.
#include <sys/stat.h>

#include <tuple>

#include "fixture.h"

namespace {

using namespace mvtest;
namespace fs = std::filesystem;

bool installed(const char *tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t start(const std::vector<std::string> &args, const std::map<std::string, std::string> &extra = {})
{
    std::map<std::string, std::string> vars;
    for (char **e = environ; *e != nullptr; e++) {
        std::string s = *e;
        vars[s.substr(0, s.find('='))] = s.substr(s.find('=') + 1);
    }
    for (const auto &v : extra)
        vars[v.first] = v.second;
    std::vector<std::string> envs;
    for (const auto &v : vars)
        envs.push_back(v.first + "=" + v.second);
    std::vector<char *> envp, argv;
    for (std::string &s : envs)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = args;
    for (std::string &s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid)
{
    if (pid > 0 && kill(pid, SIGTERM) == 0)
        waitpid(pid, nullptr, 0);
}

// An Xvfb on a display number of its own choosing.
struct Xserver {
    pid_t pid = -1;
    std::string display;
    Xserver(int w, int h)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> args{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      std::to_string(w) + "x" + std::to_string(h) + "x24", "-nolisten", "tcp",
                                      "-noreset"};  // a killed manager's root property stays
        std::vector<char *> argv;
        for (std::string &s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char buf[32] = {};
        if (pid > 0 && read(fds[0], buf, sizeof buf - 1) > 0)
            display = ":" + std::to_string(atoi(buf));
        close(fds[0]);
    }
    ~Xserver() { stop(pid); }
};

// The picture rectangle of a 640x480 screen in a w x h one: as large as the aspect allows, centred.
struct Rect {
    int x, y, w, h;
    // The menu point a screen pixel shows (nearest pixel).
    int pointX(int px) const { return (px - x) * 640 / w; }
    int pointY(int py) const { return (py - y) * 480 / h; }
};
Rect fitted(int w, int h)
{
    if (w * 3 <= h * 4) {
        const int ph = (w * 3 + 2) / 4;
        return {0, (h - ph) / 2, w, ph};
    }
    const int pw = (h * 4 + 1) / 3;
    return {(w - pw) / 2, 0, pw, h};
}

// Frames may come late on a loaded machine: `grab` (writing `file`) is run until the picture is what
// `shown` awaits or 30 s pass, and the last grab is left to the checks; false when it failed.
bool grabUntil(const std::string &grab, const fs::path &file, Png &p, const std::function<bool(const Png &)> &shown)
{
    const auto by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool grabbed = false;
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        grabbed = std::system(grab.c_str()) == 0 && read_png(file, p);
    } while (!(grabbed && shown(p)) && std::chrono::steady_clock::now() < by);
    return grabbed;
}

enum class Manager { None, Openbox, KilledOpenbox };
const char *name(Manager m)
{
    return m == Manager::None ? "None" : m == Manager::Openbox ? "Openbox" : "KilledOpenbox";
}
void PrintTo(Manager m, std::ostream *os) { *os << name(m); }

// Each manager with both ways the SDL backend shows frames: the window's own surface (what it picks
// without a GPU, as here) and the streamed texture (what it picks where a GPU draws).
class FullScreen : public ProgramCopy, public ::testing::WithParamInterface<std::tuple<Manager, const char *>> {};

TEST_P(FullScreen, WholeMenuCentredAndTheMouseMapsBack)
{
    const Manager param = std::get<0>(GetParam());
    const bool killed = param == Manager::KilledOpenbox;
    const bool manager = param == Manager::Openbox;
    if (!installed("Xvfb") || !installed("import") || !installed("xdotool"))
        GTEST_SKIP() << "Xvfb, ImageMagick's import and xdotool are needed";
    if (param != Manager::None && (!installed("openbox") || !installed("xprop")))
        GTEST_SKIP() << "openbox and xprop are needed";
    // Without a manager a wide screen (2.25x, borders at the sides); with one, 1024x768 filled (1.6x).
    // A killed one is none.
    const int sw = manager ? 1024 : 1920, sh = manager ? 768 : 1080;
    Xserver x(sw, sh);
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    pid_t wm = -1;
    if (param != Manager::None) {
        wm = start({"openbox"}, {{"DISPLAY", x.display}});
        ASSERT_GT(wm, 0);
        // Until the manager has announced itself on the root window.
        for (int i = 0; i < 100; i++) {
            std::string cmd = "DISPLAY=" + x.display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
            if (std::system(cmd.c_str()) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (killed) {
            kill(wm, SIGKILL);
            waitpid(wm, nullptr, 0);
            wm = -1;
            const std::string cmd =
                "DISPLAY=" + x.display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << "the root no longer names the killed manager's window";
        }
    }

    std::map<std::string, std::string> vars;
    for (char **e = environ; *e != nullptr; e++) {
        std::string s = *e;
        vars[s.substr(0, s.find('='))] = s.substr(s.find('=') + 1);
    }
    vars.erase("VOK_HEADLESS");
    vars.erase("VOK_VIRTUAL_CLOCK");
    vars["VOK_BACKEND"] = "sdl";
    vars["VOK_SDL_PRESENT"] = std::get<1>(GetParam());
    vars["DISPLAY"] = x.display;
    vars["SDL_AUDIODRIVER"] = "dummy";
    vars["VOK_MSGBOX_ANSWERS"] = "yes";
    vars["XDG_RUNTIME_DIR"] = runtime.string();
    vars["VOK_ATOM_DIR"] = (runtime / "atoms").string();
    vars["VOK_LOG"] = (base / "windows.log").string();
    vars["VOK_MSGBOX_LOG"] = (base / "boxes.log").string();
    const pid_t program = spawn({"-q"}, vars);
    ASSERT_GT(program, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (windows().find("present") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const Rect r = fitted(sw, sh);
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;  // the middle
    const int lx = r.x + r.w * 30 / 640, ly = r.y + r.h * 20 / 480;  // away from every hot spot
    // The four corners of the picture, screen and menu positions.
    struct Corner {
        int px, py, mx, my;
    } corners[] = {{r.x, r.y, 0, 0},
                   {r.x + r.w - 1, r.y, 639, 0},
                   {r.x, r.y + r.h - 1, 0, 479},
                   {r.x + r.w - 1, r.y + r.h - 1, 639, 479}};
    auto whole = [&](const Png &p) {
        if (int(p.w) != sw || int(p.h) != sh)
            return false;
        for (const Corner &c : corners)
            if (shown5(p.at(c.px, c.py)) != pic5(background(c.mx, c.my)))
                return false;
        return (r.y == 0 || p.at(r.x + r.w / 2, r.y - 1) == 0) && (r.x == 0 || p.at(r.x - 1, r.y + r.h / 2) == 0) &&
               shown5(p.at(cx, cy)) == pic5(background(r.pointX(cx), r.pointY(cy)));
    };
    // The pointer on a screen pixel inside the first hot spot (355,380 on), the highlight's point there.
    const int mx = r.x + r.w * 380 / 640 + 1, my = r.y + r.h * 400 / 480 + 1;
    const int hx = r.pointX(mx) - 355, hy = r.pointY(my) - 380;
    auto lit = [&](const Png &p) {
        return int(p.w) == sw && int(p.h) == sh && shown5(p.at(mx, my)) == pic5(highlight(0)(hx, hy)) &&
               shown5(p.at(lx, ly)) == pic5(background(r.pointX(lx), r.pointY(ly)));
    };
    // The manager's resize and the frames after it.
    const std::string grab = "DISPLAY=" + x.display + " import -window root ";
    Png menu, spot;
    const bool menuGrabbed = grabUntil(grab + shot("menu.png").string(), shot("menu.png"), menu, whole);
    // The mouse over the first hot spot, through the scale.
    std::system(("DISPLAY=" + x.display + " xdotool mousemove " + std::to_string(mx) + " " + std::to_string(my)).c_str());
    const bool spotGrabbed = grabUntil(grab + shot("spot.png").string(), shot("spot.png"), spot, lit);
    kill(program, SIGTERM);
    wait(program, 10);
    stop(wm);

    EXPECT_NE(boxes().find("text=\"Run fullscreen?\" type=0x24 answer=IDYES"), std::string::npos) << boxes();
    EXPECT_EQ(errors().find("Sanitizer"), std::string::npos) << errors();
    const bool surface = std::string(std::get<1>(GetParam())) == "surface";
    EXPECT_NE(windows().find(surface ? "shown through its window surface" : "shown through a texture"), std::string::npos)
        << windows();
    ASSERT_TRUE(menuGrabbed);
    ASSERT_EQ(int(menu.w), sw);
    ASSERT_EQ(int(menu.h), sh);
    // The four corners of the picture hold the menu's corner pixels; around it the screen is black.
    for (const Corner &c : corners)
        EXPECT_EQ(shown5(menu.at(c.px, c.py)), pic5(background(c.mx, c.my)))
            << (manager ? "with" : "without") << " a window manager, corner " << c.mx << "," << c.my << " at "
            << c.px << "," << c.py << "\n" << windows();
    if (r.y > 0) {
        EXPECT_EQ(menu.at(r.x + r.w / 2, r.y - 1), 0u);
    }
    if (r.x > 0) {
        EXPECT_EQ(menu.at(r.x - 1, r.y + r.h / 2), 0u);
    }
    // Whole: the middle too.
    EXPECT_EQ(shown5(menu.at(cx, cy)), pic5(background(r.pointX(cx), r.pointY(cy))));

    ASSERT_TRUE(spotGrabbed);
    ASSERT_EQ(int(spot.w), sw);
    ASSERT_EQ(int(spot.h), sh);
    EXPECT_EQ(shown5(spot.at(mx, my)), pic5(highlight(0)(hx, hy))) << "the highlight under the mouse";
    EXPECT_EQ(shown5(spot.at(lx, ly)), pic5(background(r.pointX(lx), r.pointY(ly)))) << "no other highlight";
}

INSTANTIATE_TEST_SUITE_P(WindowManager, FullScreen,
                         ::testing::Combine(::testing::Values(Manager::None, Manager::Openbox, Manager::KilledOpenbox),
                                            ::testing::Values("surface", "texture")),
                         [](const ::testing::TestParamInfo<std::tuple<Manager, const char *>> &i) {
                             return std::string(name(std::get<0>(i.param))) + "_" + std::get<1>(i.param);
                         });

}  // namespace

namespace {

// Windowed, each way the SDL backend shows frames puts the menu on the screen pixel for pixel as the
// headless run captures it.
class Windowed : public ProgramCopy, public ::testing::WithParamInterface<const char *> {};

TEST_P(Windowed, MenuOnTheScreenIsTheHeadlessCapture)
{
    if (!installed("Xvfb") || !installed("import") || !installed("xdotool"))
        GTEST_SKIP() << "Xvfb, ImageMagick's import and xdotool are needed";
    // Then the pointer over the first hot spot: the highlight alone is drawn and shown again.
    ASSERT_EQ(run({"-q"},
                  "200 capture " + shot("headless.png").string() + "\n+300 move 381 401\n+300 capture " +
                      shot("hover.png").string() + "\n",
                  {"VOK_MSGBOX_ANSWERS=no"}),
              0)
        << slurp(base / "stderr.txt");
    Png head, hover, shown, lit;
    ASSERT_TRUE(read_png(shot("headless.png"), head));
    ASSERT_TRUE(read_png(shot("hover.png"), hover));
    ASSERT_NE(hover.rgb, head.rgb) << "the hot spot lights";

    Xserver x(1024, 768);
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    std::map<std::string, std::string> vars;
    for (char **e = environ; *e != nullptr; e++) {
        std::string s = *e;
        vars[s.substr(0, s.find('='))] = s.substr(s.find('=') + 1);
    }
    vars.erase("VOK_HEADLESS");
    vars.erase("VOK_VIRTUAL_CLOCK");
    vars["VOK_BACKEND"] = "sdl";
    vars["VOK_SDL_PRESENT"] = GetParam();
    vars["DISPLAY"] = x.display;
    vars["SDL_AUDIODRIVER"] = "dummy";
    vars["VOK_MSGBOX_ANSWERS"] = "no";
    vars["XDG_RUNTIME_DIR"] = runtime.string();
    vars["VOK_ATOM_DIR"] = (runtime / "atoms").string();
    vars["VOK_LOG"] = (base / "windows.log").string();
    vars["VOK_MSGBOX_LOG"] = (base / "boxes.log").string();
    const pid_t program = spawn({"-q"}, vars);
    ASSERT_GT(program, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (windows().find("present") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Given no window, import waits for a click on one: the window is grabbed only once it is found.
    const std::string grab = "w=$(DISPLAY=" + x.display + " xdotool search --name \"Velmo's Games\" | head -1); " +
                             "[ -n \"$w\" ] && DISPLAY=" + x.display + " import -window \"$w\" " +
                             shot("window.png").string();
    const bool grabbed = grabUntil(grab, shot("window.png"), shown, [&](const Png &p) {
        return p.w == head.w && p.h == head.h && p.rgb == head.rgb;
    });
    std::system(("w=$(DISPLAY=" + x.display + " xdotool search --name \"Velmo's Games\" | head -1); DISPLAY=" +
                 x.display + " xdotool mousemove --window \"$w\" 381 401")
                    .c_str());
    const std::string grabLit = "w=$(DISPLAY=" + x.display + " xdotool search --name \"Velmo's Games\" | head -1); " +
                                "[ -n \"$w\" ] && DISPLAY=" + x.display + " import -window \"$w\" " +
                                shot("lit.png").string();
    const bool litGrabbed = grabUntil(grabLit, shot("lit.png"), lit, [&](const Png &p) {
        return p.w == hover.w && p.h == hover.h && p.rgb == hover.rgb;
    });
    kill(program, SIGTERM);
    wait(program, 10);
    const bool surface = std::string(GetParam()) == "surface";
    EXPECT_NE(windows().find(surface ? "shown through its window surface" : "shown through a texture"), std::string::npos)
        << windows();

    ASSERT_TRUE(grabbed);
    ASSERT_EQ(shown.w, head.w);
    ASSERT_EQ(shown.h, head.h);
    int wrong = 0;
    for (int y = 0; y < int(head.h); y++)
        for (int x = 0; x < int(head.w); x++)
            if (head.at(x, y) != shown.at(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shown.at(x, y) << " shown, "
                              << head.at(x, y) << " captured";
    EXPECT_EQ(wrong, 0);
    // The highlight drawn over the shown menu: the screen is again the capture, pixel for pixel.
    ASSERT_TRUE(litGrabbed);
    ASSERT_EQ(lit.w, hover.w);
    ASSERT_EQ(lit.h, hover.h);
    wrong = 0;
    for (int y = 0; y < int(hover.h); y++)
        for (int x = 0; x < int(hover.w); x++)
            if (hover.at(x, y) != lit.at(x, y) && wrong++ < 5)
                ADD_FAILURE() << "lit pixel " << x << "," << y << ": " << std::hex << lit.at(x, y) << " shown, "
                              << hover.at(x, y) << " captured";
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Present, Windowed, ::testing::Values("surface", "texture"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace

namespace {

// Windowed under a window manager (openbox): the picture (the client area) is centred on the screen,
// the manager's frame around it, and the fixed-size window offers no maximise.
class ManagedWindow : public ProgramCopy {};

TEST_F(ManagedWindow, ClientAreaCentredAndNoMaximise)
{
    if (!installed("Xvfb") || !installed("xdotool") || !installed("openbox") || !installed("xprop") ||
        !installed("xwininfo"))
        GTEST_SKIP() << "Xvfb, xdotool, openbox, xprop and xwininfo are needed";
    Xserver x(1024, 768);
    ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
    const pid_t wm = start({"openbox"}, {{"DISPLAY", x.display}});
    ASSERT_GT(wm, 0);
    const std::string on = "DISPLAY=" + x.display + " ";
    for (int i = 0; i < 100 && std::system((on + "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'").c_str()) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::map<std::string, std::string> vars;
    for (char **e = environ; *e != nullptr; e++) {
        std::string s = *e;
        vars[s.substr(0, s.find('='))] = s.substr(s.find('=') + 1);
    }
    vars.erase("VOK_HEADLESS");
    vars.erase("VOK_VIRTUAL_CLOCK");
    vars["VOK_BACKEND"] = "sdl";
    vars["DISPLAY"] = x.display;
    vars["SDL_AUDIODRIVER"] = "dummy";
    vars["VOK_MSGBOX_ANSWERS"] = "no";
    vars["XDG_RUNTIME_DIR"] = runtime.string();
    vars["VOK_ATOM_DIR"] = (runtime / "atoms").string();
    vars["VOK_LOG"] = (base / "windows.log").string();
    const pid_t program = spawn({"-q"}, vars);
    ASSERT_GT(program, 0);
    // Where the manager put the client, once it has framed it (its frame extents are set).
    const std::string id = "$(" + on + "xdotool search --name \"Velmo's Games\" | head -1)";
    const std::string ask = "w=" + id + "; [ -n \"$w\" ] && " + on + "xprop -id $w _NET_FRAME_EXTENTS | grep -q '=' && " +
                            on + "xwininfo -id $w > " + shot("where.txt").string() + " && " + on +
                            "xprop -id $w _NET_WM_ALLOWED_ACTIONS > " + shot("actions.txt").string();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool found = false;
    while (!(found = std::system(ask.c_str()) == 0) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a late move would show in a second look
    found = found && std::system(ask.c_str()) == 0;
    kill(program, SIGTERM);
    wait(program, 10);
    stop(wm);
    ASSERT_TRUE(found) << windows();
    const std::string where = slurp(shot("where.txt")), actions = slurp(shot("actions.txt"));
    EXPECT_NE(where.find("Absolute upper-left X:  192\n"), std::string::npos) << where;
    EXPECT_NE(where.find("Absolute upper-left Y:  144\n"), std::string::npos) << where;
    EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
}

}  // namespace
