// Game selection: every level button of the game screens carries a command id, and one table turns
// the id into game, kind and level of the interface record. The level position is the button's place
// in its run of ids; VokSetLevel splits it per game and VokLevelPosition puts it back together.
#include "gamesel.h"
#include "help.h"

#include <stdio.h>
#include <string.h>

#include "runner.h"
#include "scores.h"
#include "state.h"
#include "texts.h"
#include "vokscore/vokscore.h"
#include "win32/objbase.h"
#include "win32/winmisc.h"

namespace vok {

namespace {

// Free Terrow positions index list 0 directly; terrow_field puts challenge groups in lists 1 and
// up.
constexpr int kTerrowFreeList = 0; // the Terrow kind-100 fields: the first field list
constexpr int kTextNoReplay = 50, kTextOldSystem = 52, kTextFieldTitle = 54, kTextNoNetwork = 56;
// The kind that commands 40014 to 40016 pass to VokSetLevel; being neither free nor challenge, it
// keeps the family equal to the position and the number 0.
constexpr int kKindVarnelThird = 103;

// An inclusive range of command ids; the command minus `first` is the level position, so 40010 is
// Varnel challenge position 2. Two runs can give the same position: 40190 and 40194 are both
// Dunmar challenge position 0.
struct Run {
    int first, last;
    int game, kind;
};

// Commands whose place in their run is the level position.
const Run kRuns[] = {
    {40001, 40006, kGameVarnel, VOK_KIND_FREE},      {40008, 40013, kGameVarnel, VOK_KIND_CHALLENGE},
    {40030, 40033, kGameMossik, VOK_KIND_CHALLENGE}, {40047, 40146, kGameTerrow, VOK_KIND_CHALLENGE},
    {40148, 40169, kGameKelpa, VOK_KIND_FREE},       {40182, 40185, kGameDunmar, VOK_KIND_FREE},
    {40190, 40193, kGameDunmar, VOK_KIND_CHALLENGE}, {40194, 40197, kGameDunmar, VOK_KIND_CHALLENGE},
    {40300, 40305, kGameVarnel, VOK_KIND_CHALLENGE}, {40306, 40309, kGameMossik, VOK_KIND_CHALLENGE},
    {40310, 40314, kGameKelpa, VOK_KIND_CHALLENGE},  {40400, 40404, kGameKelpa, VOK_KIND_CHALLENGE},
    {40347, 40386, kGameTerrow, VOK_KIND_FREE},      {40517, 40544, kGameMossik, VOK_KIND_FREE},
};

// current_game reads the game back from the low 8 bits of this id.
uint32_t id_of(int game)
{
    return VOK_GAME_BASE + uint32_t(game);
}

// No range check here; VokNextUnsolvedLevel tests the result against VOK_GAME_COUNT itself.
int current_game()
{
    return int(iface().gameId & 0xFF);
}

// The text goes through "%s", so a percent sign in it is shown as it is; a missing text shows an
// empty box.
void message(HWND window, int textNumber)
{
    const char *t = text(textNumber);
    VokMessageBox(window, 0, "%s", t ? t : "");
}

// Replays the best solution of challenge level `level`. The entry's title is the name of the replay
// file the game kept for it; its player name is only who played it.
int replay(HWND window, int command, int game, int level)
{
    // The name stays empty unless the statistic loads with result 1 and its top entry has a player
    // name and a positive result, the same test level_solved uses.
    char name[sizeof VokScoreEntry::title] = "";
    if (VokLoadStatistic(VOK_KIND_CHALLENGE, id_of(game), level, nullptr) == 1)
        if (const VokScoreEntry *t = score_table(0); t && t[0].name[0] && t[0].result > 0)
            snprintf(name, sizeof name, "%s", t[0].title);
    // With no replay file the command is declined (0) and the interface record is left unchanged.
    if (!name[0]) {
        message(window, kTextNoReplay);
        return 0;
    }
    // Level number 0 and the replay flag ORed into the other flags; the title carries the replay
    // file's name.
    VokInterFace &f = iface();
    f.gameKind = VOK_KIND_CHALLENGE;
    f.gameId = id_of(game);
    f.levelFamily = level;
    f.levelNumber = 0;
    f.gameFlags |= VOK_GF_REPLAY;
    snprintf(f.titleText, sizeof f.titleText, "%s", name);
    return command;
}

// The Windows versions before XP had no network play of this kind; this system reports XP.
bool platform_allows_network(HWND window)
{
    // Platform id 2 is the NT family, so major versions 4 and below are refused. If GetVersionExA
    // fails, network play is allowed.
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (GetVersionExA(&v) && v.dwPlatformId == 2 && v.dwMajorVersion <= 4) {
        message(window, kTextOldSystem);
        return false;
    }
    return true;
}

// Commands 40210 to 40212 give choices 0 to 2; choice 1 is only taken for Mossik, Kelpa and
// Terrow. Both subMode and levelFamily hold the choice.
int editor_choice(HWND window, int command)
{
    VokInterFace &f = iface();
    int game = current_game();
    int choice = command - 40210;
    if (choice == 1 && game != kGameMossik && game != kGameKelpa && game != kGameTerrow)
        return 0;
    if (choice == 1 && game == kGameTerrow) {
        // The player's own fields live under the write root, apart from the shipped ones.
        char folder[VOK_PATH_SIZE];
        // snprintf cuts the write path to VOK_PATH_SIZE.
        snprintf(folder, sizeof folder, "%s", VokMakeWritePath("Fields\\", "%s", ""));
        // The filter is pairs of description and pattern separated by NULs; the literal's own
        // terminator ends the list.
        const char *path = browse_over_screen(window, "Fenlow Field (*.trl)\0*.trl\0", folder, text(kTextFieldTitle));
        // A cancelled dialog declines the command before anything in the record changes.
        if (!path)
            return 0;
        snprintf(f.levelPath, sizeof f.levelPath, "%s", path);
        f.gameKind = VOK_KIND_OWN_FIELD;
    } else {
        f.gameKind = VOK_KIND_EDITOR;
    }
    f.subMode = choice;
    f.levelFamily = choice;
    return command;
}

// The Terrow field of a level position: its list, index and name; false when the list has no such field.
bool terrow_field(int kind, int position, int &list, int &index)
{
    // With a group size of G, challenge position 2G+3 gives list 3, index 3.
    if (kind == VOK_KIND_FREE) {
        list = kTerrowFreeList;
        index = position;
    } else {
        list = position / kTerrowGroupSize + 1;
        index = position % kTerrowGroupSize;
    }
    // position >= 0 is tested first, so field_count and field_name never see a list or index taken
    // from a negative position.
    return position >= 0 && index < field_count(list) && field_name(list, index) != nullptr;
}

}  // namespace

int level_count(int game, int kind)
{
    // Rows are indexed by game, columns by kind minus VOK_KIND_FREE.
    static const int kCounts[VOK_GAME_COUNT][2] = {{6, 6}, {28, 4}, {40, 100}, {22, 5}, {4, 4}};
    // Any game outside 0..VOK_GAME_COUNT-1 or any other kind has no levels (0).
    if (game < 0 || game >= VOK_GAME_COUNT || (kind != VOK_KIND_FREE && kind != VOK_KIND_CHALLENGE))
        return 0;
    return kCounts[game][kind - VOK_KIND_FREE];
}

int level_command_base(int game, int kind)
{
    // game*1000+kind gives each pair its own case; each result is the first command of a run in
    // kRuns, and any other pair gives 0.
    switch (game * 1000 + kind) {
    case kGameVarnel * 1000 + 100: return 40001;
    case kGameVarnel * 1000 + 101: return 40008;
    case kGameMossik * 1000 + 100: return 40517;
    case kGameMossik * 1000 + 101: return 40030;
    case kGameTerrow * 1000 + 100: return 40347;
    case kGameTerrow * 1000 + 101: return 40047;
    case kGameKelpa * 1000 + 100: return 40148;
    case kGameKelpa * 1000 + 101: return 40400;
    case kGameDunmar * 1000 + 100: return 40182;
    case kGameDunmar * 1000 + 101: return 40190;
    default: return 0;
    }
}

// Free levels count as solved once seen; kinds other than free and challenge never do.
bool level_solved(int game, int kind, int position)
{
    if (kind == VOK_KIND_FREE)
        return free_seen(game, position);
    if (kind != VOK_KIND_CHALLENGE)
        return false;
    // Terrow challenge keeps one record whose `fields` flags every field; out-of-range positions
    // are unsolved.
    if (game == kGameTerrow) {
        VokStatRecord r{};
        return VokLoadStatistic(kind, id_of(game), 0, &r) >= 0 && position >= 0 && position < VOK_SOLVED_FIELDS &&
               r.fields[position] != 0;
    }
    // Other games load one statistic per level position and count it solved when its top entry is
    // named and positive.
    if (VokLoadStatistic(kind, id_of(game), position, nullptr) != 1)
        return false;
    const VokScoreEntry *t = score_table(0);
    return t && t[0].name[0] && t[0].result > 0;
}

}  // namespace vok

