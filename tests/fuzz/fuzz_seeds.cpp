// Writes the seed files of one fuzz target into a folder, each made by this system's own writers.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "kelpa/kprules.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "../brcore/pe_writer.h"
#include "../brcore/picture_writers.h"
#include "brondel/brpmfile.h"
#include "df_fuzz_common.h"
#include "memfs.h"
#include "mzi/mziwriter.h"
#include "vokscore/soundpack.h"
#include "vokscore/wave.h"
#include "terrow/phys/phparams.h"
#include "win32/windows.h"
#include "pannix_seeds.h"
#include "scene_seeds.h"
#include "terrow_seeds.h"

namespace {

// The stream is a temporary, so the file is flushed and closed before put returns; every byte of
// the string is written, embedded NUL bytes included, since the string's own length is used.
void put(const std::string &name, const std::string &bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

// Bytes i * 7 + 3 cut to a char, so every seed is the same on each run: n = 3 gives 3, 10, 17, and
// the values wrap at i = 37, where 262 becomes 6.
std::string pattern(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; i++)
        s += (char)(i * 7 + 3);
    return s;
}

// A picture with a colour map and a 16-bit one, in one file.
void write_pix_seed(const std::string &name)
{
    // Two maps saved into one file in whatever data-file mode main set just before, which is how
    // the binary and text seeds differ.
    br_pixelmap *pm[2] = {BrPixelmapAllocate(BR_PMT_INDEX_8, 5, 3, nullptr, 0),
                          BrPixelmapAllocate(BR_PMT_RGB_565, 3, 2, nullptr, 0)};
    // The 1 x 8 map gives the index-8 picture eight colours.
    pm[0]->map = BrPixelmapAllocate(BR_PMT_RGBX_888, 1, 8, nullptr, 0);
    pm[0]->identifier = BrResStrDup(pm[0], "picture");
    BrPixelmapFill(pm[0], 3);
    BrPixelmapFill(pm[0]->map, 0x102030);
    BrPixelmapFill(pm[1], 0x1234);
    BrPixelmapSaveMany(name.c_str(), pm, 2);
    // The colour map is freed on its own, before the picture that points at it.
    BrPixelmapFree(pm[0]->map);
    BrPixelmapFree(pm[0]);
    BrPixelmapFree(pm[1]);
}

void write_tga_seeds(const std::string &dir)
{
    // One Tga is reused: each variant changes only some fields and inherits the rest, so the order
    // of the assignments matters.
    pictures::Tga t;
    t.width = 4;
    t.height = 3;
    // 4 x 3 pixels of three bytes each is 36 bytes.
    t.pixels = pattern(4 * 3 * 3);
    put(dir + "/true24.tga", t.bytes());
    t.image_type = 10;
    t.depth = 16;
    t.descriptor = 0x30;
    t.pixels = std::string("\x83\x12\x34\x03\x01\x02\x03\x04\x05\x06\x07\x08\x85\x00\x80", 15);
    put(dir + "/rle16.tga", t.bytes());
    t.image_type = 1;
    t.depth = 8;
    t.map_type = 1;
    t.map_first = 2;
    t.map_length = 4;
    t.map_entry_size = 24;
    // Four map entries of 24 bits each is 12 bytes, starting at entry 2; the pixels are one byte
    // for each of the 4 x 3 pixels.
    t.map = pattern(12);
    t.id = "id";
    t.pixels = pattern(12);
    put(dir + "/mapped8.tga", t.bytes());
    t.image_type = 9;
    t.depth = 8;
    // Keeps map_first, map_length and the id from the mapped seed; 16-bit entries make the
    // four-entry map 8 bytes.
    t.map_entry_size = 16;
    t.map = pattern(8);
    t.pixels = std::string("\x81\x02\x01\x03\x04\x8b\x05", 7);
    put(dir + "/rle8.tga", t.bytes());
}

void write_bmp_seeds(const std::string &dir)
{
    // One Bmp is reused like the Tga above, so each later file keeps the fields earlier ones set.
    pictures::Bmp b;
    b.width = 5;
    b.height = 3;
    // Rows of five 24-bit pixels are 15 bytes, padded to 16, and three rows make 48.
    b.pixels = pattern(16 * 3);
    put(dir + "/true24.bmp", b.bytes());
    b.bit_count = 4;
    b.palette = pattern(16 * 4);
    // Five 4-bit pixels fill 20 bits, padded to a 4-byte row, so 4 * 3 = 12.
    b.pixels = pattern(4 * 3);
    put(dir + "/four.bmp", b.bytes());
    b.bit_count = 8;
    // A negative height stores the rows top-down; five 8-bit pixels pad to 8-byte rows.
    b.height = -3;
    b.colours_used = 20;
    b.palette = pattern(20 * 4);
    b.pixels = pattern(8 * 3);
    put(dir + "/eight_top_down.bmp", b.bytes());
    // Height goes back to 3 and the 20-entry palette is kept, so the run-length seed has a short
    // palette.
    b.height = 3;
    b.compression = 1;
    b.pixels = std::string("\x02\x05\x00\x03\x01\x02\x03\x00\x00\x00\x00\x02\x01\x01\x04\x09\x00\x00\x00\x01", 20);
    put(dir + "/rle8.bmp", b.bytes());
    b.bit_count = 4;
    b.compression = 2;
    // colours_used of 0 with a full 16-entry palette.
    b.colours_used = 0;
    b.palette = pattern(16 * 4);
    b.pixels = std::string("\x03\x12\x00\x05\x12\x34\x50\x00\x00\x00\x00\x02\x01\x01\x00\x01", 16);
    put(dir + "/rle4.bmp", b.bytes());
    // A fresh Bmp, so none of the run-length settings reach it; its palette has three-byte
    // entries, 256 of them.
    pictures::Bmp os2;
    os2.os2 = true;
    os2.bit_count = 8;
    os2.width = 2;
    os2.palette = pattern(256 * 3);
    os2.pixels = pattern(4);
    put(dir + "/os2.bmp", os2.bytes());
}

// Driver images as the loader's tests make them: imports by name and ordinal from the core's tables,
// one importing a further image by name, relocations, and sections out of file order.
void write_image_seeds(const std::string &dir)
{
    // pe_write's result is copied into a string only so put can write it.
    auto put_image = [&](const std::string &name, const PeSpec &spec) {
        std::vector<uint8_t> b = pe_write(spec, nullptr);
        put(dir + "/" + name, std::string(b.begin(), b.end()));
    };
    PeSpec s;
    put_image("plain.bdd", s);
    // The two core imports are named by name and by ordinals 1 and 2.
    s.imports = {{"BRCORE1", {"BrMemAllocate", "_BrResFree"}, {1, 2}}};
    put_image("core_imports.bdd", s);
    // The core's table stays, so this image imports from two sources.
    s.imports.push_back({"other", {"_DrvAlpha"}, {1}});
    put_image("image_imports.bdd", s);
    // Imports are dropped and a fixed base is given for the image without relocations.
    s.imports.clear();
    s.relocations = false;
    s.image_base = 0x400000;
    put_image("no_relocations.bdd", s);
    // A fresh spec, so the out-of-order seed differs from the plain one only in section order.
    s = PeSpec();
    s.data_before_code_in_file = true;
    put_image("out_of_order.bdd", s);
}

// Movies of each pixel format, one with a sound track and one with a header per frame.
void write_mzi_seeds(const std::string &dir)
{
    // One movie per format; formats 4 and 10 also get a header for each frame.
    const uint32_t formats[] = {3, 4, 5, 8, 10};
    for (uint32_t format : formats) {
        mziw::Options o;
        o.fps = 5;
        o.per_frame_flag = format == 10 || format == 4;
        mziw::Writer w(o);
        const int bytes = mziw::pixel_bytes(format);
        for (int n = 0; n < 3; n++) {
            // With the per-frame header the width alternates 3, 4, 3, so frames in one movie
            // differ in size.
            const int width = o.per_frame_flag ? 3 + n % 2 : 3;
            // Each frame is width x 2 rows x the format's bytes per pixel.
            std::string px = pattern(size_t(width) * 2 * bytes);
            w.add_frame(format, uint16_t(width), 2, std::vector<uint8_t>(px.begin(), px.end()), n, 2 * n);
        }
        // Only format 5 carries a sound track, starting at frame 1.
        if (format == 5) {
            mziw::Track t;
            t.data = mziw::tone(440, 10, 8000, 1);
            t.start_frame = 1;
            w.add_track(t);
        }
        std::vector<uint8_t> b = w.bytes();
        put(dir + "/format" + std::to_string(format) + ".mzi", std::string(b.begin(), b.end()));
    }
}

void write_sound_seeds(const std::string &dir, bool pack)
{
    // Three waves: 8-bit at 8000, a 16-bit tone at 11025, and 33 bytes of 8-bit data, an odd
    // length.
    vokpack::SoundEntries entries;
    entries.emplace_back("tone8", vokpack::make_wave(std::vector<uint8_t>(400, 0x90), 1, 8000, 8));
    entries.emplace_back("tone16", vokpack::make_wave(vokpack::tone_samples(440, 20, 11025), 1, 11025, 16));
    entries.emplace_back("odd", vokpack::make_wave(std::vector<uint8_t>(33, 0x70), 1, 8000, 8));
    // When a pack is wanted the loop writes nothing, and the entries go into one sounds.pck below.
    for (const auto &e : entries)
        if (!pack)
            put(dir + "/" + e.first + ".wav", std::string(e.second.begin(), e.second.end()));
    if (pack) {
        std::vector<uint8_t> b = vokpack::build_pack(entries);
        put(dir + "/sounds.pck", std::string(b.begin(), b.end()));
    }
}

// The tuning file as the game writes its values, and one cut short.
void write_phy_seeds(const std::string &dir)
{
    unsigned char bytes[PHY_FILE_SIZE];
    // Phy_Encode fills exactly PHY_FILE_SIZE bytes from the defaults; short.phy keeps only the
    // first 37.
    Phy_Encode(Phy_Defaults(), bytes);
    put(dir + "/Final.phy", std::string(reinterpret_cast<char *>(bytes), sizeof bytes));
    put(dir + "/short.phy", std::string(reinterpret_cast<char *>(bytes), 37));
}

// The tuning file followed by the bytes that choose the field.
void write_phyrun_seeds(const std::string &dir)
{
    unsigned char bytes[PHY_FILE_SIZE];
    Phy_Encode(Phy_Defaults(), bytes);
    const std::string phy(reinterpret_cast<char *>(bytes), sizeof bytes);
    put(dir + "/Final.phy", phy);
    // The phyrun target hashes the bytes after PHY_FILE_SIZE into its field seed, 0 to start, each
    // step seed * 31 + byte: these four give 1, 38, 1197, then 37149; Final.phy and short.phy have
    // nothing past that size, so their seed stays 0.
    put(dir + "/busy.phy", phy + "\x01\x07\x13\x2a");
    put(dir + "/short.phy", phy.substr(0, 37));
}

std::string slurp(const std::string &path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The platform's own files, each written by the platform in a scratch folder and led by the byte
// that picks its reader.
void write_platfile_seeds(const std::string &dir)
{
    // A failed scratch folder leaves this kind with no seeds and no message.
    char name[] = "/tmp/vok_fuzz_seeds_XXXXXX";
    if (mkdtemp(name) == nullptr)
        return;
    const std::string scratch = name;
    // Both variables point the platform's registry and atom stores into the scratch folder, which
    // is where user.hive and atoms.d/atoms are read from below.
    setenv("VOK_REGISTRY_DIR", scratch.c_str(), 1);
    setenv("VOK_ATOM_DIR", (scratch + "/atoms.d").c_str(), 1);
    const std::string ini = scratch + "/game.ini";
    WritePrivateProfileStringA("General", "Name", "Ann", ini.c_str());
    WritePrivateProfileStringA("General", "Level", "7", ini.c_str());
    WritePrivateProfileStringA("Other", "Key", "a=b;c", ini.c_str());
    // Each seed starts with its reader's byte: 0 profile, 1 hive, 2 atoms, 3 script.
    put(dir + "/profile", std::string(1, '\0') + slurp(ini));
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Vok\\Sub", &key) == ERROR_SUCCESS) {
        // The length 4 takes the three characters of the path and its terminating NUL.
        RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE *>("C:\\"), 4);
        DWORD n = 12;
        RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&n), 4);
        RegCloseKey(key);
    }
    put(dir + "/hive", std::string(1, '\1') + slurp(scratch + "/user.hive"));
    GlobalAddAtomA("Vok");
    // An atom name with a line break inside.
    GlobalAddAtomA("Name with\nbreak");
    put(dir + "/atoms", std::string(1, '\2') + slurp(scratch + "/atoms.d/atoms"));
    put(dir + "/script", std::string(1, '\3') + "0 answer no\n100 capture /dev/null\n1000 click 100 100 left\n"
                                                 "1100 key SPACE\n1200 move 30 20\n0 answer yes\n");
    std::filesystem::remove_all(scratch);
}

