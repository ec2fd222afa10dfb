// The game's controls on the set-up game: hover press and release frames, the file menu's places,
// parking and slide-out, the reset, speed and level actions in and out of a replay; and the editor
// on the module's actors: tools, tool tips, highlights, click routing and a trial run won.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelpa/kpeditor.h"
#include "kelpa/kprules.h"
#include "support.h"
#include "vokscore/vokpopup.h"

using namespace kptest;

namespace {

std::vector<std::pair<KpButton *, int>> g_frames;
void recordFrame(KpButton *b, int frame)
{
    g_frames.push_back({b, frame});
}
std::vector<int> framesOf(KpButton *b)
{
    std::vector<int> f;
    for (auto &[button, frame] : g_frames)
        if (button == b)
            f.push_back(frame);
    return f;
}

unsigned g_shown = 0;
int g_answer = 0, g_speed = -1;
VokInterFace *g_face = nullptr;
int fakeScreen(unsigned id)
{
    g_shown = id;
    g_face->popupResult = g_answer;
    if (id == 3 && g_speed >= 0)
        g_face->speedIndex = g_speed;
    return 1;
}

LPARAM at(int x, int y)
{
    return LPARAM((y << 16) | (x & 0xFFFF));
}

const char *materialOf(br_actor *a)
{
    return a != nullptr && a->material != nullptr && a->material->identifier != nullptr ? a->material->identifier : "";
}

class Controls : public SetUpGame {
protected:
    void SetUp() override
    {
        SetUpGame::SetUp();
        g_face = face;
        g_shown = 0;
        g_answer = 0;
        g_speed = -1;
        savedSpeed = kpSettings().speed;
        KpSetPopupScreen(fakeScreen);
    }
    void TearDown() override
    {
        KpSetPopupScreen(nullptr);
        KpSetFrameSink(nullptr);
        // The speed goes into players.lst at the close, which the other programs of the folder read.
        kpSettings().speed = savedSpeed;
        SetUpGame::TearDown();
    }
    int savedSpeed = 0;
};

TEST_F(Controls, HoverShowsThePressFrameAndLeavingTheReleaseFrame)
{
    KpSetFrameSink(recordFrame);
    KpButton *menu = kpButton(KP_BTN_MENU);
    ASSERT_GT(menu->count, 2);
    g_frames.clear();
    DWORD before = timeGetTime();
    KpWndProc(host, WM_MOUSEMOVE, 0, at(20, 20));
    EXPECT_EQ(framesOf(menu), std::vector<int>{1});
    EXPECT_GE(timeGetTime() - before, 40u);
    // Moving within the button shows nothing more; leaving it shows the release frame.
    KpWndProc(host, WM_MOUSEMOVE, 0, at(25, 22));
    EXPECT_EQ(framesOf(menu), std::vector<int>{1});
    before = timeGetTime();
    KpWndProc(host, WM_MOUSEMOVE, 0, at(320, 240));
    EXPECT_EQ(framesOf(menu), (std::vector<int>{1, 0}));
    EXPECT_GE(timeGetTime() - before, 40u);
    EXPECT_EQ(menu->lastFrame, -1);
    // A two-state button in state 1 presses from its second last frame and releases to its last.
    KpButton *start = kpButton(KP_BTN_START);
    KpSetButtonState(start, 1);
    g_frames.clear();
    KpWndProc(host, WM_MOUSEMOVE, 0, at(20, 460));
    KpWndProc(host, WM_MOUSEMOVE, 0, at(320, 240));
    EXPECT_EQ(framesOf(start), (std::vector<int>{start->count - 2, start->count - 1}));
}

TEST_F(Controls, FileMenuStandsUnderTheFileButtonParksAndSlidesWithTheRest)
{
    KpPlaceButtons();
    KpButton *file0 = kpButton(KP_BTN_FILE0);
    EXPECT_EQ(file0->x, 0);
    EXPECT_EQ(file0->y, 0);
    int y = file0->height;
    for (int id = KP_BTN_FILE1; id <= KP_BTN_FILE4; id++) {
        EXPECT_EQ(kpButton(id)->x, 0) << id;
        EXPECT_EQ(kpButton(id)->y, y) << id;
        y += kpButton(id)->height;
    }
    // Unfolded by the file button, closed by an entry (which runs its operation).
    KpShowButton(file0);
    KpFileMenu(file0);
    EXPECT_EQ(kpObjects().fileMenuOpen, 1);
    for (int id = KP_BTN_FILE1; id <= KP_BTN_FILE4; id++)
        EXPECT_EQ(kpButton(id)->visible, 1) << id;
    EXPECT_EQ(KpButtonAt(20, kpButton(KP_BTN_FILE4)->y + 10), kpButton(KP_BTN_FILE4));
    g_shown = 0;
    g_answer = 1;  // the screen's "new game"
    KpFileMenu(kpButton(KP_BTN_FILE4));  // the menu entry: the game's own screen
    EXPECT_EQ(g_shown, 4u);
    EXPECT_EQ(kpObjects().fileMenuOpen, 0);
    for (int id = KP_BTN_FILE1; id <= KP_BTN_FILE4; id++)
        EXPECT_EQ(kpButton(id)->visible, 0) << id;
    KpPlaceButtons();
    KpParkButtons();
    EXPECT_EQ(kpButton(KP_BTN_FILE2)->x, 440);
    EXPECT_EQ(kpButton(KP_BTN_FILE2)->y, -100);
    KpPlaceButtons();
    KpShowButton(file0);
    KpSlideButtonsOut();
    EXPECT_EQ(file0->x, -160);
    EXPECT_EQ(file0->visible, 0);
}

TEST_F(Controls, ResetSpeedAndLevelInAndOutOfAReplay)
{
    KpRules &r = kpRules();
    // Out of a replay: the level action shows the level choice, the speed action the speed choice
    // and takes the speed at once while no level runs.
    KpLevelAction(nullptr);
    EXPECT_EQ(g_shown, 2u);
    g_shown = 0;
    g_speed = 3;
    KpSpeedAction(nullptr);
    EXPECT_EQ(g_shown, 3u);
    EXPECT_EQ(r.speed, 3);
    EXPECT_EQ(kpSettings().speed, 3);
    // While a level runs: paused for the screen, the new speed waits for the next cell, resumed.
    kpObjects().setupPending = 0;
    KpTestLevel(nullptr);
    ASSERT_EQ(r.levelRunning, 1);
    g_speed = 6;
    KpSpeedAction(nullptr);
    EXPECT_EQ(r.speed, 3);
    EXPECT_EQ(r.newSpeed, 6);
    EXPECT_EQ(r.speedChanged, 1);
    EXPECT_EQ(r.paused, 0);
    // Reset: the level is set up again, stopped, with its start button back.
    KpResetAction(nullptr);
    EXPECT_EQ(r.levelRunning, 0);
    EXPECT_EQ(kpButton(KP_BTN_START)->visible, 1);
    EXPECT_EQ(kpButton(KP_BTN_PARE)->visible, 0);
    EXPECT_EQ(kpButton(KP_BTN_MENU)->visible, 1);
    // In a replay: level and speed do nothing; reset ends the replay and its flag.
    r.replayPlaying = kpObjects().replayPlaying = 1;
    face->gameFlags |= VOK_GF_REPLAY;
    g_shown = 0;
    KpLevelAction(nullptr);
    KpSpeedAction(nullptr);
    EXPECT_EQ(g_shown, 0u);
    KpResetAction(nullptr);
    EXPECT_EQ(r.replayPlaying, 0);
    EXPECT_EQ(kpObjects().replayPlaying, 0);
    EXPECT_EQ(face->gameFlags & VOK_GF_REPLAY, 0u);
    EXPECT_EQ(r.levelRunning, 0);
    // Help shows its page.
    KpHelpAction(nullptr);
    EXPECT_EQ(g_shown, 34u);
}

// A level's start puts the pointer aside at 600,400 of the picture, wherever the window stands.
TEST_F(Controls, ALevelStartPutsThePointerAside)
{
    MoveWindow(host, 100, 60, 640, 480, TRUE);
    SetCursorPos(300, 300);
    kpObjects().setupPending = 0;
    KpTestLevel(nullptr);
    ASSERT_EQ(kpRules().levelRunning, 1);
    POINT p = {};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 700);
    EXPECT_EQ(p.y, 460);
}