using namespace vok;

// Returns the level family, or -1 without touching the interface record when the Terrow field is
// missing or its path does not fit.
VOK_EXPORT int VokSetLevel(int kind, uint32_t gameId, int position)
{
    int game = int(gameId & 0xFF);
    // By default the position is the family and the number is 0; only Terrow, and the Mossik and
    // Kelpa free levels, split it.
    int family = position, number = 0;
    char name[kFieldNameSize] = "";
    char path[sizeof(VokInterFace::levelPath)] = "";
    if (game == kGameTerrow && (kind == VOK_KIND_FREE || kind == VOK_KIND_CHALLENGE)) {
        int list = 0, index = 0;
        // A list shorter than the buttons (a translated or damaged fwfields.txt) has no field there.
        if (!terrow_field(kind, position, list, index))
            return -1;
        if (kind == VOK_KIND_CHALLENGE) {
            family = position / kTerrowGroupSize;
            number = position % kTerrowGroupSize;
        }
        snprintf(name, sizeof name, "%s", field_name(list, index));
        // The shipped field of a name: the list's prefix and the name's first two characters.
        const char *full = VokMakeReadPath("fw\\Fields\\", "%s%.2s.trl", field_prefix(list), name);
        // A path too long for levelPath is refused rather than cut.
        if (!full || strlen(full) >= sizeof path)
            return -1;
        memcpy(path, full, strlen(full) + 1);
    } else if (kind == VOK_KIND_FREE && game == kGameMossik) {
        // With a family size of F, free position 2F+1 gives family 2, number 1.
        family = position / kMossikFamily;
        number = position % kMossikFamily;
    } else if (kind == VOK_KIND_FREE && game == kGameKelpa) {
        family = position / kKelpaFamily;
        number = position % kKelpaFamily;
    }
    VokInterFace &f = iface();
    f.gameKind = kind;
    f.gameId = gameId;
    f.levelFamily = family;
    f.levelNumber = number;
    // Only Terrow sets a name, so other games keep the previous title and level path.
    if (name[0]) {
        snprintf(f.titleText, sizeof f.titleText, "%s", name);
        snprintf(f.levelPath, sizeof f.levelPath, "%s", path);
    }
    if (game == kGameDunmar)
        f.colourChoice = 0;
    return family;
}