// Cursors of one, four, eight and 32 bits, as resources carry them: the hot spot, then the DIB.
void write_cursor_seeds(const std::string &dir)
{
    for (int bits : {1, 4, 8, 32}) {
        // Colour counts are 2, 16 and 256 for the indexed depths and none for 32 bits.
        const int w = 16, h = 16, colours = bits <= 8 ? 1 << bits : 0;
        // Rows round up to 32-bit words: 16 pixels at 4 bits give an 8-byte colour row; the
        // one-bit mask row is 4 bytes.
        const int xor_stride = (w * bits + 31) / 32 * 4, and_stride = (w + 31) / 32 * 4;
        std::string b;
        auto u16 = [&](unsigned v) { b += char(v), b += char(v >> 8); };
        auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
        // The hot spot, 3 and 5, comes before the 40-byte header.
        u16(3), u16(5);
        // The height is doubled because the colour rows and the mask rows are stacked.
        u32(40), u32(w), u32(2 * h), u16(1), u16(bits), u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
        // For 4 bits this is 16 * 4 + (8 + 4) * 16 = 256 bytes after the header.
        b += pattern(size_t(colours) * 4 + size_t(xor_stride + and_stride) * h);
        put(dir + "/cursor" + std::to_string(bits) + ".cur", b);
    }
}

