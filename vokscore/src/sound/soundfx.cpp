// The framework's sound exports: sets over the process's DirectSound object, the menu sound set and
// the pack reader.
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "level.h"
#include "state.h"
#include "vokscore/soundpack.h"
#include "vokscore/soundset.h"
#include "vokscore/vokpath.h"
#include "vokscore/voksound.h"

namespace vok {
IDirectSound *direct_sound();
}

// Wraps the pack's sound data; VokKillSound frees both the data and this wrapper, and always
// returns null so callers can clear their pointer in one step.
struct SoundSet {
    vokpack::SoundSetData *data = nullptr;
};
struct VokSoundPackDir : vokpack::Directory {};

namespace {

// The menu sound set lives while its use count is above 0.
struct MenuSound {
    SoundSet *set = nullptr;
    // Counts IfInitSound calls not yet matched by IfKillSound; the set is built on the first call
    // and freed when the count returns to 0, and it can stay null while the count still runs.
    int uses = 0;
};

MenuSound &menu()
{
    static MenuSound m;
    return m;
}

bool effects_on()
{
    return vok::general().soundEffects != 0;
}

// The effects level as a buffer volume: the same share of full loudness as the music level's, in
// DirectSound's hundredths of a decibel.
LONG effects_volume()
{
    const double share = vok::level_share(vok::general().soundEffects);
    // Level 0 gives a share of 0, whose logarithm has no finite value, so the minimum volume is
    // returned directly.
    if (share <= 0)
        return DSBVOLUME_MIN;
    // Example: level 1 gives a share of 0.2, log10(0.2) ≈ -0.699, times 2000 ≈ -1398 hundredths of
    // a decibel; level 5 gives 0, full loudness; anything quieter is held at DSBVOLUME_MIN.
    return std::max(LONG(DSBVOLUME_MIN), LONG(std::lround(2000.0 * std::log10(share))));
}

SoundSet *init_set(const char *packPath, int buffers)
{
    vokpack::SoundSetData *data = vokpack::build_set(vok::direct_sound(), packPath, buffers);
    if (data == nullptr)
        return nullptr;
    // The caller owns the returned set and releases it with VokKillSound.
    return new SoundSet{data};
}

vokpack::Directory *dir_or_current(VokSoundPackDir *dir)
{
    // A null directory stands for the pack opened by VokOpenSoundPack.
    return dir != nullptr ? static_cast<vokpack::Directory *>(dir) : vokpack::current();
}

}  // namespace

VOK_EXPORT SoundSet *VokInitSound(const char *packPath)
{
    return init_set(packPath, 1);
}

VOK_EXPORT SoundSet *VokKillSound(SoundSet *set)
{
    if (set != nullptr) {
        vokpack::kill_set(set->data);
        delete set;
    }
    return nullptr;
}

VOK_EXPORT void VokPlaySound(SoundSet *set, int index)
{
    if (effects_on() && set != nullptr)
        vokpack::play(set->data, index, effects_volume());
}

VOK_EXPORT VokLoopHandle VokPlayLoopSound(SoundSet *set, int index)
{
    // With effects off, the caller gets VOK_LOOP_OFF rather than a handle; a null set gives 0.
    if (!effects_on())
        return VOK_LOOP_OFF;
    return set != nullptr ? vokpack::play_loop(set->data, index, effects_volume()) : 0;
}

VOK_EXPORT int VokStopLoopSound(VokLoopHandle handle)
{
    if (!effects_on())
        return 0;
    // 0 and VOK_LOOP_OFF name no playing loop, so they are handed back as they are.
    if (handle != 0 && handle != VOK_LOOP_OFF)
        return int(vokpack::stop_loop(handle));
    return int(handle);
}

VOK_EXPORT int IfInitSound(void)
{
    MenuSound &m = menu();
    // Only the first user builds the menu set, from mnusound.pck in the write folder with 2
    // buffers rather than the 1 of VokInitSound.
    if (m.uses++ == 0)
        m.set = init_set(VokMakeWritePath(nullptr, "mnusound.pck"), 2);
    return m.uses;
}

VOK_EXPORT void IfKillSound(void)
{
    MenuSound &m = menu();
    // Kills beyond the inits are ignored, so the count never goes below 0.
    if (m.uses <= 0)
        return;
    if (--m.uses == 0)
        m.set = VokKillSound(m.set);
}

VOK_EXPORT void IfPlaySound(int index)
{
    VokPlaySound(menu().set, index);
}

VOK_EXPORT int VokOpenSoundPack(const char *path)
{
    return vokpack::open_current(path) ? 1 : 0;
}

VOK_EXPORT void VokCloseSoundPack(void)
{
    vokpack::close_current();
}

VOK_EXPORT VokSoundPackDir *VokReadSoundPackDir(const char *path)
{
    vokpack::Directory *dir = vokpack::read_dir(path);
    if (dir == nullptr)
        return nullptr;
    auto *out = new VokSoundPackDir;
    // The directory's contents move into the exported object, and only then is the emptied
    // original freed.
    static_cast<vokpack::Directory &>(*out) = std::move(*dir);
    vokpack::free_dir(dir);
    return out;
}

VOK_EXPORT void VokFreeSoundPackDir(VokSoundPackDir *dir)
{
    delete dir;
}

VOK_EXPORT FILE *VokOpenSoundPackEntry(VokSoundPackDir *dir, const char *name)
{
    vokpack::Directory *d = dir_or_current(dir);
    return d != nullptr ? vokpack::open_entry(*d, name) : nullptr;
}

VOK_EXPORT void *VokLoadSoundPackEntry(VokSoundPackDir *dir, const char *name, uint32_t *size)
{
    vokpack::Directory *d = dir_or_current(dir);
    std::vector<uint8_t> data;
    if (d == nullptr || !vokpack::load_entry(*d, name, data))
        return nullptr;
    // At least one byte is allocated, so an empty entry still yields a non-null block, with its
    // size reported as 0.
    void *block = malloc(data.empty() ? 1 : data.size());
    if (block == nullptr)
        return nullptr;
    if (!data.empty())
        memcpy(block, data.data(), data.size());
    if (size != nullptr)
        *size = uint32_t(data.size());
    return block;
}

VOK_EXPORT void VokResetSoundPackFind(void)
{
    if (vokpack::Directory *d = vokpack::current())
        vokpack::reset_find(*d);
}

VOK_EXPORT const char *VokFindSoundPackEntry(VokSoundPackDir *dir, const char *substring)
{
    vokpack::Directory *d = dir_or_current(dir);
    return d != nullptr ? vokpack::find_next(*d, substring) : nullptr;
}