// A kind-101 replay leaves help, speed and level shown but dead: a click or a key runs nothing; its
// reset still works. A game after it has them back.
TEST_F(Controls, AReplaysHelpSpeedAndLevelDoNothing)
{
    KpRules &r = kpRules();
    face->gameKind = 101;
    face->gameFlags |= VOK_GF_REPLAY;
    KpNewGame(1);
    ASSERT_EQ(r.replayPlaying, 1);
    KpRenderFrame(kpRenderer().screen);
    struct Input {
        const char *name;
        UINT message;
        WPARAM key;
        int x, y;
    } inputs[] = {
        {"help click", WM_LBUTTONDOWN, 0, 620, 20},   {"F1", WM_KEYDOWN, VK_F1, 0, 0},
        {"speed click", WM_LBUTTONDOWN, 0, 0, 0},     {"level click", WM_LBUTTONDOWN, 0, 0, 0},
    };
    KpButton *speed = kpButton(KP_BTN_SPEED), *level = kpButton(KP_BTN_LEVEL);
    inputs[2].x = speed->hitX + speed->hitWidth / 2, inputs[2].y = speed->hitY + speed->hitHeight / 2;
    inputs[3].x = level->hitX + level->hitWidth / 2, inputs[3].y = level->hitY + level->hitHeight / 2;
    for (KpButton *b : {kpButton(KP_BTN_HELP), speed, level}) {
        EXPECT_EQ(b->visible, 1);
        EXPECT_EQ(b->enabled, 0);
    }
    for (const Input &in : inputs) {
        SCOPED_TRACE(in.name);
        g_shown = 0;
        KpWndProc(host, in.message, in.key, at(in.x, in.y));
        EXPECT_EQ(g_shown, 0u);
        EXPECT_EQ(r.replayPlaying, 1);
    }
    face->gameFlags &= ~VOK_GF_REPLAY;
    KpNewGame(1);
    for (KpButton *b : {kpButton(KP_BTN_HELP), speed, level})
        EXPECT_EQ(b->enabled, 1);
}