VOK_EXPORT int VokLevelPosition(void)
{
    VokInterFace &f = iface();
    int game = int(f.gameId & 0xFF);
    // Undoes VokSetLevel's split; for Terrow free levels the family alone is the position.
    if (f.gameKind == VOK_KIND_FREE) {
        if (game == kGameMossik)
            return f.levelFamily * kMossikFamily + f.levelNumber;
        if (game == kGameKelpa)
            return f.levelFamily * kKelpaFamily + f.levelNumber;
        return f.levelFamily;
    }
    if (game == kGameTerrow)
        return f.levelFamily * kTerrowGroupSize + f.levelNumber;
    return f.levelFamily;
}

// Returns 1 when the next unsolved level was set, or when none is left and the record stays;
// returns 0 for an unknown game, a kind it does not handle, or a VokSetLevel failure.
VOK_EXPORT int VokNextUnsolvedLevel(void)
{
    VokInterFace &f = iface();
    f.gameFlags &= ~0x07u;
    int game = int(f.gameId & 0xFF);
    if (game >= VOK_GAME_COUNT)
        return 0;
    if (f.gameKind == VOK_KIND_FREE) {
        int count = level_count(game, VOK_KIND_FREE), here = VokLevelPosition();
        VokLoadStatistic(f.gameKind, f.gameId, 0, nullptr);
        // Searches forward from the current position first, then backward from just before it.
        for (int p = here + 1; p < count; p++)
            if (!level_solved(game, VOK_KIND_FREE, p))
                return VokSetLevel(VOK_KIND_FREE, f.gameId, p) >= 0 ? 1 : 0;
        for (int p = here - 1; p >= 0; p--)
            if (!level_solved(game, VOK_KIND_FREE, p))
                return VokSetLevel(VOK_KIND_FREE, f.gameId, p) >= 0 ? 1 : 0;
        return 1;
    }
    if (f.gameKind == VOK_KIND_CHALLENGE && game == kGameTerrow) {
        VokStatRecord r{};
        if (VokLoadStatistic(f.gameKind, f.gameId, 0, &r) < 0)
            return 0;
        // A field is open when list group+1 has it (the list terrow_field uses for that group) and
        // its solved flag is clear.
        auto open = [&](int group, int field) {
            int position = group * kTerrowGroupSize + field;
            return field < field_count(group + 1) && !r.fields[position];
        };
        for (int group = f.levelFamily; group < kTerrowGroups; group++)
            for (int field = group == f.levelFamily ? f.levelNumber + 1 : 0; field < kTerrowGroupSize; field++)
                if (open(group, field))
                    return VokSetLevel(f.gameKind, f.gameId, group * kTerrowGroupSize + field) >= 0 ? 1 : 0;
        for (int p = VokLevelPosition() - 1; p >= 0; p--)
            if (open(p / kTerrowGroupSize, p % kTerrowGroupSize))
                return VokSetLevel(f.gameKind, f.gameId, p) >= 0 ? 1 : 0;
        return 1;
    }
    return 0;
}

