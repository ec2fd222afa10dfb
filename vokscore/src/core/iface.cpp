// The interface record of the run and its life cycle, the general and per-game settings, the game
// mode and type.
#include <string.h>

#include "pannix/pxbase.h"
#include "state.h"
#include "texts.h"
#include "vokscore/vokpath.h"
#include "vokscore/voktext.h"
#include "win32/winsync.h"

// Games copy their blocks by these sizes.
static_assert(sizeof(VnSettings) == 16 && sizeof(MkSettings) == 40 && sizeof(TrSettings) == 32 &&
              sizeof(KpSettings) == 24 && sizeof(DmSettings) == 12);

namespace {

// The one interface record of the process; every caller of VokGetInterFace gets this same address,
// and its generalSettings field is set to point at g_general.
VokInterFace g_iface;
VokGeneralSettings g_general;
VnSettings g_vn;
MkSettings g_mk;
TrSettings g_tr;
KpSettings g_kp;
DmSettings g_dm;

// Resets the general settings, with their block pointers kept by default_general, then gives each
// game's own block its defaults.
void set_defaults()
{
    vok::default_general(g_general);
    for (int g = 0; g < VOK_GAME_COUNT; g++)
        vok::default_block(g, vok::own_block(g));
}

// Every slot of gameBlocks ends up pointing at this module's own block, so any block a game
// supplied is no longer referenced.
void point_blocks_at_own()
{
    for (int g = 0; g < VOK_GAME_COUNT; g++)
        g_general.gameBlocks[g] = vok::own_block(g);
}

}  // namespace

namespace vok {

// A function-local static, built on the first call and shared by all callers afterwards.
FrameworkState &state()
{
    static FrameworkState s;
    return s;
}

VokInterFace &iface()
{
    return g_iface;
}

// Falls back to the first window any VokInitInterFace was given; it is null when neither has been
// set.
HWND popup_window()
{
    VokInterFace &f = iface();
    return f.ownerWnd ? f.ownerWnd : state().firstWindow;
}

VokGeneralSettings &general()
{
    return g_general;
}

// Assigning a value-initialised record zeroes every field not set below, which is why gameBlocks
// is saved first and restored afterwards.
void default_general(VokGeneralSettings &out)
{
    void *blocks[VOK_GAME_COUNT];
    memcpy(blocks, out.gameBlocks, sizeof blocks);
    out = VokGeneralSettings{};
    out.cdMusic = 2;
    out.soundEffects = 3;
    out.menuCdTrack = 4;
    out.cursorToFocus = 1;
    const KeyBinding keys[VOK_GLOBAL_KEYS] = {13, 36, 35, 47, 27, 33, 34, 38, 40, 37, 39};
    memcpy(out.globalKeys, keys, sizeof keys);
    // The blocks the settings point at are not settings of their own.
    memcpy(out.gameBlocks, blocks, sizeof blocks);
}

// A null `out` or a game number outside 0..4 writes nothing.
void default_block(int game, void *out)
{
    if (!out)
        return;
    switch (game) {
    case 0: *static_cast<VnSettings *>(out) = VnSettings{2, 1, 4, 32}; break;
    case 1: *static_cast<MkSettings *>(out) = MkSettings{5, 1, 1, {-200.0f, -42.0f, 1.5f, 1.9f, 2.2f, 2.4f}, 32}; break;
    case 2: *static_cast<TrSettings *>(out) = TrSettings{6, 1, 0, {0x76, 0x74, 0x75, 0x77, 0x4027, 0x4025, 0x4026, 0x4028}, 32}; break;
    case 3: *static_cast<KpSettings *>(out) = KpSettings{1, 1, 2, {39, 37, 32}, 0, 32}; break;
    case 4: *static_cast<DmSettings *>(out) = DmSettings{3, 1, 32}; break;
    default: break;
    }
}

void *own_block(int game)
{
    switch (game) {
    case 0: return &g_vn;
    case 1: return &g_mk;
    case 2: return &g_tr;
    case 3: return &g_kp;
    case 4: return &g_dm;
    default: return nullptr;
    }
}

// Answers 0 for a game number outside 0..4, so a memcpy given that size copies nothing.
size_t block_size(int game)
{
    static const size_t sizes[VOK_GAME_COUNT] = {sizeof(VnSettings), sizeof(MkSettings), sizeof(TrSettings),
                                                 sizeof(KpSettings), sizeof(DmSettings)};
    return game >= 0 && game < VOK_GAME_COUNT ? sizes[game] : 0;
}

// Maps an id to 0..4, for example VOK_GAME_BASE + 2 to 2; ids below the base or at VOK_GAME_BASE +
// VOK_GAME_COUNT and above give -1.
int game_number(uint32_t gameId)
{
    return gameId >= VOK_GAME_BASE && gameId < VOK_GAME_BASE + VOK_GAME_COUNT ? int(gameId - VOK_GAME_BASE) : -1;
}

}  // namespace vok