// The dead buttons of a kind-101 replay look it: each shows its dimmed picture, darker than its
// working look, where its working look would stand; a game after the replay shows them working again.
TEST_F(Controls, AReplaysDeadButtonsLookDimmed)
{
    face->gameKind = 101;
    KpScreen *s = kpRenderer().screen;
    auto at16 = [](const br_pixelmap *p, int x, int y) {
        return static_cast<const uint16_t *>(p->pixels)[size_t(y) * p->row_bytes / 2 + size_t(x)];
    };
    auto bright = [](uint16_t v) { return ((v >> 11) & 31) * 8 + ((v >> 5) & 63) * 4 + (v & 31) * 8; };
    // The share of the button's own pixels on the screen that show `look`; the mean brightness of `look`.
    auto shows = [&](const KpButton *b, const br_pixelmap *look, double *mean) {
        const br_pixelmap *c = s->colour;
        int own = 0, same = 0;
        double sum = 0;
        for (int y = 0; y < b->height - b->trimmed; y++)
            for (int x = 0; x < b->width; x++) {
                const uint16_t want = at16(look, x, y);
                if (want == 0 || b->x + x < 0 || b->y + y < 0 || b->x + x >= c->width || b->y + y >= c->height)
                    continue;
                own++;
                same += at16(c, b->x + x, b->y + y) == want;
                sum += bright(want);
            }
        *mean = own > 0 ? sum / own : 0;
        return own > 0 ? double(same) / own : 0.0;
    };
    for (bool replay : {true, false}) {
        SCOPED_TRACE(replay ? "replay" : "game");
        if (replay)
            face->gameFlags |= VOK_GF_REPLAY;
        else
            face->gameFlags &= ~VOK_GF_REPLAY;
        KpNewGame(1);
        ASSERT_EQ(kpRules().replayPlaying, replay ? 1 : 0);
        kpSwitches().fullRedraw = 1;
        KpRenderFrame(s);
        kpSwitches().fullRedraw = 0;
        for (int id : {KP_BTN_HELP, KP_BTN_SPEED, KP_BTN_LEVEL}) {
            const KpButton *b = kpButton(id);
            SCOPED_TRACE(b->path);
            ASSERT_NE(b->offFrame, nullptr);
            double dim = 0, working = 0;
            const double off = shows(b, b->offFrame, &dim), on = shows(b, b->frames[0], &working);
            EXPECT_GT(replay ? off : on, 0.99);
            EXPECT_LT(replay ? on : off, 0.5);
            EXPECT_LT(dim, 0.7 * working) << "the dead look is darker";
        }
    }
}

