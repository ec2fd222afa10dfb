// The options screens (general, and one per game): sliders, switches, the CD track, key bindings and
// the three texts edit working copies of the settings; only OK writes them back. A reset writes the
// defaults at once, so it stays even when the screen is then cancelled.
#include "options.h"

#include <stdio.h>
#include <string.h>

#include "controls.h"
#include "runner.h"
#include "scenedesc.h"
#include "scenestate.h"
#include "state.h"
#include "texts.h"
#include "vokscore/vokmedia.h"
#include "vokscore/vokpopup.h"
#include "vokscore/voksound.h"

namespace vok {

namespace {

constexpr int kGeneralScreen = 44, kGameScreen = 45;
constexpr int kOk = 23, kCancel = 24, kGeneralButton = 25, kReset = 300;
constexpr int kSoundYes = 11, kSoundBack = 13, kSoundStep = 8;
// Sessions.
constexpr int kTrackSession = 3, kFirstSlider = 4, kSecondSlider = 5, kThirdSlider = 6, kKeySession = 7;
constexpr int kCaptureSession = 98, kTextSession = 99;
constexpr int kTrackIkon = 1, kPromptIkon = 1;
// Ikon ids.
constexpr int kSlider1 = 1010, kSlider2 = 1020, kSlider3 = 1030;
// Key ikon ids from 80 up to 80 + VOK_GLOBAL_KEYS map to the general record's global keys, and ids
// from 91 up to 98 map to the current game's bindings. keyNames has one slot for each id from 80
// through 98, which makes 19 slots.
constexpr int kFirstGlobalKey = 80, kFirstGameKey = 91, kLastKey = 98;
constexpr int kTerrowKeys = 8, kKelpaKeys = 3;
constexpr int kTerrow = 2, kKelpa = 3;
// CD tracks the screens offer (named by texts 13..19), and the levels of the general sliders.
constexpr int kTracks = 7, kTrackText = 13, kLevels = 6;
constexpr int kPromptText = 43;
constexpr uint32_t kBlinkMs = 300;
constexpr size_t kBlockBytes = 64;

// These are the working copies the screens edit: the general record, a raw copy of each game's
// settings block, and the shown name of each key ikon. The names are kept here because set_text
// stores only the pointer. `nested` is true while the other options screen runs over this one.
struct Options {
    bool nested = false;
    VokGeneralSettings general{};
    // Only block_size(g) bytes of each block are copied in and out. The alignment lets words() and
    // the casts to settings structs read the bytes as int32 values and struct fields.
    alignas(8) unsigned char blocks[VOK_GAME_COUNT][kBlockBytes] = {};
    char keyNames[kLastKey - kFirstGlobalKey + 1][48] = {};
};

Options &opts()
{
    static Options o;
    return o;
}

// The blocks are reinterpreted as these settings structs, so each struct must fit in kBlockBytes.
static_assert(sizeof(MkSettings) <= kBlockBytes && sizeof(TrSettings) <= kBlockBytes, "block copies fit");

// A game whose general record holds no block pointer falls back to own_block(game). Taking the
// copies and writing them back both go through here, so both reach the same storage.
void *stored_block(int game)
{
    void *b = general().gameBlocks[game];
    return b ? b : own_block(game);
}

int32_t *words(int game)
{
    return reinterpret_cast<int32_t *>(opts().blocks[game]);
}

bool on_general()
{
    VokScene *scene = engine().running;
    return scene && scene->screenId == kGeneralScreen;
}

// The game of a per-game screen is the one of its table entry (61 + game).
int current_game()
{
    // For example, table entry 63 gives game 2. Any other entry uses the game number of the
    // interface's gameId, and 0 when that number is negative.
    int entry = runner().current;
    if (entry >= 61 && entry < 61 + VOK_GAME_COUNT)
        return entry - 61;
    int g = game_number(iface().gameId);
    return g < 0 ? 0 : g;
}

// This runs only when the outer screen starts. A nested screen edits the copies the outer screen
// took, and the outer OK writes them.
void take_copies()
{
    Options &o = opts();
    o.general = general();
    for (int g = 0; g < VOK_GAME_COUNT; g++)
        memcpy(o.blocks[g], stored_block(g), block_size(g));
}

// The general record without its block pointers, which are not the screen's to change.
void put_general(VokGeneralSettings &to, const VokGeneralSettings &from)
{
    // The destination's pointers are saved, the whole record is assigned, and then the pointers
    // are put back, so the source's pointers are dropped.
    void *blocks[VOK_GAME_COUNT];
    memcpy(blocks, to.gameBlocks, sizeof blocks);
    to = from;
    memcpy(to.gameBlocks, blocks, sizeof blocks);
}

int32_t kelpa_speed()
{
    return static_cast<KpSettings *>(stored_block(kKelpa))->speed;
}

// Kelpa's speed is also the digit of players.lst, which every game start reads back: a speed stored
// here goes into the file at once, so that the level that follows starts at it.
void keep_kelpa_speed(int32_t before)
{
    // If the speed is unchanged, the player file is not written.
    int32_t now = kelpa_speed();
    if (now == before)
        return;
    static_cast<KpSettings *>(own_block(kKelpa))->speed = now;
    // Rewrites the player entry so that the file takes the new speed digit.
    VokSetPlayerName(state().playerName);
}

void write_back()
{
    Options &o = opts();
    // The speed is read before the copies overwrite the stored blocks, so keep_kelpa_speed can
    // tell whether this write changed it.
    int32_t speed = kelpa_speed();
    put_general(general(), o.general);
    for (int g = 0; g < VOK_GAME_COUNT; g++)
        memcpy(stored_block(g), o.blocks[g], block_size(g));
    keep_kelpa_speed(speed);
}

// The track the stored settings name for this screen.
int stored_track()
{
    // Word 0 of a game block is its CD track. This reads the saved value; work_track gives a
    // reference into the working copy that step_track changes.
    return on_general() ? general().menuCdTrack : static_cast<int32_t *>(stored_block(current_game()))[0];
}

int32_t &work_track()
{
    return on_general() ? opts().general.menuCdTrack : words(current_game())[0];
}

KeyBinding *binding(int id)
{
    Options &o = opts();
    if (id >= kFirstGlobalKey && id < kFirstGlobalKey + VOK_GLOBAL_KEYS)
        return &o.general.globalKeys[id - kFirstGlobalKey];
    // Game ids count from 91: Terrow binds ids 91 to 98 and Kelpa binds ids 91 to 93. For any
    // other game, or for ids past these ranges, the result is null and the ikon is left alone.
    int n = id - kFirstGameKey;
    if (n < 0)
        return nullptr;
    if (current_game() == kTerrow && n < kTerrowKeys)
        return &reinterpret_cast<TrSettings *>(o.blocks[kTerrow])->keys[n];
    if (current_game() == kKelpa && n < kKelpaKeys)
        return &reinterpret_cast<KpSettings *>(o.blocks[kKelpa])->keys[n];
    return nullptr;
}

void set_text(VokIkon *k, const char *t)
{
    if (!k)
        return;
    k->text.string = t;
    k->shownText = t;
    k->state |= VOK_IST_REDRAW;
}

void set_focus(VokSession *s, int id)
{
    VokIkon *k = s ? FindIkon(s, id) : nullptr;
    if (!k)
        return;
    // The old and the new focused ikon are both marked for redraw, so both are drawn again.
    if (s->focused)
        s->focused->state |= VOK_IST_REDRAW;
    s->focused = k;
    s->focusId = id;
    k->state |= VOK_IST_REDRAW;
}

// A slider is a row of ikons with consecutive ids, and the offset of the focused one from base is
// the value. For example, focus on 1013 with base 1010 and count 6 gives 3. A focus outside
// 1010..1015, or no focus, keeps `otherwise`.
int focused_in(int session, int base, int count, int otherwise)
{
    VokSession *s = FindSession(session);
    int id = s && s->focused ? s->focused->id : -1;
    return id >= base && id < base + count ? id - base : otherwise;
}

// Counts ids from base up to the first one that is missing, so a gap ends the count. This tells
// how many choices a game's second slider has.
int ikons_from(int session, int base)
{
    VokSession *s = FindSession(session);
    int n = 0;
    while (s && FindIkon(s, base + n))
        n++;
    return n;
}

int clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void show_track()
{
    VokSession *s = FindSession(kTrackSession);
    // The track is clamped into 0..6 before the text is picked, so an out-of-range track shows
    // text 13 or text 19.
    set_text(s ? FindIkon(s, kTrackIkon) : nullptr, text(kTrackText + clamp(work_track(), 0, kTracks - 1)));
}

// The name of a binding: a mouse button, or the key's name after "Ctrl+" and "Shift+".
void binding_name(KeyBinding b, char *out, size_t size)
{
    // The low byte holds the key or button code, and Ctrl and Shift are separate bits. A code with
    // no name shows as "#" and the number; for example, code 200 with Ctrl gives "Ctrl+#200".
    int key = b & 0xFF;
    const char *name = key_name(key);
    char own[16];
    if (!name || !*name) {
        snprintf(own, sizeof own, "#%d", key);
        name = own;
    }
    snprintf(out, size, "%s%s%s", (b & VOK_KEY_CTRL) ? "Ctrl+" : "", (b & VOK_KEY_SHIFT) ? "Shift+" : "", name);
}

void show_keys()
{
    VokSession *s = FindSession(kKeySession);
    // Only ikons that binding() maps get a text, and each one is written into its own keyNames
    // slot, counted from id 80.
    for (int i = 0; s && i < s->ikonCount; i++) {
        VokIkon *k = &s->ikons[i];
        KeyBinding *b = binding(k->id);
        if (!b)
            continue;
        char *name = opts().keyNames[k->id - kFirstGlobalKey];
        binding_name(*b, name, sizeof opts().keyNames[0]);
        set_text(k, name);
    }
}

// Every control of the screen shows the working copy.
void show_all()
{
    Options &o = opts();
    show_track();
    if (on_general()) {
        set_focus(FindSession(kFirstSlider), kSlider1 + clamp(o.general.cdMusic, 0, kLevels - 1));
        set_focus(FindSession(kSecondSlider), kSlider2 + clamp(o.general.soundEffects, 0, kLevels - 1));
        set_focus(FindSession(kThirdSlider), kSlider3 + (o.general.cursorToFocus ? 1 : 0));
        VokSession *t = FindSession(kTextSession);
        for (int n = 0; t && n < 3; n++)
            if (VokEdit *e = edit_of(FindIkon(t, n + 1))) {
                // The last byte is terminated first, so a stored text that fills its buffer still
                // reads as a string.
                o.general.texts[n][VOK_SETTINGS_TEXT - 1] = 0;
                edit_set_text(e, o.general.texts[n]);
                e->ikon->state |= VOK_IST_REDRAW;
            }
    } else {
        int g = current_game();
        // On a game screen, word 1 is a two-way switch (ikons 1010 and 1011). Word 2 picks among
        // as many ikons as the second slider session holds.
        set_focus(FindSession(kFirstSlider), kSlider1 + (words(g)[1] ? 1 : 0));
        int options = ikons_from(kSecondSlider, kSlider2);
        if (options > 0)
            set_focus(FindSession(kSecondSlider), kSlider2 + clamp(words(g)[2], 0, options - 1));
    }
    show_keys();
}

// The sliders and switches of this screen into the working copy.
void take_controls()
{
    Options &o = opts();
    if (on_general()) {
        // Reads back the focus that show_all set. A session with no focus in range keeps the old
        // value.
        o.general.cdMusic = focused_in(kFirstSlider, kSlider1, kLevels, o.general.cdMusic);
        o.general.soundEffects = focused_in(kSecondSlider, kSlider2, kLevels, o.general.soundEffects);
        o.general.cursorToFocus = focused_in(kThirdSlider, kSlider3, 2, o.general.cursorToFocus);
        return;
    }
    int g = current_game();
    words(g)[1] = focused_in(kFirstSlider, kSlider1, 2, words(g)[1]);
    int options = ikons_from(kSecondSlider, kSlider2);
    if (options > 0)
        words(g)[2] = focused_in(kSecondSlider, kSlider2, options, words(g)[2]);
}

void step_track(int by)
{
    int32_t &t = work_track();
    // The step wraps both ways: from 0, a step of -1 gives ((0 - 1) % 7 + 7) % 7 = 6, and from 6,
    // a step of +1 gives 0. The new track then plays at once.
    t = ((clamp(t, 0, kTracks - 1) + by) % kTracks + kTracks) % kTracks;
    show_track();
    IfPlaySound(kSoundStep);
    VokPlayCDtrack(t);
}

void reset()
{
    Options &o = opts();
    if (on_general()) {
        // The defaults go into the stored record and the working copy alike, so a later Cancel
        // keeps the reset. put_general keeps the block pointers of both records.
        VokGeneralSettings d = general();
        default_general(d);
        put_general(general(), d);
        put_general(o.general, d);
    } else {
        int g = current_game();
        // The speed is read before the stored block is defaulted, so a speed changed by the reset
        // is also written to the player file.
        int32_t speed = kelpa_speed();
        default_block(g, stored_block(g));
        default_block(g, o.blocks[g]);
        keep_kelpa_speed(speed);
    }
    IfPlaySound(kSoundYes);
    show_all();
    // Every session is flagged, because any control on the screen may have changed.
    if (VokScene *scene = engine().running)
        for (int i = 0; i < scene->sessionCount; i++)
            scene->sessions[i].state |= VOK_SST_FULL;
}

// Waits for a key or a mouse button with the prompt blinking, and binds it.
void capture(int id)
{
    KeyBinding *b = binding(id);
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    if (!b || !scene)
        return;
    VokSession *panel = FindSession(kCaptureSession);
    VokIkon *prompt = panel ? FindIkon(panel, kPromptIkon) : nullptr;
    if (panel)
        ShowSession(panel);
    if (prompt)
        set_text(prompt, text(kPromptText));
    // A keyWait of -1 marks the wait. The loop ends when keyWait is given an answer, when the
    // engine aborts, or when the running scene changes.
    e.keyWait = -1;
    // A timer with no window wakes WaitMessage at each blink. Its WM_TIMER messages are not
    // dispatched.
    UINT_PTR timer = SetTimer(nullptr, 0, kBlinkMs, nullptr);
    uint32_t blinked = timeGetTime();
    bool lit = true, quit = false;
    WPARAM quitCode = 0;
    while (e.keyWait == -1 && !e.abort && e.running == scene) {
        MSG msg;
        bool got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        // WM_QUIT is held and posted again after the loop, so the outer message loop still
        // receives it.
        if (got && msg.message == WM_QUIT) {
            quit = true;
            quitCode = msg.wParam;
            break;
        }
        if (got && !(msg.message == WM_TIMER && !msg.hwnd && msg.wParam == timer)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (prompt && timeGetTime() - blinked >= kBlinkMs) {
            blinked = timeGetTime();
            lit = !lit;
            if (lit)
                ShowIkon(panel, prompt);
            else
                HideIkon(panel, prompt);
        }
        // The scene is painted only when the queue is empty, and then the loop waits for the next
        // message.
        if (!got && e.keyWait == -1 && e.running == scene) {
            MnuBuildScene();
            MnuPaintScreen(scene, 0);
            WaitMessage();  // the blink timer above wakes it at the next blink
        }
    }
    KillTimer(nullptr, timer);
    int answer = e.keyWait;
    e.keyWait = 0;
    if (quit)
        PostQuitMessage(int(quitCode));
    // Nothing is bound if the scene has gone, the engine aborted, or a quit arrived.
    if (e.running != scene || e.abort || quit)
        return;
    if (prompt)
        ShowIkon(panel, prompt);
    if (panel)
        HideSession(panel);
    // An answer of zero or less leaves the binding as it was, and only the low byte of the answer
    // is kept.
    if (answer > 0) {
        KeyBinding v = KeyBinding(answer & 0xFF);
        // Mouse buttons are bound as they are; keys with the modifiers held.
        if (answer > 4) {
            if (GetKeyState(VK_CONTROL) < 0)
                v |= VOK_KEY_CTRL;
            if (GetKeyState(VK_SHIFT) < 0)
                v |= VOK_KEY_SHIFT;
        }
        *b = v;
        IfPlaySound(kSoundYes);
    }
    show_keys();
    scene->sessions[0].state |= VOK_SST_FULL;
}

// Under the other options screen, OK only ends the nested screen with result 4 and leaves the
// copies for the outer screen. Otherwise OK writes the copies back and plays the track that is now
// stored.
void finish_ok(VokSession *s)
{
    Options &o = opts();
    take_controls();
    if (o.nested) {
        VokChooseButton(s, kOk, kSoundYes, 4);
        return;
    }
    VokChooseButton(s, kOk, kSoundYes, 1);
    write_back();
    VokPlayCDtrack(stored_track());
}

// The other options screen over this one.
void open_other(VokSession *s, int id)
{
    Options &o = opts();
    // The controls are read first, so the other screen shows this screen's unsaved changes.
    take_controls();
    if (o.nested) {
        VokChooseButton(s, id, kSoundYes, 4);
        return;
    }
    bool general = on_general();
    uint32_t game = iface().gameId;
    if (general)
        iface().gameId = uint32_t(id);
    o.nested = true;
    int shown = popup_screen(general ? kGameScreen : kGeneralScreen);
    o.nested = false;
    int result = iface().popupResult;
    // The saved gameId is put back only after a nested general screen. From the general screen,
    // the game button's id stays as the gameId.
    if (!general)
        iface().gameId = game;
    // Result 4 comes from the nested screen's OK; it, or a screen that failed to show, returns
    // here and shows the copies again. Result 1 finishes this screen as its own OK. Any other
    // result ends this screen with that result, with a negative result given as 0.
    if (!shown || result == 4) {
        iface().popupResult = 0;
        show_all();
        return;
    }
    if (result == 1) {
        finish_ok(s);
        return;
    }
    iface().popupResult = result < 0 ? 0 : result;
    engine().runningFlag = false;
}

// Session routines: the copies are taken as the screen starts (not under the other options screen),
// and the controls show them once the sessions are built.
int options_begin(VokSession *)
{
    if (!opts().nested)
        take_copies();
    return 1;
}

int options_ready(VokSession *s)
{
    // The capture panel is hidden as soon as it is built, and capture shows it only while it
    // waits.
    if (s->id == kCaptureSession)
        HideSession(s);
    show_all();
    return 1;
}

struct Registered {
    Registered()
    {
        add_routine("optionsBegin", kRoutineSession, reinterpret_cast<void *>(&options_begin));
        add_routine("optionsReady", kRoutineSession, reinterpret_cast<void *>(&options_ready));
    }
} g_registered;

}  // namespace

bool options_nested()
{
    return opts().nested;
}

void options_key(UINT message, WPARAM key)
{
    VokScene *scene = engine().running;
    if (!scene)
        return;
    VokSession *s = popup_focus_session();
    bool general = on_general();
    bool command = message == WM_KEYDOWN && (key == VK_RETURN || key == VK_ESCAPE);
    // The texts of the general screen take their keys while they have the focus.
    if (general && s && s->id == kTextSession && !command) {
        VokIkon *k = s->focused;
        if (VokEdit *e = edit_of(k)) {
            edit_key(message, e, key);
            if (k->id >= 1 && k->id <= 3) {
                char *t = opts().general.texts[k->id - 1];
                snprintf(t, VOK_SETTINGS_TEXT, "%s", e->text ? e->text : "");
            }
        }
        return;
    }
    if (message != WM_KEYDOWN)
        return;
    if (key == VK_LEFT || key == VK_RIGHT) {
        // On the general screen only the track session takes Left and Right. On a game screen they
        // step the track whichever session has the focus.
        if (!general || (s && s->id == kTrackSession))
            step_track(key == VK_LEFT ? -1 : 1);
        return;
    }
    if (key == VK_ESCAPE) {
        // Leaves without write_back. The outer screen plays the stored track again, which replaces
        // any track stepped to as a sample.
        VokChooseButton(s, kCancel, kSoundBack, 0);
        if (!opts().nested)
            VokPlayCDtrack(stored_track());
        return;
    }
    if (key != VK_RETURN)
        return;
    int id = s && s->focused ? s->focused->id : 0;
    // Key ids start a capture only from the key session. Game ids open that game's screen only
    // from the general screen.
    if (id >= kFirstGlobalKey && id <= kLastKey && s->id == kKeySession)
        capture(id);
    else if (id == kOk)
        finish_ok(s);
    else if (id == kCancel)
        options_key(WM_KEYDOWN, VK_ESCAPE);
    else if ((!general && id == kGeneralButton) || (general && game_number(uint32_t(id)) >= 0))
        open_other(s, id);
    else if (id == kReset)
        reset();
}

}  // namespace vok