VOK_EXPORT int InitVokScore(const char *dataFolder)
{
    vok::FrameworkState &s = vok::state();
    g_iface.language = VOK_LANG_US;
    DWORD setup = 0;
    // When the registry value cannot be read, the setup type is 0.
    g_iface.setupType = VokRegGetValue(nullptr, "SetupType", &setup, sizeof setup) ? int32_t(setup) : 0;
    g_iface.readRoot = s.root;
    g_iface.writeRoot = s.root;
    memcpy(s.fallback, s.root, sizeof s.fallback);
    // A null folder is taken as an empty string before the full path is built.
    InitPannix(VokMakeFullPath("%s", dataFolder ? dataFolder : ""), 640, 480, 16, 0, 0);
    g_iface.hostWnd = nullptr;
    g_iface.hostDC = nullptr;
    g_iface.inGame = 0;
    g_iface.levelFamily = 0;
    g_iface.levelNumber = 0;
    g_iface.subMode = 0;
    // A new start takes the player from the list again.
    s.nameChosen = false;
    g_iface.networkGame = 0;
    g_iface.colourChoice = 0;
    g_iface.titleText[0] = '\0';
    g_iface.levelPath[0] = '\0';
    g_iface.speedIndex = 3;
    // Challenge is one of the two modes VokSetGameMode accepts, so gameKind always starts out as
    // challenge.
    VokSetGameMode(VOK_KIND_CHALLENGE);
    g_iface.gameKind = VokGetGameMode();
    set_defaults();
    point_blocks_at_own();
    s.started = true;
    return 1;
}

// Starts the framework with "Data\\" on the first call only. On every call the blocks point at
// this module's own again, the player name is refreshed from the list into the state buffer that
// playerName points at, and the best ranks are cleared.
VOK_EXPORT VokInterFace *VokGetInterFace(uint32_t gameId)
{
    vok::FrameworkState &s = vok::state();
    g_iface.generalSettings = &g_general;
    if (!s.started)
        InitVokScore("Data\\");
    point_blocks_at_own();
    g_iface.playerName = s.playerName;
    VokGetPlayerName(nullptr);
    g_iface.gameId = gameId;
    g_iface.bestRank1 = -1;
    g_iface.bestRank2 = -1;
    vok::reset_best_ranks();
    g_iface.gameFlags |= VOK_GF_INTERFACE;
    return &g_iface;
}