// The framework's own files as the games leave them: a player list, best-times files (56-byte
// entries: name, two results, title) and a player's solved fields.
void write_vokfile_seeds(const std::string &dir)
{
    // Leading byte 0 picks the player-list reader; the last name runs past thirty-one characters.
    put(dir + "/players", std::string(1, '\0') + "2<Ann             >\r\nAnn\r\nBob\nA name of well over thirty-one characters\n");
    auto entry = [](const char *name, int a, int b, const char *title) {
        // Name at 0, the two results as little-endian 32-bit values at 32 and 36, the title at 40;
        // the rest stays zero.
        std::string e(56, '\0');
        memcpy(&e[0], name, strlen(name));
        for (int i = 0; i < 4; i++)
            e[size_t(32 + i)] = char(a >> (8 * i)), e[size_t(36 + i)] = char(b >> (8 * i));
        memcpy(&e[40], title, strlen(title));
        return e;
    };
    for (int pick = 1; pick <= 3; pick++) {
        std::string table;
        // 24 entries in groups of six: three of Ann with results 100, 200, 300, then three empty
        // ones with -1.
        for (int i = 0; i < 24; i++)
            table += i % 6 < 3 ? entry("Ann", 100 * (i % 6 + 1), i, "level") : entry("", -1, -1, "");
        // Leading bytes 1 to 3 pick the table reader.
        put(dir + "/table" + std::to_string(pick), std::string(1, char(pick)) + table);
    }
    std::string solved(120, '\0');
    // Solved marks at 3 and 26 in a 120-byte field list, behind leading byte 4.
    solved[3] = solved[26] = 1;
    put(dir + "/solved", std::string(1, '\4') + solved);
}

