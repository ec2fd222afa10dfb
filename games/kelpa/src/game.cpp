// The rules (kelpa/kprules.h) bound to the module: they run on the module's cube actors through a
// facade, and their side effects reach the module through a host. New game, set-up, start, the step
// and turn keys, and the mirror of the rules' cubes into the module's objects. The replay files are
// in replayfiles.cpp, the frame tick in tick.cpp.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelpa/kelpa.h"
#include "kelpa/kpeditor.h"
#include "kelpa/kprules.h"
#include "gamestate.h"
#include "vokplat/window.h"
#include "vokscore/vokpath.h"
#include "vokscore/vokpopup.h"

using namespace kpgame;

namespace {

// Colour index order: red, blue, yellow, green, white, orange, fixed, mix.
const char *const kStems[8] = {"Red", "Blu", "Yel", "Gre", "Whi", "Ora", "Tab", "Mix"};

int g_titleRow = 0, g_titleNumber = 0;

void setLook(br_actor *cube, int colour)
{
    if (cube == nullptr || colour < 0 || colour > 7)
        return;
    char outer[32], inner[32];
    snprintf(outer, sizeof outer, "%s1_Material", kStems[colour]);
    snprintf(inner, sizeof inner, "%s_Material", kStems[colour]);
    cube->material = BrMaterialFind(outer);
    if (cube->children != nullptr)
        cube->children->material = BrMaterialFind(inner);
}


}  // namespace

void KpPlaySound(int id)
{
    if (kpSettings().soundEffects && kpModule().soundSet != nullptr)
        VokPlaySound(kpModule().soundSet, id);
}

// ---- the rules on the module's actors ----

namespace {

// Cube numbers map onto the module's actors: the 131 game cubes as the loader put them in the queue,
// then the pattern and the palette cubes.
struct ActorCubes : KpCubeFacade {
    br_actor *actors[kKpAllCubes + 1] = {};
    int colours[kKpAllCubes + 1] = {};
    bool shown[kKpAllCubes + 1] = {};
    void place(int c, float x, float y, float z) override
    {
        if (c > 0 && c <= kKpAllCubes && actors[c] != nullptr)
            BrMatrix34Translate(&actors[c]->t.t.mat, x, y, z);
    }
    void position(int c, float &x, float &y, float &z) override
    {
        x = y = z = 100;
        if (c > 0 && c <= kKpAllCubes && actors[c] != nullptr) {
            x = actors[c]->t.t.mat.m[3][0];
            y = actors[c]->t.t.mat.m[3][1];
            z = actors[c]->t.t.mat.m[3][2];
        }
    }
    void setColour(int c, int colour) override
    {
        if (c <= 0 || c > kKpAllCubes || colour < 0 || colour > KP_CLEAR)
            return;
        colours[c] = colour;
        if (colour == KP_CLEAR) {
            if (actors[c] != nullptr) {
                actors[c]->material = BrMaterialFind("Atlatszo1_Material");
                if (actors[c]->children != nullptr)
                    actors[c]->children->material = BrMaterialFind("Atlatszo_Material");
            }
            return;
        }
        setLook(actors[c], colour);
    }
    int colour(int c) override { return c > 0 && c <= kKpAllCubes ? colours[c] : KP_NO_COLOUR; }
    void show(int c, bool on) override
    {
        if (c <= 0 || c > kKpAllCubes || actors[c] == nullptr)
            return;
        shown[c] = on;
        actors[c]->render_style = on ? BR_RSTYLE_DEFAULT : BR_RSTYLE_NONE;
        if (actors[c]->children != nullptr)
            actors[c]->children->render_style = on ? BR_RSTYLE_DEFAULT : BR_RSTYLE_NONE;
    }
};

}  // namespace

void KpMessage(const char *text)
{
    // The message shows over the game's own picture: the main program gives its menu picture up
    // for the game (a picture left in the record is a caller's). Outside a game (no host screens
    // and no picture handed over) the framework finds its own or uses the plain box.
    KpLogLine("message", text);
    VokInterFace *f = kpModule().interFace;
    br_pixelmap *saved = f != nullptr ? f->screenPix : nullptr;
    if (f != nullptr && (saved != nullptr || f->inGame) && kpRenderer().screen != nullptr) {
        f->ownerWnd = kpModule().gameWindow;
        f->screenPix = kpRenderer().screen->colour;
    }
    const int result = f != nullptr ? f->popupResult : 0;
    if (f != nullptr)
        f->popupResult = 0;
    VokMessageBox(kpModule().gameWindow, 0, "%s", text);
    if (f != nullptr) {
        f->screenPix = saved;
        // The window was closed under the box: the close that ended the box ends the game too.
        if (f->popupResult == -1 && kpModule().gameWindow != nullptr)
            PostMessageA(kpModule().gameWindow, WM_CLOSE, 0, 0);
        else
            f->popupResult = result;
    }
}

