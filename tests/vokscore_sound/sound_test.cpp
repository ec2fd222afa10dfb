// Sound sets from generated packs: round robin, loop handles, damaged packs, lost buffers and a machine
// without sound, heard through the recorder on the virtual clock.
#include <stdlib.h>

#include "fx.h"
#include "vokscore/soundset.h"

namespace {

using fxtest::level_sounds;
using fxtest::plays;

// Lengths and end times may miss the sound's exact length by up to 1 ms on the virtual clock. For
// example, a 200 ms sound passes when it lasts between 199000 and 201000 us.
constexpr double kTolUs = 1000;

class SoundFx : public fxtest::Framework {
protected:
    // Cleanup runs in this order so that no set or menu set outlives the test and the next test
    // starts from an empty sound state.
    void TearDown() override
    {
        set = VokKillSound(set);
        // IfInitSound adds one use and returns the new count, so this loop kills that many times
        // and brings the menu set back to zero. If a test left the count at 2, the call makes it 3
        // and the loop kills three times; if nothing was loaded, the call gives 1 and one kill
        // undoes it.
        for (int uses = IfInitSound(); uses > 0; uses--)
            IfKillSound();
        // This is cleared here because the no-hardware test sets it, and a failed assertion there
        // would otherwise leave later tests without a device.
        unsetenv("VOK_AUDIO_DEVICE");
        Framework::TearDown();
    }
    // The pack is written under the fresh root and opened by its system path. This gives null when
    // the pack has no entries or there is no sound object.
    SoundSet *load(const fxtest::PackEntries &entries)
    {
        write_sound_pack("fx.pck", entries);
        return VokInitSound(sys("fx.pck").c_str());
    }
    static double length_us(const VokSoundPlay &p) { return double(p.end_us - p.start_us); }

    SoundSet *set = nullptr;
};

TEST_F(SoundFx, OneBufferIsNotRestartedAndTwoBuffersTakeTurns)
{
    // One buffer (a game's set): a second request while the sound plays is dropped.
    set = load(level_sounds(2));
    ASSERT_NE(set, nullptr);
    // Index 1 of level_sounds is 100 * 2 = 200 ms long at level 2000.
    VokPlaySound(set, 1);  // 200 ms
    VokSoundAdvanceUs(50000);
    // The sound is 50 ms in, so this request is dropped rather than restarted.
    VokPlaySound(set, 1);
    VokSoundAdvanceUs(200000);
    ASSERT_EQ(plays().size(), 1u);
    EXPECT_NEAR(length_us(plays()[0]), 200000, kTolUs);
    // The first play ended at 200 ms, so a new record appears at once, before the clock moves.
    VokPlaySound(set, 1);  // ended: plays again
    EXPECT_EQ(plays().size(), 2u);
    // This lets the second play end so that it cannot overlap the menu set's plays.
    VokSoundAdvanceUs(250000);

    // Two buffers (the menu set): the second request starts the other buffer, the third stops and
    // rewinds the first and plays it again from the start.
    write_sound_pack("mnusound.pck", level_sounds(2));
    // IfInitSound loads the menu pack written just above under its fixed name.
    ASSERT_EQ(IfInitSound(), 1);
    ASSERT_EQ(IfInitSound(), 2);  // use-counted: loaded once
    // The reset drops the game set's two plays, so the records below are the menu set's only.
    VokSoundRecorderReset();
    // Play times are compared against the recorder's start rather than absolute clock values.
    const uint64_t t1 = VokSoundRecordStartUs();
    IfPlaySound(1);
    VokSoundAdvanceUs(50000);
    IfPlaySound(1);
    VokSoundAdvanceUs(50000);
    // At 100 ms both buffers are busy, so the first one is stopped, rewound and started again.
    IfPlaySound(1);
    // Advancing 400 ms carries the clock to 500 ms, well past the restarted play's end at 300 ms.
    VokSoundAdvanceUs(400000);
    const std::vector<VokSoundPlay> p = plays();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].buffer, p[2].buffer);
    EXPECT_NE(p[0].buffer, p[1].buffer);
    EXPECT_EQ(p[0].data, p[1].data) << "the second buffer is a duplicate of the first";
    EXPECT_EQ(p[0].start_us - t1, 0u);
    EXPECT_NEAR(double(p[0].end_us - t1), 100000, kTolUs) << "stopped by the third request";
    EXPECT_EQ(p[1].start_us - t1, 50000u);
    EXPECT_EQ(p[2].start_us - t1, 100000u);
    EXPECT_NEAR(length_us(p[2]), 200000, kTolUs) << "rewound: the whole sound again";

    // The use count drops from 2 to 1.
    IfKillSound();
    IfPlaySound(0);
    EXPECT_EQ(plays().size(), 4u) << "still loaded at use count 1";
    // At count 0 the menu set is gone, so IfPlaySound records nothing.
    IfKillSound();
    IfKillSound();  // below 0 nothing happens
    VokSoundRecorderReset();
    IfPlaySound(0);
    EXPECT_TRUE(plays().empty());
}