// A language pack's texts as the fuzz target takes them: its files in a fixed order, cut by "\0\1"
// (the line table, key names, field names, a help text, rules, a tip, two demonstration scripts).
void write_text_seeds(const std::string &dir)
{
    // The length is given because a literal would stop at its NUL.
    const std::string cut("\0\1", 2);
    std::string lines;
    for (int i = 0; i < 80; i++)
        lines += "~Line " + std::to_string(i) + (i % 7 == 0 ? " of %s's %d%% \r\n" : "\n");
    std::string keys;
    for (int i = 0; i < 160; i++)
        keys += "Key" + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    const std::string fields = "#C\nFirst field\nSecond field  \r\n#e\nDemo one\n#S\nx\n#H\nA field name longer than "
                               "thirty-one characters\n#X\nLast\n";
    std::string demo;
    for (int i = 1; i <= 50; i++)
        demo += "~" + std::to_string(i * 100) + ", " + std::to_string(i * 100 + 90) + "\nStep " + std::to_string(i) + "\n";
    // The last script ends in a negative number and a coordinate that is not a number.
    put(dir + "/pack", lines + cut + keys + cut + fields + cut + "Help\n\nMore help" + cut + "Rules" + cut + "Tip" +
                           cut + demo + cut + "~5,9\r\nlast\r\n~-1,x\n");
    // Only the line table, with no cut, for a pack that stops after its first file.
    put(dir + "/lines_only", lines);
}