namespace {

// The set-up's random numbers come from the game's own generator, seeded from the clock, so that a
// game depends on its seed alone (the headless runner replays a seed's game exactly).
struct GameHost : KpSeededHost {
    void sound(int id) override { KpPlaySound(id); }
    void buttons(int when) override { setUpButtons(when); }
    void redraw(int what) override
    {
        if (kpRenderer().screen == nullptr)
            return;
        // The picture shows the cubes where the rules have just put them.
        mirror();
        kpSwitches().fullRedraw = what == KP_REDRAW_BOARD;
        KpRenderAndPresent();
        kpSwitches().fullRedraw = 0;
    }
    void winAnimation(int mode) override { KpWinAnimation(mode); }
    void wormRowWrite(const uint8_t row[5], bool first) override { KpReplayWormWrite(g_files, row, first); }
    bool wormRowRead(uint8_t row[5]) override { return KpReplayNextWormRow(g_files, row); }
    void recordFrame(const uint8_t frame[5], bool overwrite) override
    {
        KpReplayFrameWrite(g_files, frame, overwrite);
    }
    void floorTile(int x, int z, bool exit) override
    {
        br_actor *t = kpObjects().tiles[z * 11 + x];
        if (t != nullptr)
            t->material = BrMaterialFind(exit ? "SikG_Material" : "SikB_Material");
    }
    void seed(uint32_t) override
    {
        state = timeGetTime();
        // A test seam: VOK_KELPA_SEED pins the seed, so a run through the window plays the game a
        // level's kept keys were found for.
        if (const char *pinned = getenv("VOK_KELPA_SEED"); pinned != nullptr && pinned[0] != '\0')
            state = uint32_t(strtoul(pinned, nullptr, 10));
        char line[64];
        snprintf(line, sizeof line, "set-up seed %u speed %d", state, int(kpSettings().speed));
        VokLog("kelpa", line);
    }
    void message(const char *text) override
    {
        KpMessage(text);
    }
    bool browse(int mode, const char *title, const char *filter, const char *pattern, const char *extension,
                char *name, size_t size) override
    {
        return KpBrowseLevel(mode, title, filter, pattern, extension, name, size);
    }
    bool readFile(const char *name, uint8_t *data, size_t capacity, size_t &size) override
    {
        // Names under "kp\" are the game's read folder; others are the caller's.
        const char *path = strncmp(name, "kp\\", 3) == 0 ? VokMakeReadPath("kp\\", "%s", name + 3) : name;
        return KpHost::readFile(path, data, capacity, size);
    }
    bool saveFile(const char *name, const void *data, size_t size) override
    {
        const bool saved = KpHost::saveFile(name, data, size);
        char line[1400];
        snprintf(line, sizeof line, "%s %s %zu bytes fnv %08x", saved ? "saved" : "not saved", name, size,
                 KpFnv(data, size));
        VokLog("kelpa", line);
        return saved;
    }
};

ActorCubes g_cubes;
GameHost g_host;
bool g_bound = false;

}  // namespace