// The editor's own game kinds over the host window.
class EditorGame : public Game {
protected:
    void start(int family)
    {
        face->gameKind = 102;
        face->levelFamily = family;
        ASSERT_EQ(KpInitGame(), 1);
        kpModule().firstFramePending = 1;
        ASSERT_EQ(KpSetupGame(host, 1), 1);
        KpRenderFrame(kpRenderer().screen);
    }
    void TearDown() override
    {
        KpShutdown();
        Game::TearDown();
    }
    // Where an actor's centre shows on the screen.
    void screenOf(br_actor *a, int &x, int &y, float lift = 0.05f)
    {
        br_vector3 centre = {{0, lift, 0}};
        int out[3] = {};
        KpProjectPoint(a, centre, out, kpRenderer().scene->camera, kpRenderer().screen->colour);
        x = out[0];
        y = out[1];
    }
    // A flat tile's point that picks the tile itself (its model starts at its corner).
    void clickOnTile(br_actor *a)
    {
        const float pts[4][3] = {{0.05f, 0, 0.05f}, {0.05f, 0.05f, 0}, {0.05f, -0.05f, 0}, {0.05f, 0, -0.05f}};
        for (const auto &p : pts) {
            br_vector3 v = {{p[0], p[1], p[2]}};
            int out[3] = {};
            KpProjectPoint(a, v, out, kpRenderer().scene->camera, kpRenderer().screen->colour);
            if (KpPickAt(kpRenderer().screen, out[0], out[1]) == a) {
                KpWndProc(host, WM_LBUTTONDOWN, 0, at(out[0], out[1]));
                return;
            }
        }
        ADD_FAILURE() << "no point of the tile picks it";
    }
    void clickOn(br_actor *a, float lift = 0.05f)
    {
        int x, y;
        screenOf(a, x, y, lift);
        KpWndProc(host, WM_LBUTTONDOWN, 0, at(x, y));
    }
    void hoverOn(br_actor *a, float lift = 0.05f)
    {
        int x, y;
        screenOf(a, x, y, lift);
        KpWndProc(host, WM_MOUSEMOVE, 0, at(x, y));
    }
    br_actor *tile(int x, int z) { return kpObjects().tiles[z * 11 + x]; }
};