VOK_EXPORT int VokInitInterFace(HWND window)
{
    vok::FrameworkState &s = vok::state();
    // Each open is counted here and undone by VokCloseInterFace; the text files are loaded only by
    // the first open.
    s.soundUses++;
    if (s.textUses++ == 0)
        VokLoadTextFiles();
    if (window != nullptr) {
        g_iface.ownerWnd = window;
        if (s.firstWindow == nullptr)
            s.firstWindow = window;
        if (!vok::sound_created())
            VokCreateDirectSound(window);
    } else {
        g_iface.ownerWnd = s.firstWindow;
    }
    if (g_iface.imgReadyEvent == nullptr)
        g_iface.imgReadyEvent = CreateEventA(nullptr, FALSE, FALSE, "VokImgReady");
    if (g_iface.imgDoneEvent == nullptr)
        g_iface.imgDoneEvent = CreateEventA(nullptr, FALSE, FALSE, "VokImgDone");
    g_iface.imgRect = VokImgRect{};
    // The flags are cleared with a sequentially consistent atomic store because another thread may
    // read them through the events.
    __atomic_store_n(&g_iface.imgFlags, 0u, __ATOMIC_SEQ_CST);
    int game = vok::game_number(g_iface.gameId);
    // When the game keeps a block of its own, the current settings are copied into it, so the game
    // starts with what this module holds. An empty slot is pointed at this module's block instead.
    if (game >= 0) {
        void *own = vok::own_block(game);
        void *slot = g_general.gameBlocks[game];
        if (slot == nullptr)
            g_general.gameBlocks[game] = own;
        else if (slot != own)
            memcpy(slot, own, vok::block_size(game));
    }
    return 1;
}

VOK_EXPORT int VokCloseInterFace(void)
{
    vok::FrameworkState &s = vok::state();
    // The count is tested before it is decremented, so the call that takes it from 1 to 0 is the
    // one that releases sound.
    if (s.soundUses == 1)
        VokReleaseDirectSound();
    if (s.soundUses > 0)
        s.soundUses--;
    // A preview producer that missed its stop still uses the events and screenPix.
    if (s.beforeClose != nullptr)
        s.beforeClose();
    if (g_iface.imgReadyEvent != nullptr) {
        CloseHandle(g_iface.imgReadyEvent);
        g_iface.imgReadyEvent = nullptr;
    }
    if (g_iface.imgDoneEvent != nullptr) {
        CloseHandle(g_iface.imgDoneEvent);
        g_iface.imgDoneEvent = nullptr;
    }
    int game = vok::game_number(g_iface.gameId);
    if (game >= 0) {
        void *own = vok::own_block(game);
        void *slot = g_general.gameBlocks[game];
        // The game's changes are copied back into this module's block before point_blocks_at_own,
        // otherwise they would be lost.
        if (slot != nullptr && slot != own)
            memcpy(own, slot, vok::block_size(game));
    }
    point_blocks_at_own();
    if (s.textUses > 0 && --s.textUses == 0)
        VokFreeTextFiles();
    int result = 1;
    // Only game 3 writes the player name to the list when it closes; its result becomes the
    // answer, and every other game gets 1.
    if (game == 3)
        result = VokSetPlayerName(g_iface.playerName);
    return result;
}

VOK_EXPORT int VokSetGameMode(int mode)
{
    // Any other value leaves the mode unchanged.
    if (mode != VOK_KIND_FREE && mode != VOK_KIND_CHALLENGE)
        return 0;
    vok::state().gameMode = mode;
    return 1;
}

VOK_EXPORT int VokGetGameMode(void)
{
    return vok::state().gameMode;
}

VOK_EXPORT int VokSetGameType(uint32_t id)
{
    // Only ids that game_number maps to 0..4 are stored.
    if (vok::game_number(id) < 0)
        return 0;
    vok::state().gameType = id;
    return 1;
}

VOK_EXPORT uint32_t VokGetGameType(void)
{
    return vok::state().gameType;
}

// Capture and the old score hooks do nothing in this build.
VOK_EXPORT void ClearVelmoScore(void) {}
VOK_EXPORT void VokStartCapture(uint32_t) {}
VOK_EXPORT void VokStopCapture(void) {}
VOK_EXPORT void VokKillCapture(void) {}
VOK_EXPORT void VokCaptureNow(void) {}
VOK_EXPORT int LoadVelmoScore(void)
{
    return 0;
}