namespace kpgame {

char g_clockText[64] = " 00:00 ";
KpReplayFiles g_files;
KpRules g_rules;
KpDriveState g_drive;
DWORD g_levelStart = 0;
int32_t g_clockFrozen = 0, g_introShown = 0, g_tickAssembly = 0;

// The set-up's buttons: a level starts again from its start button (the pause button a played level
// left up is hidden), and the editor's file button stands where the menu button would.
void setUpButtons(int when)
{
    if (when != KP_BUTTONS_SETUP_START && when != KP_BUTTONS_SETUP_END)
        return;
    const KpRules &r = g_rules;
    const bool ownEditor = r.gameKind == 102 && r.levelFamily != 3 && r.levelFamily != 1;
    if (when == KP_BUTTONS_SETUP_END) {
        KpHideButton(kpButton(ownEditor ? KP_BTN_MENU : KP_BTN_FILE0));
        KpShowButton(kpButton(ownEditor ? KP_BTN_FILE0 : KP_BTN_MENU));
        KpHideButton(kpButton(ownEditor ? KP_BTN_LEVEL : KP_BTN_NEW));
        KpShowButton(kpButton(ownEditor ? KP_BTN_NEW : KP_BTN_LEVEL));
        // Free play's levels are chosen on the game screen: the level groups are the challenge's.
        if (r.gameKind == 100)
            KpHideButton(kpButton(KP_BTN_LEVEL));
    }
    int start = -1;
    if (r.gameKind == 101)
        start = KP_BTN_START;
    else if (r.gameKind == 100 || r.gameKind == 102)
        start = KP_BTN_START_N;
    if (start < 0)
        return;
    KpSetButtonState(kpButton(start), 0);
    KpSetButtonState(kpButton(start + 1), 0);
    KpShowButton(kpButton(start));
    KpHideButton(kpButton(start + 1));
}

// A kind-101 replay can be reset or left, nothing else: help, speed and level wait for the game.
void replayButtons()
{
    const bool replay = g_rules.gameKind == 101 && g_rules.replayPlaying;
    KpEnableButton(kpButton(KP_BTN_HELP), !replay);
    KpEnableButton(kpButton(KP_BTN_SPEED), !replay);
    KpEnableButton(kpButton(KP_BTN_LEVEL), !replay);
}

}  // namespace kpgame

namespace {

br_actor *actorOf(int cube)
{
    return cube > 0 && cube <= kKpAllCubes ? g_cubes.actors[cube] : nullptr;
}

void copySlots(KpCubeSlot *to, const KpSlot *from)
{
    for (int i = 0; i < kKpCubes; i++) {
        KpCubeSlot &t = to[i];
        const KpSlot &f = from[i];
        t.cube = actorOf(f.cube);
        t.word1 = f.word1;
        t.direction = f.direction;
        t.pendingTurn = f.pendingTurn;
        t.x = f.x;
        t.word2 = f.word2;
        t.z = f.z;
    }
}

}  // namespace

namespace kpgame {

void bindRules()
{
    KpObjects &o = kpObjects();
    if (!g_bound) {
        for (int i = 0; i < kKpCubes; i++)
            g_cubes.actors[i + 1] = o.queue[i].cube;
        for (int i = 0; i < 30; i++)
            g_cubes.actors[kKpFirstPatternCube + i] = o.patternCubes[i];
        for (int i = 0; i < 7; i++)
            g_cubes.actors[kKpFirstPaletteCube + i] = o.paletteCubes[i];
        g_rules = KpRules();
        g_rules.cubes = &g_cubes;
        g_rules.host = &g_host;
        for (int i = 0; i < kKpCubes; i++) {
            g_rules.queue[i].cube = i + 1;
            g_rules.queue[i].x = g_rules.queue[i].z = 5;
        }
        memcpy(g_rules.header, kpResources().levelHeader, sizeof g_rules.header);
        g_bound = true;
    }
    const VokInterFace *f = kpModule().interFace;
    if (f != nullptr) {
        g_rules.gameKind = f->gameKind;
        g_rules.levelFamily = f->levelFamily;
        g_rules.levelNumber = f->levelNumber;
        g_rules.gameFlags = f->gameFlags;
        g_rules.speedIndex = kpSettings().speed >= 0 && kpSettings().speed <= 8 ? kpSettings().speed : 7;
    }
    g_rules.levelCommand = kpModule().levelCommand;
}

// The module's lists and flags follow the rules (the renderer and the window procedure read them).
void mirror()
{
    KpObjects &o = kpObjects();
    KpRules &r = g_rules;
    copySlots(o.worm, r.worm);
    copySlots(o.looseCubes, r.looseCubes);
    copySlots(o.queue, r.queue);
    o.wormLength = r.wormLength;
    o.headIndex = r.headIndex;
    o.looseCount = r.looseCount;
    o.matchCount = r.matchCount;
    for (int i = 0; i < kKpCubes; i++)
        o.matchList[i] = i < r.matchCount ? actorOf(r.matchList[i]) : nullptr;
    for (int i = 0; i < 5; i++)
        o.nextWormCubes[i] = actorOf(r.nextWormCubes[i]);
    o.levelRunning = r.levelRunning;
    o.finishing = r.finishing;
    o.reachedExit = r.reachedExit;
    o.paused = r.paused;
    o.mayTurn = r.mayTurn;
    o.mayStep = r.mayStep;
    o.won = KpLevelWon(r);
    KpSwitches &sw = kpSwitches();
    if (r.newLevelSwitch)
        sw.newLevelSwitch = 1;
    r.newLevelSwitch = 0;
    // The waiting worm goes into the saved picture; the worm on its way is still drawn over it.
    if (r.introFrame)
        sw.introFrame = 1;
    r.introFrame = 0;
    sw.blinkMode = r.blinkMode;
    if (o.arrow != nullptr) {
        BrMatrix34RotateX(&o.arrow->t.t.mat, br_angle(0xC004));
        const KpSlot *over = nullptr;
        for (const KpSlot &w : r.worm)
            if (w.cube != 0 && w.cube == r.indicatorCube)
                over = &w;
        if (r.indicatorShown && over != nullptr) {
            BrMatrix34PostRotateY(&o.arrow->t.t.mat, br_angle(r.indicatorDirection == KP_DIR_PZ ? 0x7FF8 : 0xC004));
            // Over the head: the cubes stand 0.05 high and reach 0.1; the arrow lies 0.06 above
            // their centre, clear of the top face.
            BrMatrix34PostTranslate(&o.arrow->t.t.mat, over->x, 0.05f + 0.06f, over->z);
            o.arrow->material = BrMaterialFind(r.indicatorRed ? "ArrowR_Material" : "ArrowG_Material");
        } else {
            BrMatrix34PostTranslate(&o.arrow->t.t.mat, 100, 100, 100);
        }
    }
}

void takeInput()
{
    KpObjects &o = kpObjects();
    g_rules.pendingSteps += o.pendingSteps;
    o.pendingSteps = 0;
    g_rules.paused = o.paused;
    // The speed screen writes the settings; the rules take a new speed at the next cell step.
    if (kpSettings().speed >= 0 && kpSettings().speed <= 8)
        g_rules.speedIndex = kpSettings().speed;
}

}  // namespace kpgame