TEST_F(EditorGame, APaletteLevelRoutesClicksToThePaletteAndTheBoard)
{
    start(0);
    KpRules &r = kpRules();
    KpObjects &o = kpObjects();
    ASSERT_EQ(r.trialRun, 1);
    ASSERT_EQ(o.editorOpen, 1);
    EXPECT_EQ(kpButton(KP_BTN_FILE0)->visible, 1);
    EXPECT_EQ(kpButton(KP_BTN_MENU)->visible, 0);
    EXPECT_EQ(kpButton(KP_BTN_START_N)->visible, 1);
    EXPECT_EQ(kpButton(KP_BTN_NEW)->visible, 1);
    // Without a pattern the fixed and exit tools stand apart and the random tool shows.
    EXPECT_FLOAT_EQ(o.toolCubes[KP_TOOL_FIXED]->t.t.mat.m[3][2], -0.15f);
    EXPECT_FLOAT_EQ(o.toolCubes[KP_TOOL_RANDOM]->t.t.mat.m[3][0], 0.75f);
    // The tool tip under the cursor.
    hoverOn(o.toolCubes[KP_TOOL_GREEN], 0);
    EXPECT_STREQ(o.toolTip, "Green Cube");
    EXPECT_STREQ(materialOf(o.toolCubes[KP_TOOL_GREEN]), "Gre1v_Material");
    // A tool picked up (through its inner twin as well), then put on a palette place.
    clickOn(o.toolCubes[KP_TOOL_GREEN], 0);
    EXPECT_EQ(KpHeldTool(), KP_TOOL_GREEN);
    EXPECT_STREQ(materialOf(o.toolCubes[KP_TOOL_GREEN]), "Gre1_Material") << "the held tool wears its plain pair";
    clickOn(o.paletteCubes[2]);
    EXPECT_EQ(r.cubes->colour(kKpFirstPaletteCube + 2), KP_GREEN);
    EXPECT_EQ(r.header[KP_H_FIRST_GROUP + kKpColours[KP_GREEN].flag], 1);
    EXPECT_EQ(KpHeldTool(), KP_TOOL_GREEN) << "the tool stays held";
    // Over the floor the tile lights only while a tool is held.
    hoverOn(tile(5, 5), 0);
    EXPECT_STREQ(materialOf(tile(5, 5)), "SikBv_Material");
    clickOn(tile(5, 5), 0);
    EXPECT_EQ(r.board[5 * 11 + 5], KP_CELL_GREEN);
    // A click on nothing lets the tool go; the floor no longer lights.
    KpWndProc(host, WM_LBUTTONDOWN, 0, at(320, 5));
    EXPECT_EQ(KpHeldTool(), KP_TOOL_NONE);
    hoverOn(tile(7, 7), 0);
    EXPECT_STREQ(materialOf(tile(7, 7)), "SikB_Material");
    // A placed cube taken back becomes the held tool.
    KpRenderFrame(kpRenderer().screen);
    br_actor *placed = KpCubeOnCell(5, 5);
    ASSERT_NE(placed, nullptr);
    clickOn(placed);
    EXPECT_EQ(KpHeldTool(), KP_TOOL_GREEN);
    EXPECT_EQ(r.board[5 * 11 + 5], KP_CELL_EMPTY);
    // The exit tool clicked again stays held; another tool clicked is taken instead.
    KpEditorClick(o.toolCubes[KP_TOOL_EXIT]);
    EXPECT_EQ(KpHeldTool(), KP_TOOL_EXIT);
    KpEditorClick(o.toolCubes[KP_TOOL_EXIT]);
    EXPECT_EQ(KpHeldTool(), KP_TOOL_EXIT);
    clickOn(o.toolCubes[KP_TOOL_RED], 0);
    EXPECT_EQ(KpHeldTool(), KP_TOOL_RED);
}

// The tool tip stands at the pointer in a window away from the screen's origin, inside the picture
// even at the right-hand tools, and shows only while no tool is held.
TEST_F(EditorGame, TheToolTipStandsAtThePointer)
{
    MoveWindow(host, 192, 144, 640, 480, TRUE);
    start(0);
    KpObjects &o = kpObjects();
    KpScreen *s = kpRenderer().screen;
    // The pixels the overlay changes, as a rectangle (empty: x0 > x1).
    auto tipRect = [&](int rect[4]) {
        const br_pixelmap *pm = s->colour;
        // Rows by their place in the picture (the screen's rows run bottom-up in memory).
        auto pixel = [&](int x, int y) {
            return reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(pm->pixels) +
                                                      ptrdiff_t(y) * pm->row_bytes)[x];
        };
        KpRenderFrame(s);
        std::vector<uint16_t> before(size_t(pm->width) * pm->height);
        for (int y = 0; y < pm->height; y++)
            for (int x = 0; x < pm->width; x++)
                before[size_t(y) * pm->width + x] = pixel(x, y);
        KpDrawStatus(s);
        rect[0] = rect[1] = 100000, rect[2] = rect[3] = -1;
        for (int y = 0; y < pm->height; y++)
            for (int x = 0; x < pm->width; x++) {
                if (before[size_t(y) * pm->width + x] == pixel(x, y))
                    continue;
                rect[0] = std::min(rect[0], x), rect[1] = std::min(rect[1], y);
                rect[2] = std::max(rect[2], x), rect[3] = std::max(rect[3], y);
            }
    };
    for (int tool : {int(KP_TOOL_BLUE), int(KP_TOOL_RANDOM), int(KP_TOOL_EXIT)}) {
        SCOPED_TRACE(tool);
        int x, y;
        screenOf(o.toolCubes[tool], x, y, 0);
        SetCursorPos(192 + x, 144 + y);
        KpWndProc(host, WM_MOUSEMOVE, 0, at(x, y));
        ASSERT_STRNE(o.toolTip, "");
        int r[4];
        tipRect(r);
        ASSERT_LE(r[0], r[2]) << "the tip is drawn";
        // Round the pointer: just above it, starting a little left of it, and inside the picture.
        EXPECT_GE(r[0], std::max(0, x - 150));
        EXPECT_LE(r[0], x + 5);
        EXPECT_GE(r[2], std::min(x, 600));
        EXPECT_GE(r[1], y - 40);
        EXPECT_LE(r[3], y + 5);
        EXPECT_LT(r[2], s->width);
    }
    // The tool the tip names taken: the tip goes with the click, before the pointer moves.
    for (int tool : {int(KP_TOOL_EXIT), int(KP_TOOL_GREEN)}) {
        SCOPED_TRACE(tool);
        KpEditorDrop();
        hoverOn(o.toolCubes[tool], 0);
        ASSERT_STRNE(o.toolTip, "");
        clickOn(o.toolCubes[tool], 0);
        ASSERT_EQ(KpHeldTool(), tool);
        EXPECT_STREQ(o.toolTip, "");
    }
    // A tool held: no tip over another tool.
    ASSERT_EQ(KpHeldTool(), KP_TOOL_GREEN);
    hoverOn(o.toolCubes[KP_TOOL_BLUE], 0);
    EXPECT_STREQ(o.toolTip, "");
}