TEST_F(SoundFx, LoopHandlesOffStaleAndOutOfRange)
{
    set = load(level_sounds(3));
    ASSERT_NE(set, nullptr);

    // With effects off, loops hand back VOK_LOOP_OFF instead of a handle, and stopping that value
    // reports 0.
    vok::general().soundEffects = 0;
    EXPECT_EQ(VokPlayLoopSound(set, 0), VOK_LOOP_OFF);
    EXPECT_EQ(VokStopLoopSound(VOK_LOOP_OFF), 0);
    VokPlaySound(set, 0);
    EXPECT_TRUE(plays().empty());

    vok::general().soundEffects = 3;
    struct Case {
        SoundSet *set;
        int index;
    } nothing[] = {{nullptr, 0}, {set, -1}, {set, 3}};
    for (const Case &c : nothing) {
        EXPECT_EQ(VokPlayLoopSound(c.set, c.index), 0) << c.index;
        VokPlaySound(c.set, c.index);
    }
    EXPECT_EQ(VokStopLoopSound(0), 0);
    EXPECT_EQ(VokStopLoopSound(VOK_LOOP_OFF), -1) << "with effects on the value itself comes back";
    EXPECT_TRUE(plays().empty());

    // Sound 2 is 300 ms long.
    VokLoopHandle loop = VokPlayLoopSound(set, 2);
    ASSERT_NE(loop, 0);
    ASSERT_NE(loop, VOK_LOOP_OFF);
    VokSoundAdvanceUs(700000);  // longer than the 300 ms sound
    // A loop stays a single record for as long as it repeats.
    ASSERT_EQ(plays().size(), 1u);
    EXPECT_TRUE(plays()[0].playing);
    EXPECT_TRUE(plays()[0].looping);
    EXPECT_EQ(VokStopLoopSound(loop), DS_OK);
    // The extra 10 ms gives the recorder a step in which to see the stop.
    VokSoundAdvanceUs(10000);
    EXPECT_FALSE(plays()[0].playing);

    // A handle whose set was killed stops nothing, whatever was made since.
    loop = VokPlayLoopSound(set, 2);
    // The old set is killed while its loop plays. The new set may reuse the same memory, and the
    // handle must still not reach it.
    set = VokKillSound(set);
    set = load(level_sounds(3));
    ASSERT_NE(set, nullptr);
    VokPlaySound(set, 2);
    const size_t before = plays().size();
    EXPECT_NE(VokStopLoopSound(loop), DS_OK);
    VokSoundAdvanceUs(10000);
    // The new set's sound 2 is 300 ms long, so it is still playing 10 ms in unless the stale
    // handle stopped it.
    EXPECT_TRUE(plays().back().playing);
    EXPECT_EQ(plays().size(), before);
}