KpRules &kpRules()
{
    return g_rules;
}

void KpForgetRules()
{
    g_bound = false;
    g_titleRow = g_titleNumber = 0;
    KpEditorForget();
    // A recording, a playback and the drive's turn state belong to the game that made them.
    KpReplayClose(g_files);
    g_files = KpReplayFiles();
    g_drive = KpDriveState();
    g_levelStart = 0;
    g_clockFrozen = g_introShown = g_tickAssembly = 0;
}

void KpPacingTables() {}

void KpNewGame(int)
{
    KpModule &m = kpModule();
    bindRules();
    const VokInterFace *f = m.interFace;
    int number = 0;
    g_titleRow = KpNewGame(g_rules, f != nullptr && g_rules.gameKind == 101 ? f->levelPath : nullptr, &number);
    g_titleNumber = number;
    m.levelCommand = g_rules.levelCommand;
    if (g_rules.gameKind != 100 && g_rules.gameKind != 101 && (m.levelCommand < 1 || m.levelCommand > 5))
        m.levelCommand = g_rules.levelCommand = 1;
    // The last level's slide-out left the buttons beside their places.
    KpPlaceButtons();
    for (int id = 0; id < KP_BTN_COUNT; id++)
        KpHideButton(kpButton(id));
    const int start = g_rules.gameKind == 101 ? KP_BTN_START : KP_BTN_START_N;
    for (int id : {int(KP_BTN_MENU), int(KP_BTN_HELP), start, int(KP_BTN_RESET), int(KP_BTN_SPEED), int(KP_BTN_LEVEL)}) {
        KpShowButton(kpButton(id));
        KpSetButtonState(kpButton(id), 0);
    }
    if (g_rules.gameKind == 100)
        KpHideButton(kpButton(KP_BTN_LEVEL));
    replayButtons();
    KpEditorNewGame();
    mirror();
}