// A level opened again in the editor shows its palette: the colours its header keeps stand on the
// palette places of their group (in colour order: the file keeps no places), drawn as they were
// before the editor was emptied.
TEST_F(EditorGame, AReopenedLevelShowsItsPalette)
{
    start(0);
    KpRules &r = kpRules();
    KpObjects &o = kpObjects();
    KpScreen *s = kpRenderer().screen;
    const int places[3][2] = {{0, KP_TOOL_RED}, {1, KP_TOOL_BLUE}, {5, KP_TOOL_ORANGE}};
    for (const auto &[place, tool] : places) {
        KpEditorClick(o.toolCubes[tool]);
        KpEditorClick(o.paletteCubes[place]);
        ASSERT_EQ(r.cubes->colour(kKpFirstPaletteCube + place), KpToolColour(tool)) << place;
    }
    KpEditorDrop();
    // The pixels round each palette place's centre.
    auto palettePixels = [&]() {
        kpSwitches().fullRedraw = 1;
        KpRenderFrame(s);
        std::vector<uint16_t> out;
        for (int p = 0; p < 7; p++) {
            int x, y;
            screenOf(o.paletteCubes[p], x, y);
            for (int dy = -4; dy <= 4; dy++)
                for (int dx = -4; dx <= 4; dx++)
                    out.push_back(reinterpret_cast<const uint16_t *>(static_cast<const uint8_t *>(s->colour->pixels) +
                                                                     ptrdiff_t(y + dy) * s->colour->row_bytes)[x + dx]);
        }
        return out;
    };
    const std::vector<uint16_t> shown = palettePixels();
    // The level as its work file keeps it, in the folder the browser starts in.
    KpLevelFile level;
    memcpy(level.header, r.header, sizeof level.header);
    memcpy(level.board, r.board, sizeof level.board);
    uint8_t bytes[kKpLevelBytes];
    KpEncodeLevel(level, bytes);
    const fs::path file = fs::current_path() / "KpPaletteTest.KPW";
    struct Gone {
        fs::path p;
        ~Gone() { fs::remove(p); }
    } gone{file};
    {
        FILE *out = fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(fwrite(bytes, 1, sizeof bytes, out), sizeof bytes);
        fclose(out);
    }
    KpNewLevel(nullptr);
    ASSERT_NE(palettePixels(), shown) << "the emptied palette";
    // FILE, OPEN with the file chosen: the game's own host but for the browser's answer.
    struct Chosen : KpHost {
        KpHost *game;
        std::string name;
        Chosen(KpHost *g, std::string n) : game(g), name(std::move(n)) {}
        void redraw(int what) override { game->redraw(what); }
        void floorTile(int x, int z, bool exit) override { game->floorTile(x, z, exit); }
        void seed(uint32_t value) override { game->seed(value); }
        int random() override { return game->random(); }
        void message(const char *text) override { game->message(text); }
        void buttons(int when) override { game->buttons(when); }
        bool readFile(const char *n, uint8_t *data, size_t capacity, size_t &size) override
        {
            return game->readFile(n, data, capacity, size);
        }
        bool browse(int, const char *, const char *, const char *, const char *, char *out, size_t size) override
        {
            snprintf(out, size, "%s", name.c_str());
            return true;
        }
    } chosen(r.host, file.string());
    r.host = &chosen;
    KpOpenWorkLevel();
    r.host = chosen.game;
    for (const auto &[place, tool] : places)
        EXPECT_EQ(r.cubes->colour(kKpFirstPaletteCube + place), KpToolColour(tool)) << place;
    EXPECT_EQ(palettePixels(), shown);
}