// The screen files the framework carries, and one that uses every kind of field.
void write_screen_seeds(const std::string &dir)
{
    // Each .scr file of the framework's screen folder is copied, replacing a copy an earlier run
    // left.
    for (const auto &f : std::filesystem::directory_iterator(VOK_SCREENS_DIR))
        if (f.path().extension() == ".scr")
            std::filesystem::copy_file(f.path(), dir + "/" + f.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
    put(dir + "/every.scr", "game 2\nscreenId 17\nflags copy|0x40\nfocusSessionId 2\ndataPack \"d\"\n"
                            "keyHandler r\nsession 1\n  background \"bg\"\n  focusBackground \"fb\"\n"
                            "session 2\n  flags hcentre|plain\n  rect 1 2 30 40\n  background \"*\"\n"
                            "  initRoutine r\n  content 0 90\n  ikon list\n    id 4\n    control list 8 3 2\n"
                            "    text \"a\\\"b\"\n  ikon 3\n    flags act|afterprev\n    text 12\n"
                            "    picture \"m.tmz\"\n    movie flags range fps 9 loop 1 5\n    focusPicture \"?\"\n"
                            "    key UP\n    linkId 4\n");
}

// Kelpa level files: a built-in board without a pattern, a pattern of two rows, a half-made work file.
void write_kplevel_seeds(const std::string &dir)
{
    // Boards 3, 4 and 5; k = 0 keeps the default header with no pattern.
    for (int k = 0; k < 3; k++) {
        KpLevelFile l;
        KpDefaultHeader(l.header);
        KpBuiltinBoard(k + 3, l.board);
        if (k >= 1) {
            // k = 1 gets two streaks and ten pattern entries, k = 2 no streaks and three, all
            // valued 4 to 9.
            l.header[KP_H_STREAKS] = k == 1 ? 2 : 0;
            for (int i = 0; i < (k == 1 ? 10 : 3); i++)
                l.header[KP_H_PATTERN + i] = 4 + i % 6;
        }
        uint8_t bytes[kKpLevelBytes];
        KpEncodeLevel(l, bytes);
        FILE *f = fopen((dir + "/level" + std::to_string(k) + ".KPP").c_str(), "wb");
        if (f != nullptr) {
            fwrite(bytes, 1, sizeof bytes, f);
            fclose(f);
        }
    }
}

// Frames of a recording: turns and steps changing each frame, at one speed and time step.
void write_frames(KpReplayFiles &f, int frames, int speed, int timeStep)
{
    // Turns alternate, steps cycle 0 to 15, and time grows by timeStep each frame; each frame is
    // five bytes.
    for (int i = 0; i < frames; i++) {
        KpFrameInput in;
        in.left = i & 1;
        in.steps = i % 16;
        in.speed = speed;
        in.time = uint32_t(i * timeStep);
        uint8_t frame[5];
        KpEncodeFrame(in, frame);
        KpReplayFrameWrite(f, frame, false);
    }
}

// Replays as the game writes them: worm rows, the trial header and a few frames, assembled.
void write_kpreplay_seeds(const std::string &dir)
{
    // Frames 0, 3 and 40; the frame count is also the level number.
    for (int frames : {0, 3, 40}) {
        KpReplayFiles f;
        snprintf(f.folder, sizeof f.folder, "%s/", dir.c_str());
        f.gameKind = 101;
        f.levelNumber = frames;
        KpReplaySetPlayer(f, "seed");
        KpLevelFile l;
        KpDefaultHeader(l.header);
        KpBuiltinBoard(1, l.board);
        f.recordingOn = 1;
        const uint8_t row[5] = {0, 1, 2, 3, 4};
        // One row written with true, then a second with false.
        KpReplayWormWrite(f, row, true);
        KpReplayWormWrite(f, row, false);
        // A recording that cannot begin leaves no seed for that pass.
        if (!KpReplayBegin(f, l.header, l.board))
            continue;
        write_frames(f, frames, 7, 3);
        KpReplayAssemble(f, false, nullptr);
        // Assembling leaves the trial and worm files in the seed folder; they are removed so only
        // replays stay.
        remove((dir + "/proba_seed.re").c_str());
        remove((dir + "/worm_seed.re").c_str());
    }
}

// Window-registry entries: a file name's length, the name, then the entry's text.
void write_xreg_seeds(const std::string &dir)
{
    const struct {
        const char *name, *text;
    } entries[] = {{"4242-55d0c0ffee10", "BRMini\nKelpa\n123456789\n"},
                   {"17-a", "vokclass\nPeer\n"},
                   {"99999-0", "\n\n0\n"}};
    int n = 0;
    // The leading byte is the name's length, for "17-a" a 4.
    for (const auto &e : entries)
        put(dir + "/entry" + std::to_string(n++), std::string(1, char(strlen(e.name))) + e.name + e.text);
}

// Pixel-map entries as packs carry them: width, height, a word, the type, then the rows.
void write_ffpix_seeds(const std::string &dir)
{
    const struct {
        uint32_t w, h, type, row;
    } maps[] = {{4, 3, BR_PMT_INDEX_8, 4}, {5, 2, BR_PMT_RGB_565, 12}, {3, 3, BR_PMT_RGB_888, 12},
                {2, 2, BR_PMT_RGBA_8888, 8}};
    int n = 0;
    for (const auto &m : maps) {
        std::string b;
        // Four little-endian 32-bit words, then h rows of m.row bytes.
        for (uint32_t v : {m.w, m.h, 0u, m.type})
            for (int i = 0; i < 4; i++)
                b += char(v >> (8 * i));
        // A row is padded past the pixels it holds: five 565 pixels fill 10 bytes in a 12-byte
        // row, three 24-bit ones 9.
        b += pattern(size_t(m.row) * m.h);
        put(dir + "/map" + std::to_string(n++), b);
    }
    // A header claiming a map of hundreds of megabytes over one byte of rows.
    std::string huge;
    for (uint32_t v : {9749u, 65280u, 0u, 10u})
        for (int i = 0; i < 4; i++)
            huge += char(v >> (8 * i));
    // One byte of rows after the header.
    put(dir + "/huge", huge + pattern(1));
}

// Recordings as a level leaves them: the worm file's length, worm rows, the trial header and frames.
void write_kptrial_seeds(const std::string &dir)
{
    char name[] = "/tmp/vok_fuzz_seeds_XXXXXX";
    if (mkdtemp(name) == nullptr)
        return;
    const std::string scratch = name;
    for (int frames : {0, 2, 30}) {
        KpReplayFiles f;
        snprintf(f.folder, sizeof f.folder, "%s/", scratch.c_str());
        KpReplaySetPlayer(f, "seed");
        KpLevelFile l;
        KpDefaultHeader(l.header);
        KpBuiltinBoard(2, l.board);
        const uint8_t row[5] = {4, 3, 2, 1, 0};
        // Worm rows number 1 + frames % 7: 1, 3 and 3 for the three passes.
        KpReplayWormWrite(f, row, true);
        for (int i = 0; i < frames % 7; i++)
            KpReplayWormWrite(f, row, false);
        if (!KpReplayBegin(f, l.header, l.board))
            continue;
        write_frames(f, frames, 5, 4);
        // Closed rather than assembled, so the worm and trial files stay as a level leaves them.
        KpReplayClose(f);
        const std::string worm = slurp(scratch + "/worm_seed.re"), trial = slurp(scratch + "/proba_seed.re");
        // A little-endian two-byte worm length, the worm file, then the trial, the layout the
        // kptrial target splits its input by.
        put(dir + "/trial" + std::to_string(frames),
            std::string{char(worm.size() & 0xFF), char(worm.size() >> 8)} + worm + trial);
    }
    std::filesystem::remove_all(scratch);
}

} // namespace