// The effects level of the general settings is the loudness the sounds are heard at, in the music
// level's steps: the top level (5) plays a sound's own samples, each level below that share of them,
// and off plays nothing. Once-off sounds, loops and the menu set alike.
TEST_F(SoundFx, TheEffectsLevelIsHeardAsTheVolume)
{
    // The menu pack is loaded as well so that the third way can use IfPlaySound.
    set = load(level_sounds(5));  // sound 4 holds the level 5000 for 500 ms
    ASSERT_NE(set, nullptr);
    write_sound_pack("mnusound.pck", level_sounds(5));
    ASSERT_EQ(IfInitSound(), 1);
    VokLoopHandle loop = 0;
    const std::function<void()> ways[] = {
        [&] { VokPlaySound(set, 4); },
        [&] { loop = VokPlayLoopSound(set, 4); },
        [] { IfPlaySound(4); },
    };
    for (size_t way = 0; way < std::size(ways); way++) {
        for (int level : {5, 4, 3, 2, 1, 0}) {
            SCOPED_TRACE(testing::Message() << "way " << way << ", level " << level);
            vok::general().soundEffects = level;
            VokSoundRecorderReset();
            ways[way]();
            VokSoundAdvanceUs(200000);
            // The expected level is scaled by integer division, e.g. level 3 gives 5000 * 3 / 5 =
            // 3000, allowed to be 50 off.
            EXPECT_NEAR(fxtest::mix_at_us(100000), 5000 * level / vok::kTopSoundLevel, 5000 / 100);
            EXPECT_EQ(plays().size(), level > 0 ? 1u : 0u);
            // This ends the loop of the second way; for the other ways it is given an old or zero
            // handle.
            VokStopLoopSound(loop);
            // The clock then stands 800 ms after the start, past the 500 ms sound.
            VokSoundAdvanceUs(600000);  // the sound has ended before the next level
        }
    }
}