// The tool cubes stand in the open: none of their pixels lies on or next to a shown button, with or
// without a pattern (the right-hand tools move with it).
TEST_F(EditorGame, TheToolCubesStandClearOfTheButtons)
{
    for (int family : {0, 2}) {
        SCOPED_TRACE(family);
        start(family);
        KpObjects &o = kpObjects();
        KpScreen *s = kpRenderer().screen;
        const br_pixelmap *pm = s->colour;
        // A full redraw with the buttons hidden, so nothing covers the cubes.
        std::vector<KpButton *> shown;
        for (int i = 0; i < KP_BTN_COUNT; i++)
            if (kpButton(i) != nullptr && kpButton(i)->visible) {
                shown.push_back(kpButton(i));
                kpButton(i)->visible = 0;
            }
        ASSERT_FALSE(shown.empty());
        auto picture = [&]() {
            kpSwitches().fullRedraw = 1;
            KpRenderFrame(s);
            kpSwitches().fullRedraw = 0;
            std::vector<uint16_t> p(size_t(pm->width) * pm->height);
            for (int y = 0; y < pm->height; y++)
                memcpy(&p[size_t(y) * pm->width],
                       static_cast<const uint8_t *>(pm->pixels) + ptrdiff_t(y) * pm->row_bytes, size_t(pm->width) * 2);
            return p;
        };
        const std::vector<uint16_t> with = picture();
        br_matrix34 kept[kKpTools];
        for (int t = 0; t < kKpTools; t++) {
            kept[t] = o.toolCubes[t]->t.t.mat;
            BrMatrix34Translate(&o.toolCubes[t]->t.t.mat, 100, 100, 100);
        }
        const std::vector<uint16_t> without = picture();
        for (int t = 0; t < kKpTools; t++)
            o.toolCubes[t]->t.t.mat = kept[t];
        for (KpButton *b : shown)
            b->visible = 1;
        // Every tool pixel, and the two pixels round it, misses the shown buttons (their masks).
        int toolPixels = 0, over = 0;
        KpButton *hit = nullptr;
        for (int y = 0; y < pm->height; y++)
            for (int x = 0; x < pm->width; x++) {
                if (with[size_t(y) * pm->width + x] == without[size_t(y) * pm->width + x])
                    continue;
                toolPixels++;
                for (int dy = -2; dy <= 2; dy++)
                    for (int dx = -2; dx <= 2; dx++)
                        if (KpButton *b = KpButtonAt(x + dx, y + dy); b != nullptr) {
                            hit = b;
                            over++;
                        }
            }
        EXPECT_EQ(over, 0) << (hit != nullptr ? hit->path : "");
        EXPECT_GT(toolPixels, 2000) << "the tools are drawn";
        if (family == 0)
            KpShutdown();  // the next start begins afresh; the fixture ends the last
    }
}