void KpLevelSetup()
{
    bindRules();
    // Every set-up records anew (playback and the editor's own levels do not).
    const VokInterFace *f = kpModule().interFace;
    snprintf(g_files.folder, sizeof g_files.folder, "%s", VokMakeWritePath("kp\\", "%s", ""));
    KpReplaySetPlayer(g_files, f != nullptr ? f->playerName : nullptr);
    g_files.gameKind = g_rules.gameKind;
    g_files.levelFamily = g_rules.levelFamily;
    g_files.levelNumber = g_rules.levelNumber;
    g_files.recordingOn = !g_rules.replayPlaying && g_rules.gameKind != 102;
    if (g_rules.replayPlaying)
        memcpy(g_rules.wormRow, g_files.wormRows, 5);
    KpLevelSetup(g_rules);
    KpForgetPath();
    kpObjects().setupPending = 0;
    kpObjects().replayPlaying = g_rules.replayPlaying;
    g_levelStart = timeGetTime();
    g_clockFrozen = 0;
    snprintf(g_clockText, sizeof g_clockText, " 00:00 ");
    mirror();
    kpSwitches().fullRedraw = 1;
}

int KpTestLevel(KpButton *)
{
    KpObjects &o = kpObjects();
    bindRules();
    const bool editing = g_rules.gameKind == 102 && g_rules.trialRun;
    if (editing && !g_rules.levelRunning && !g_rules.levelLost) {
        // A trial run starts only with a complete pattern and an exit; the editor closes for it.
        kpSwitches().backgroundSwitch = 1;
        if (!KpTestChecks(g_rules)) {
            KpSetButtonState(kpButton(KP_BTN_START_N), 0);
            KpSetButtonState(kpButton(KP_BTN_PARE_N), 0);
            KpShowButton(kpButton(KP_BTN_START_N));
            KpHideButton(kpButton(KP_BTN_PARE_N));
            return 0;
        }
        KpEditorDrop();
        KpBeginTrial(g_rules);
        o.editorOpen = 0;
        KpLevelSetup();
    }
    if (g_rules.levelLost || g_rules.levelRunning) {
        g_rules.paused = !g_rules.paused;
        o.paused = g_rules.paused;
        return 0;
    }
    if (g_rules.runOver)
        KpLevelSetup(g_rules);
    g_rules.levelRunning = 1;
    g_rules.elapsedTenths = 0;
    char started[48];
    snprintf(started, sizeof started, "level start%s speed %d", g_rules.replayPlaying ? " replay" : "", g_rules.speed);
    VokLog("kelpa", started);
    g_levelStart = timeGetTime();
    // The pointer goes aside, to the picture's lower right, off the board and its buttons.
    POINT aside = {600, 400};
    if (kpModule().gameWindow != nullptr && ClientToScreen(kpModule().gameWindow, &aside)) {
        SetCursorPos(aside.x, aside.y);
        // The move is the game's own, not the player's: no hover over what lies there.
        MSG moved;
        while (PeekMessageA(&moved, kpModule().gameWindow, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
        }
    }
    KpArmTurn(g_rules);
    if (!g_rules.replayPlaying && g_rules.gameKind != 102)
        KpReplayWrite(nullptr, 1);
    const int start = g_rules.gameKind == 101 ? KP_BTN_START : KP_BTN_START_N;
    KpHideButton(kpButton(start));
    KpShowButton(kpButton(start + 1));
    mirror();
    return 0;
}

void KpStepKeyPressed()
{
    bindRules();
    // A pause from the menu's command reaches the rules at the next frame; the key sees it now.
    takeInput();
    KpStepKey(g_rules);
    mirror();
}

void KpTurnKey(int direction, int down)
{
    // Direction 0 is the right-turn key, 1 the left; a release with nothing held clears the state.
    const int side = direction == 0 ? 1 : 0;
    if (down)
        KpKeyDown(g_rules, side);
    else
        KpKeyUp(g_rules, side);
}

br_actor *KpCubeOnCell(int column, int row)
{
    for (const KpSlot &s : g_rules.looseCubes)
        if (s.cube != 0 && KpCellOf(s.x) == column && KpCellOf(s.z) == row)
            return actorOf(s.cube);
    return nullptr;
}

const char *KpClockText()
{
    return g_clockText;
}

int KpTitleText(char *out, size_t size)
{
    const VokInterFace *f = kpModule().interFace;
    const int language = f != nullptr ? f->language : 0;
    if (g_titleRow == 0)
        return 0;
    if (g_titleNumber > 0)
        // The class names end in their own blank ("Standard ").
        snprintf(out, size, "%s%d", KpGetText(language, g_titleRow), g_titleNumber);
    else
        snprintf(out, size, "%s", KpGetText(language, g_titleRow));
    return 1;
}