// Builds a WAVE image with the chunks given after "WAVE" and the RIFF size given (0: the true one).
std::vector<uint8_t> riff(const std::string &chunks, uint32_t riffSize = 0)
{
    std::string s = "RIFF";
    // The true RIFF size counts "WAVE" (4 bytes) plus all chunk bytes. The "RIFF size stops the
    // walk" case passes 4 + 24, which covers only "WAVE" and the 8-byte header plus 16-byte body
    // of fmt.
    const uint32_t size = riffSize != 0 ? riffSize : uint32_t(4 + chunks.size());
    // Sizes are written little-endian.
    for (int i = 0; i < 4; i++)
        s += char(size >> (8 * i));
    s += "WAVE" + chunks;
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::string chunk(const char *id, const std::string &body, uint32_t declared = 0xFFFFFFFFu)
{
    std::string s(id, 4);
    // 0xFFFFFFFF marks "use the body's own size", so that value itself can never be declared.
    const uint32_t size = declared != 0xFFFFFFFFu ? declared : uint32_t(body.size());
    for (int i = 0; i < 4; i++)
        s += char(size >> (8 * i));
    // An odd body gets one zero pad byte, while the declared size stays unpadded. This is what the
    // "odd chunk padded" case feeds the parser.
    return s + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

TEST_F(SoundFx, DamagedWavesLeaveTheirSlotEmptyAndLaterIndicesPlay)
{
    const std::vector<uint8_t> good = fxtest::level_wave(1000, 100);
    vokpack::WaveImage w;
    ASSERT_TRUE(vokpack::parse_wave(good.data(), good.size(), w));
    // This is the 16-byte fmt body of the generated image: 20 bytes in, after "RIFF", its size,
    // "WAVE", "fmt " and the chunk size, as make_wave lays it out. It gives 16-bit mono at 8000
    // Hz.
    const std::string fmt(reinterpret_cast<const char *>(good.data()) + 20, 16);
    // 1600 bytes of 0x10 make 800 samples at level 0x1010, which is 100 ms at 8000 Hz.
    const std::string samples(1600, '\x10');
    struct Case {
        const char *what;
        std::vector<uint8_t> image;
        bool parses;
        size_t dataSize;
    } cases[] = {
        {"not RIFF", {'R', 'I', 'F', 'X'}, false, 0},
        {"fmt of 12 bytes", riff(chunk("fmt ", fmt.substr(0, 12)) + chunk("data", samples)), false, 0},
        {"fmt longer than the image", riff(chunk("fmt ", fmt, 4000) + chunk("data", samples)), false, 0},
        {"no data chunk", riff(chunk("fmt ", fmt)), false, 0},
        {"data past the end is clamped", riff(chunk("fmt ", fmt) + chunk("data", samples, 90000)), true, 1600},
        {"odd chunk padded", riff(chunk("LIST", "abc") + chunk("fmt ", fmt) + chunk("data", samples)), true, 1600},
        {"RIFF size stops the walk", riff(chunk("fmt ", fmt) + chunk("data", samples), 4 + 24), false, 0},
        // A damaged image is looked for as a file of that name: a device there is not read.
        {"/dev/zero", {'x'}, false, 0},
    };
    fxtest::PackEntries entries;
    for (const Case &c : cases) {
        vokpack::WaveImage out;
        EXPECT_EQ(vokpack::parse_wave(c.image.data(), c.image.size(), out), c.parses) << c.what;
        if (c.parses) {
            EXPECT_EQ(out.dataSize, c.dataSize) << c.what;
        }
        entries.emplace_back(c.what, c.image);
    }
    // A sound placed after every damaged slot shows that the damage does not shift or stop the
    // later indices.
    entries.emplace_back("last", fxtest::level_wave(5000, 300));
    set = load(entries);
    ASSERT_NE(set, nullptr);
    const int last = int(entries.size()) - 1;
    for (int i = 0; i < last; i++)
        VokPlaySound(set, i);
    // Only the two images that parse were heard (at level 0x1010), both 100 ms at 8000 Hz.
    EXPECT_EQ(plays().size(), 2u);
    VokSoundAdvanceUs(200000);
    VokSoundRecorderReset();
    VokPlaySound(set, last);
    VokSoundAdvanceUs(400000);
    ASSERT_EQ(plays().size(), 1u);
    EXPECT_NEAR(length_us(plays()[0]), 300000, kTolUs);
    EXPECT_NEAR(fxtest::mix_at_us(100000), 5000, 2);
}

TEST_F(SoundFx, PackDirectoriesStopAtTheFirstEntryThatDoesNotFit)
{
    std::vector<uint8_t> two = vokpack::build_pack(level_sounds(2));
    // The offset of the second entry's header is 4 bytes of magic, an 8-byte header (name length,
    // then data length), the 2-byte name "s0" and sound 0's bytes.
    const size_t firstEnd = 4 + 8 + 2 + level_sounds(1)[0].second.size();
    auto put32 = [](std::vector<uint8_t> &b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            b[at + i] = uint8_t(v >> (8 * i));
    };
    std::vector<uint8_t> cut(two.begin(), two.end() - 1);
    std::vector<uint8_t> hugeName = two, hugeData = two, header = two;
    put32(hugeName, firstEnd, 0xFFFFFFFFu);
    put32(hugeData, firstEnd + 4, 0xFFFFFFF0u);
    // Cutting at firstEnd + 6 leaves the second header ending inside its data length.
    header.resize(firstEnd + 6);  // a second header cut in the middle
    std::vector<uint8_t> badMagic = two;
    badMagic[0] ^= 1;
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int entries;  // -1: no directory
    } cases[] = {
        {"whole", two, 2},   {"last entry cut short", cut, 1}, {"name length past the end", hugeName, 1},
        {"data length past the end", hugeData, 1}, {"header cut", header, 1}, {"bad magic", badMagic, -1},
        {"magic only", vokpack::build_pack({}), 0},
    };
    for (const Case &c : cases) {
        write("p.pck", std::string(c.bytes.begin(), c.bytes.end()));
        VokSoundPackDir *dir = VokReadSoundPackDir(sys("p.pck").c_str());
        if (c.entries < 0) {
            EXPECT_EQ(dir, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(dir, nullptr) << c.what;
        int n = 0;
        // A null prefix walks every entry of the directory.
        while (VokFindSoundPackEntry(dir, nullptr) != nullptr)
            n++;
        EXPECT_EQ(n, c.entries) << c.what;
        VokFreeSoundPackDir(dir);
        SoundSet *s = VokInitSound(sys("p.pck").c_str());
        // The set is loaded from the same bytes, and only a pack with at least one readable entry
        // makes a set.
        EXPECT_EQ(s != nullptr, c.entries > 0) << c.what << ": an empty pack gives no set";
        VokKillSound(s);
    }
    EXPECT_EQ(VokInitSound(nullptr), nullptr);
    EXPECT_EQ(VokInitSound(sys("missing.pck").c_str()), nullptr);
}

TEST_F(SoundFx, PackReaderLooksUpLoadsAndEnumerates)
{
    // The duplicate name and the empty "crash" entry test which duplicate a lookup takes and
    // whether an empty entry is listed.
    fxtest::PackEntries entries = {{"menu_move", {1, 2, 3}}, {"menu_open", {4, 5}}, {"crash", {}}, {"menu_move", {9}}};
    write_sound_pack("r.pck", entries);
    // After opening, calls with a null directory use this open pack until VokCloseSoundPack.
    ASSERT_EQ(VokOpenSoundPack(sys("r.pck").c_str()), 1);
    uint32_t size = 0;
    // The entry comes back as a heap copy that the caller releases with free.
    void *data = VokLoadSoundPackEntry(nullptr, "menu_open", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(memcmp(data, "\x04\x05", 2), 0);
    free(data);
    data = VokLoadSoundPackEntry(nullptr, "menu_move", &size);  // the first of two
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    free(data);
    EXPECT_EQ(VokLoadSoundPackEntry(nullptr, "Menu_move", &size), nullptr) << "names compare exactly";
    FILE *f = VokOpenSoundPackEntry(nullptr, "menu_open");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 4);
    fclose(f);

    std::vector<std::string> found;
    VokResetSoundPackFind();
    // The walk lists duplicates too, in pack order.
    for (const char *n; (n = VokFindSoundPackEntry(nullptr, "menu")) != nullptr;)
        found.emplace_back(n);
    EXPECT_EQ(found, (std::vector<std::string>{"menu_move", "menu_open", "menu_move"}));
    VokResetSoundPackFind();
    // "crash" has no data but is still found by its prefix.
    EXPECT_STREQ(VokFindSoundPackEntry(nullptr, "cra"), "crash");
    VokCloseSoundPack();
    EXPECT_EQ(VokFindSoundPackEntry(nullptr, nullptr), nullptr);
    EXPECT_EQ(VokOpenSoundPack(sys("none.pck").c_str()), 0);
}

TEST_F(SoundFx, ALostBufferIsRestoredAndRefilled)
{
    set = load(level_sounds(2));
    ASSERT_NE(set, nullptr);
    VokPlaySound(set, 1);
    VokSoundAdvanceUs(50000);
    // The buffers are lost 50 ms into the 200 ms sound.
    VokSoundLoseBuffers();
    VokSoundAdvanceUs(50000);
    VokSoundRecorderReset();
    VokPlaySound(set, 1);
    VokSoundAdvanceUs(250000);
    const std::vector<VokSoundPlay> p = plays();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(length_us(p[0]), 200000, kTolUs);
    // Sound 1 holds level 2000, so hearing 2000 at 100 ms shows the samples were written back.
    EXPECT_NEAR(fxtest::mix_at_us(100000), 2000, 2) << "the restored buffer holds the sound again";
}

TEST_F(SoundFx, WithoutSoundHardwareThereAreNoSets)
{
    write_sound_pack("mnusound.pck", level_sounds(2));
    setenv("VOK_AUDIO_DEVICE", "none", 1);
    // With the device set to "none", no DirectSound object is made and 0 is returned.
    EXPECT_EQ(VokCreateDirectSound(window), 0);
    EXPECT_FALSE(vok::sound_created());
    EXPECT_EQ(load(level_sounds(2)), nullptr);
    // The menu set is still use-counted, though it plays nothing.
    EXPECT_EQ(IfInitSound(), 1);
    IfPlaySound(0);
    EXPECT_EQ(VokPlayLoopSound(nullptr, 0), 0);
    EXPECT_TRUE(plays().empty());
    // This balances the IfInitSound above so that TearDown's count starts from zero.
    IfKillSound();

    // Made again, twice in a row: the second object replaces the first, and sets play.
    unsetenv("VOK_AUDIO_DEVICE");
    EXPECT_EQ(VokCreateDirectSound(window), 1);
    // A second call in a row also returns 1.
    EXPECT_EQ(VokCreateDirectSound(window), 1);
    set = load(level_sounds(2));
    ASSERT_NE(set, nullptr);
    VokPlaySound(set, 0);
    EXPECT_EQ(plays().size(), 1u);
}

}  // namespace