TEST_F(EditorGame, APatternLevelBuiltByClicksIsWonOnTrialAndMarkedTested)
{
    start(2);
    KpRules &r = kpRules();
    KpObjects &o = kpObjects();
    ASSERT_EQ(r.patternInUse, 1);
    EXPECT_GT(o.toolCubes[KP_TOOL_RANDOM]->t.t.mat.m[3][1], 50.0f) << "no random tool with a pattern";
    // The first pattern row, one colour each, through the clicks.
    const int row[5] = {KP_TOOL_BLUE, KP_TOOL_RED, KP_TOOL_GREEN, KP_TOOL_YELLOW, KP_TOOL_WHITE};
    for (int p = 0; p < 5; p++) {
        clickOn(o.toolCubes[row[p]], 0);
        ASSERT_EQ(KpHeldTool(), row[p]) << p;
        clickOn(o.patternCubes[p]);
        EXPECT_EQ(r.header[KP_H_PATTERN + p], KpToolCell(row[p])) << p;
    }
    // The same colour twice in a row and the fixed tool are refused on the pattern.
    clickOn(o.toolCubes[KP_TOOL_FIXED], 0);
    clickOn(o.patternCubes[5]);
    EXPECT_EQ(r.header[KP_H_PATTERN + 5], 0);
    EXPECT_EQ(r.header[KP_H_STREAKS], 1);
    // The exit where the worm comes in.
    KpEditorClick(o.toolCubes[KP_TOOL_EXIT]);
    clickOn(tile(3, 0), 0);
    ASSERT_EQ(r.board[3 * 11 + 0], KP_CELL_EXIT);
    // Not tested yet: the save refuses.
    KpSaveLevel();
    EXPECT_NE(boxes().find("This level not playable !"), std::string::npos) << boxes();
    // The trial run: the worm walks into the exit.
    KpButtonClick(kpButton(KP_BTN_START_N)->x + 20, kpButton(KP_BTN_START_N)->y + 60, kpRenderer().screen, 0);
    EXPECT_EQ(o.editorOpen, 0);
    ASSERT_EQ(r.levelRunning, 1);
    for (int i = 0; i < 4000 && r.header[KP_H_TESTED] == 0 && r.levelRunning; i++)
        KpFrameTick();
    EXPECT_NE(boxes().find("This level playable now !"), std::string::npos) << boxes();
    EXPECT_EQ(r.header[KP_H_TESTED], 1);
    EXPECT_EQ(o.editorOpen, 1) << "a won trial reopens the editor";
    EXPECT_EQ(r.board[3 * 11 + 0], KP_CELL_EXIT) << "the exit the worm took is the editor's again";
    // A new level empties everything again.
    KpNewLevel(nullptr);
    EXPECT_EQ(r.board[3 * 11 + 0], KP_CELL_EMPTY);
    EXPECT_EQ(r.header[KP_H_PATTERN], 0);
    EXPECT_EQ(r.header[KP_H_TESTED], 0);
}

TEST_F(EditorGame, AResetInATrialRunReopensTheEditorWithItsTestButton)
{
    start(2);
    KpRules &r = kpRules();
    KpObjects &o = kpObjects();
    const int row[5] = {KP_TOOL_BLUE, KP_TOOL_RED, KP_TOOL_GREEN, KP_TOOL_YELLOW, KP_TOOL_WHITE};
    for (int p = 0; p < 5; p++) {
        KpEditorClick(o.toolCubes[row[p]]);
        KpEditorClick(o.patternCubes[p]);
    }
    KpEditorClick(o.toolCubes[KP_TOOL_EXIT]);
    clickOn(tile(3, 0), 0);
    ASSERT_EQ(r.board[3 * 11 + 0], KP_CELL_EXIT);
    KpButtonClick(kpButton(KP_BTN_START_N)->x + 20, kpButton(KP_BTN_START_N)->y + 60, kpRenderer().screen, 0);
    ASSERT_EQ(r.levelRunning, 1);
    ASSERT_EQ(kpButton(KP_BTN_PARE_N)->visible, 1);
    for (int i = 0; i < 10; i++)
        KpFrameTick();
    KpResetAction(nullptr);
    EXPECT_EQ(r.levelRunning, 0);
    EXPECT_EQ(o.editorOpen, 1);
    EXPECT_EQ(kpButton(KP_BTN_START_N)->visible, 1) << "the test button is back for the next trial";
    EXPECT_EQ(kpButton(KP_BTN_PARE_N)->visible, 0);
    EXPECT_EQ(r.board[3 * 11 + 0], KP_CELL_EXIT) << "a reset keeps the edited level";
}

}  // namespace