int main(int argc, char **argv)
{
    // Wrong arguments print the kinds and exit with 2.
    if (argc != 3) {
        fprintf(stderr, "usage: fuzz_seeds datafile|pix|tga|bmp|pack|settings|movie|image|scenefile|trfield|trdict|mzi|font|soundpack|wave|screen|cellfile|wavfile|phy|trrun|phyrun|platfiles|cursor|vokfiles|texts|kplevel|uvd|mtlist|kpreplay|xreg|ffpix|kptrial folder\n");
        return 2;
    }
    std::string kind = argv[1], dir = argv[2];
    // Diagnostics are quieted and the core begun before any writer runs.
    BrDiagHandlerSet(&fuzz::quiet_handler);
    BrCoreBegin();
    if (kind == "datafile") {
        DfWriteModeSet(DF_MODE_BINARY);
        fuzz::write_datafile_seed((dir + "/binary.dat").c_str());
        DfWriteModeSet(DF_MODE_TEXT);
        fuzz::write_datafile_seed((dir + "/text.dat").c_str());
    } else if (kind == "pix") {
        DfWriteModeSet(DF_MODE_BINARY);
        write_pix_seed(dir + "/binary.pix");
        DfWriteModeSet(DF_MODE_TEXT);
        write_pix_seed(dir + "/text.pix");
    } else if (kind == "tga") {
        write_tga_seeds(dir);
    } else if (kind == "bmp") {
        write_bmp_seeds(dir);
    } else if (kind == "pack") {
        fuzz::write_pack_seeds(dir);
    } else if (kind == "image") {
        write_image_seeds(dir);
    } else if (kind == "settings") {
        fuzz::write_settings_seeds(dir);
    } else if (kind == "movie") {
        fuzz::write_movie_seeds(dir);
    } else if (kind == "scenefile") {
        // Scene writers run inside BrV1dbBegin and BrV1dbEnd.
        BrV1dbBegin();
        DfWriteModeSet(DF_MODE_BINARY);
        fuzz::write_scene_seeds(dir, ".bin");
        DfWriteModeSet(DF_MODE_TEXT);
        fuzz::write_scene_seeds(dir, ".txt");
        BrV1dbEnd();
    } else if (kind == "trfield") {
        fuzz::write_trfield_seeds(dir);
    } else if (kind == "uvd") {
        fuzz::write_uvd_seeds(dir);
    } else if (kind == "mtlist") {
        fuzz::write_mtlist_seeds(dir);
    } else if (kind == "trdict") {
        fuzz::write_trdict_seeds(dir);
    } else if (kind == "mzi") {
        write_mzi_seeds(dir);
    } else if (kind == "soundpack" || kind == "wave" || kind == "wavfile") {
        write_sound_seeds(dir, kind == "soundpack");
        if (kind == "wavfile") {
            // An odd-sized data chunk that ends the file, without its pad byte.
            std::vector<uint8_t> w = vokpack::make_wave(std::vector<uint8_t>(33, 0x70), 1, 8000, 8);
            // With the pad the file's size is even, so the last byte is dropped, leaving the data
            // chunk odd and ending the file.
            put(dir + "/unpadded.wav", std::string(w.begin(), w.end() - (w.size() % 2 == 0 ? 1 : 0)));
        }
    } else if (kind == "phy") {
        write_phy_seeds(dir);
    } else if (kind == "trrun") {
        fuzz::write_trrun_seeds(dir);
    } else if (kind == "phyrun") {
        write_phyrun_seeds(dir);
    } else if (kind == "platfiles") {
        write_platfile_seeds(dir);
    } else if (kind == "vokfiles") {
        write_vokfile_seeds(dir);
    } else if (kind == "texts") {
        write_text_seeds(dir);
    } else if (kind == "cursor") {
        write_cursor_seeds(dir);
    } else if (kind == "font") {
        fuzz::write_font_seeds(dir);
    } else if (kind == "screen") {
        write_screen_seeds(dir);
    } else if (kind == "cellfile") {
        fuzz::write_cellfile_seeds(dir);
    } else if (kind == "kplevel") {
        write_kplevel_seeds(dir);
    } else if (kind == "kpreplay") {
        write_kpreplay_seeds(dir);
    } else if (kind == "xreg") {
        write_xreg_seeds(dir);
    } else if (kind == "ffpix") {
        write_ffpix_seeds(dir);
    } else if (kind == "kptrial") {
        write_kptrial_seeds(dir);
    } else {
        // An unknown kind returns 2 before BrCoreEnd.
        fprintf(stderr, "fuzz_seeds: no seeds for %s\n", kind.c_str());
        return 2;
    }
    BrCoreEnd();
    return 0;
}