VOK_EXPORT int VokProbeDirectPlay(void)
{
    // The network game needs DirectPlay: created and let go at once, only to see that it is there.
    static const CLSID kDirectPlay = {0xD1EB6D20, 0x8923, 0x11D0, {0x9D, 0x97, 0x00, 0xA0, 0xC9, 0x0A, 0x43, 0xCB}};
    static const IID kDirectPlayLobby = {0x0AB1C531, 0x4745, 0x11D1, {0xA7, 0xA1, 0x00, 0x00, 0xF8, 0x03, 0xAB, 0xFC}};
    IUnknown *object = nullptr;
    HRESULT hr = CoCreateInstance(kDirectPlay, nullptr, CLSCTX_INPROC_SERVER, kDirectPlayLobby,
                                  reinterpret_cast<void **>(&object));
    // Succeeds only when creation returns an object; its only reference is released at once.
    if (FAILED(hr) || !object)
        return 0;
    object->Release();
    return 1;
}

// Returns the command when it is taken and 0 otherwise. Runs are checked first, in table order, so
// 40050 becomes Terrow challenge position 3.
VOK_EXPORT int VokSelectGameByCommand(HWND window, int command)
{
    VokInterFace &f = iface();
    for (const Run &r : kRuns)
        if (command >= r.first && command <= r.last) {
            // A Dunmar challenge chosen from the buttons is never a network game.
            if (r.game == kGameDunmar && r.kind == VOK_KIND_CHALLENGE)
                f.networkGame = 0;
            return VokSetLevel(r.kind, id_of(r.game), command - r.first) >= 0 ? command : 0;
        }
    switch (command) {
    // Positions 0 to 2 of the extra Varnel kind; 40015 first resets the results movie. The command
    // is taken whatever VokSetLevel returns.
    case 40014: case 40015: case 40016:
        if (command == 40015)
            results_movie_reset();
        VokSetLevel(kKindVarnelThird, id_of(kGameVarnel), command - 40014);
        return command;
    // Replays of Mossik levels 0 to 3 and Kelpa levels 0 to 4.
    case 40035: case 40036: case 40037: case 40038:
        return replay(window, command, kGameMossik, command - 40035);
    case 40410: case 40411: case 40412: case 40413: case 40414:
        return replay(window, command, kGameKelpa, command - 40410);
    case 40201:
        // platform_allows_network shows its own message; only a missing DirectPlay needs one here.
        if (!platform_allows_network(window))
            return 0;
        if (!VokProbeDirectPlay()) {
            message(window, kTextNoNetwork);
            return 0;
        }
        // The network Dunmar game opens with the editor kind and family and number 0.
        f.gameKind = VOK_KIND_EDITOR;
        f.gameId = id_of(kGameDunmar);
        f.levelFamily = f.levelNumber = 0;
        f.networkGame = 1;
        return command;
    case 40202: NotImplemented(); return 0;
    case 40213: NotIncluded(); return 0;
    case 40210: case 40211: case 40212:
        return editor_choice(window, command);
    default:
        return 0;
    }
}
