// Kelpa's part of the tree: under "kp/" the shade tables, textures, pictures, the four button packs,
// the two cube models and the sound pack; "Data/kp.fnp" (the game's three fonts); the "Kelpa" folder
// the module works in.
#include <math.h>
#include <string.h>

#include <filesystem>

#include "art/kelpa.h"
#include "brondel/brcore.h"
#include "brondel/brdbfile.h"
#include "brondel/brmodel.h"
#include "brondel/brpixmap.h"
#include "brondel/brv1db.h"
#include "fontmaker/fontmaker.h"
#include "gen.h"
#include "kelpa.h"
#include "kelpa_levels.h"
#include "modtool/shapes.h"
#include "vokscore/soundpack.h"
#include "vokscore/wave.h"

namespace datagen {
namespace {

// The stored rows of a keyed picture: 0 where it is transparent, never 0 where it is not.
std::vector<uint8_t> keyed_rows(const Image &im, bool mask, uint32_t &row_bytes)
{
    // The 565 rows are rewritten in place, two little-endian bytes a pixel. Each row starts at y *
    // row_bytes, which may be longer than width * 2.
    std::vector<uint8_t> rows = stored_rows(im, kRgb565, row_bytes);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            uint8_t *p = rows.data() + size_t(y) * row_bytes + size_t(x) * 2;
            // Any nonzero alpha counts as visible, so half-transparent pixels become opaque.
            const bool on = (im.argb[size_t(y) * size_t(im.width) + size_t(x)] >> 24) != 0;
            uint16_t v = uint16_t(p[0] | p[1] << 8);
            // A transparent pixel becomes 0, and a visible pixel becomes 0xFFFF in a mask.
            // Otherwise the colour is kept, except that pure black 0 becomes 1 so it is not read
            // as transparent.
            v = !on ? 0 : mask ? 0xFFFF : v == 0 ? 1 : v;
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
        }
    return rows;
}

// Shade tables: 256 colour indices across, 64 light levels down, each a ramp to the family's tint.
std::vector<uint8_t> shade_table(int family)
{
    std::vector<uint8_t> rows(256 * 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 256; x++) {
            // Families 0..9 give lifts 0, 3, 6, 9, 12, 15, 2, 5, 8, 11.
            const int lift = (family * 3) % 16;
            // Both terms are divided separately. In row 63 with lift 15, index x maps to x + 14,
            // capped at 255. Row 0 maps 0..255 to 0..3.
            rows[size_t(y) * 256 + size_t(x)] = uint8_t(std::min(255, x * (y + 1) / 64 + lift * y / 64));
        }
    return rows;
}

// Sounds: 16-bit mono at 22,050 Hz.
struct Synth {
    std::vector<double> s;
    // The sample count is truncated; for example, 0.08 s gives 1764 samples.
    explicit Synth(double seconds) : s(size_t(seconds * 22050)) {}
    void bell(double at, double length, double hz, double level)
    {
        // Samples that would fall past the buffer's end are dropped. The tone is added into the
        // buffer, so several calls mix together.
        const size_t a = size_t(at * 22050), n = size_t(length * 22050);
        for (size_t i = 0; i < n && a + i < s.size(); i++) {
            // The attack rises linearly over 4 ms, then decays to e^-4 by the end of `length`. An
            // octave partial decays twice as fast.
            const double t = double(i) / 22050, env = std::min(1.0, t / 0.004) * exp(-t * 4.0 / length);
            s[a + i] += level * env * (sin(2 * M_PI * hz * t) + 0.3 * sin(4 * M_PI * hz * t) * exp(-t * 8 / length));
        }
    }
    void thud(double at, double length, double hz, double level)
    {
        const size_t a = size_t(at * 22050), n = size_t(length * 22050);
        for (size_t i = 0; i < n && a + i < s.size(); i++) {
            // The frequency factor falls linearly from hz to hz/2 over the length; for example,
            // 420 Hz falls to 210 Hz.
            const double t = double(i) / 22050, f = hz * (1 - 0.5 * t / length);
            s[a + i] += level * exp(-t * 6 / length) * sin(2 * M_PI * f * t);
        }
    }
    std::vector<uint8_t> wave() const
    {
        std::vector<uint8_t> bytes;
        for (double v : s) {
            // Sums beyond ±1 are clipped. The peak of 30000 stays inside 16-bit range, and the two
            // bytes are stored low byte first.
            const int x = int(std::max(-1.0, std::min(1.0, v)) * 30000);
            bytes.push_back(uint8_t(x & 255));
            bytes.push_back(uint8_t((x >> 8) & 255));
        }
        // The samples are wrapped as one channel at 22,050 Hz and 16 bits.
        return vokpack::make_wave(bytes, 1, 22050, 16);
    }
};

std::vector<uint8_t> kelpa_sound(int i)
{
    // Indices 0..9 each have their own sound. Every other index, including the 10 the pack asks
    // for, gives the fanfare.
    switch (i) {
    case 0: {  // the path's glow: a rising arpeggio that loops
        // The sixth note starts at 1.0 s and lasts 0.35 s, so it is cut off at the buffer's 1.2 s
        // end.
        Synth s(1.2);
        const double notes[] = {523.25, 659.25, 783.99, 1046.5, 783.99, 659.25};
        for (int k = 0; k < 6; k++)
            s.bell(k * 0.2, 0.35, notes[k], 0.22);
        return s.wave();
    }
    case 1: { Synth s(0.08); s.thud(0, 0.06, 1400, 0.35); return s.wave(); }    // click
    case 2: { Synth s(0.12); s.thud(0, 0.1, 420, 0.45); return s.wave(); }      // step
    case 3: { Synth s(0.35); s.thud(0, 0.3, 110, 0.7); return s.wave(); }       // blocked
    case 4: { Synth s(0.4); s.bell(0, 0.35, 880, 0.4); s.bell(0.06, 0.3, 1320, 0.25); return s.wave(); }
    case 5: { Synth s(0.5); s.bell(0, 0.45, 1046.5, 0.4); s.bell(0.08, 0.4, 1568, 0.3); return s.wave(); }
    case 6: { Synth s(0.4); s.bell(0, 0.2, 660, 0.35); s.bell(0.15, 0.25, 440, 0.35); return s.wave(); }
    case 7: { Synth s(0.1); s.bell(0, 0.08, 990, 0.2); return s.wave(); }
    case 8: {  // reset: a falling sweep
        Synth s(0.5);
        for (int k = 0; k < 5; k++)
            s.bell(k * 0.07, 0.2, 1200.0 - 160 * k, 0.25);
        return s.wave();
    }
    case 9: { Synth s(0.45); s.bell(0, 0.25, 523.25, 0.35); s.bell(0.14, 0.3, 784, 0.4); return s.wave(); }
    default: {  // every exit reached: a short fanfare
        Synth s(1.4);
        const double notes[] = {523.25, 659.25, 783.99, 1046.5};
        for (int k = 0; k < 4; k++)
            s.bell(k * 0.14, 0.5, notes[k], 0.3);
        s.bell(0.6, 0.8, 1046.5, 0.3);
        s.bell(0.6, 0.8, 1318.5, 0.2);
        return s.wave();
    }
    }
}

// Several boxes of the shape library joined into one model (the frame of the outer cube).
br_model *joined(const char *name, const std::vector<std::pair<br_vector3, br_vector3>> &boxes)
{
    // Each box is a cube of `size`, with its vertices moved by `at`. If any shape cannot be made,
    // the loop stops and the result is null.
    std::vector<br_model *> parts;
    int nv = 0, nf = 0;
    for (const auto &[size, at] : boxes) {
        modtool::ShapeOptions o;
        o.size = size;
        br_model *m = modtool::ShapeMake("cube", o);
        if (m == nullptr)
            break;
        for (int i = 0; i < m->nvertices; i++)
            for (int k = 0; k < 3; k++)
                m->vertices[i].p.v[k] += at.v[k];
        nv += m->nvertices;
        nf += m->nfaces;
        parts.push_back(m);
    }
    // The joined model is allocated only when every box was made. The caller owns it and must free
    // it.
    br_model *out = parts.size() == boxes.size() ? BrModelAllocate(name, nv, nf) : nullptr;
    int v = 0, f = 0;
    for (br_model *m : parts) {
        if (out != nullptr) {
            for (int i = 0; i < m->nfaces; i++) {
                out->faces[f + i] = m->faces[i];
                for (int k = 0; k < 3; k++)
                    out->faces[f + i].vertices[k] = br_uint_16(m->faces[i].vertices[k] + v);
            }
            for (int i = 0; i < m->nvertices; i++)
                out->vertices[v + i] = m->vertices[i];
        }
        v += m->nvertices;
        f += m->nfaces;
        // Every part is freed, whether or not the joined model was made.
        BrModelFree(m);
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, br_model *>> kelpa_models()
{
    // Shell: twelve bevel bars along the edges of a 0.1 cube; core: a 0.066 cube inside it.
    const float e = 0.1f, t = 0.018f, h = (e - t) / 2;
    std::vector<std::pair<br_vector3, br_vector3>> bars;
    // Each axis gets four bars at (±h, ±h) on the other two axes, each running the full edge
    // length along that axis: 3 × 4 = 12 bars.
    for (int axis = 0; axis < 3; axis++)
        for (float a : {-h, h})
            for (float b : {-h, h}) {
                br_vector3 size = {{t, t, t}}, at = {{0, 0, 0}};
                size.v[axis] = e;
                at.v[(axis + 1) % 3] = a;
                at.v[(axis + 2) % 3] = b;
                bars.push_back({size, at});
            }
    std::vector<std::pair<std::string, br_model *>> out;
    // Either model may be null; Generator::kelpa treats a null model as a failed save and frees
    // the others.
    out.push_back({"Kockaa.mod", joined("Kocka", bars)});
    modtool::ShapeOptions core;
    core.name = "Kockab";
    core.size = {{0.066f, 0.066f, 0.066f}};
    out.push_back({"Kockab.mod", modtool::ShapeMake("cube", core)});
    return out;
}

std::vector<uint8_t> kelpa_sound_pack()
{
    vokpack::SoundEntries entries;
    // Eleven sounds, kp00 to kp10; kp10 comes from the default case, the fanfare.
    for (int i = 0; i <= 10; i++) {
        char name[16];
        snprintf(name, sizeof name, "kp%02d", i);
        entries.emplace_back(name, kelpa_sound(i));
    }
    return vokpack::build_pack(entries);
}

std::vector<fontmaker::Style> kelpa_font_styles()
{
    fontmaker::Style clock;
    clock.ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
    clock.size = 20;
    clock.colour = 0xBFF4FF;
    clock.gradient = true;
    clock.colour2 = 0x3FA8E0;
    clock.shadow = true;
    clock.shadow_colour = 0x05070C;
    clock.picture = "kp_0";
    // Each copy keeps what it does not change. Title keeps the clock's gradient and shadow. Plain
    // keeps title's face, colour2 and shadow but turns the gradient off.
    fontmaker::Style title = clock;
    title.ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    title.size = 24;
    title.colour = 0xFFF1B8;
    title.colour2 = 0xD99A1E;
    title.picture = "kp_1";
    fontmaker::Style plain = title;
    plain.size = 16;
    plain.gradient = false;
    plain.colour = 0xF4F0E6;
    plain.picture = "kp_2";
    // Returned in the order of their picture names, kp_0 to kp_2.
    return {clock, title, plain};
}

bool Generator::kelpa(std::string &error)
{
    // Textures and pictures.
    std::vector<fpk::Entry> textures, pictures, shades;
    for (const std::string &name : art::kelpa_texture_names()) {
        Image im;
        // A failed or empty drawing stops the whole generator with an error naming the pack entry.
        if (!draw("kp/kpbmpek.fpk:" + name, [&] { return art::kelpa_texture(name); }, im, error))
            return false;
        textures.push_back(picture("kp/kpbmpek.fpk", name, std::move(im)));
    }
    for (const char *name : {"hatter.pix", "hatterb.pix", "hatters.pix", "hattern.pix", "nyil1.pix", "nyil2.pix",
                             "kpfej1.pix", "kpfej2.pix"}) {
        Image im;
        if (!draw(std::string("kp/kppixek.fpk:") + name, [&] { return art::kelpa_picture(name); }, im, error))
            return false;
        pictures.push_back(picture("kp/kppixek.fpk", name, std::move(im)));
    }
    for (int i = 0; i < 10; i++) {
        static const char *const kNames[10] = {"Black.shd", "Blue.shd",   "Green.shd", "Orange.shd", "Red.shd",
                                               "White.shd", "Yellow.shd", "Mix.shd",   "Tabla0.shd", "slcute.shd"};
        // Each table is a 256x64 8-bit map, with table i built from family i.
        shades.push_back({kNames[i], fpk::stored_pixmap(256, 64, kIndex8, shade_table(i)), fpk::kPixmapFlag});
    }
    // The || chain stops at the first failed write, so later packs are not written.
    if (!write_pack("kp/kpbmpek.fpk", std::move(textures), error) ||
        !write_pack("kp/kppixek.fpk", std::move(pictures), error) || !write_pack("kp/kpshdek.fpk", std::move(shades), error))
        return false;

    // The button packs, one a language.
    static const char *const kPacks[4][2] = {{"kpbuus", "US"}, {"kpbuuk", "UK"}, {"kpbude", "GE"}, {"kpbufr", "FR"}};
    // pack[0] is the file name and pack[1] is the language given to the drawing calls.
    for (const auto &pack : kPacks) {
        std::vector<fpk::Entry> entries;
        const std::string where = std::string("kp/") + pack[0] + ".fpk";
        for (const art::KelpaButton &b : art::kelpa_buttons())
            for (int f = 0; f < b.frames; f++) {
                Image im;
                char frame[64], mask[64];
                // Entry names use a backslash between folder and file, for example
                // "help\co0003.pix" with the mask "help\A_co0003.bmp".
                snprintf(frame, sizeof frame, "%s\\co%04d.pix", b.folder, f);
                snprintf(mask, sizeof mask, "%s\\A_co%04d.bmp", b.folder, f);
                if (!draw(where + ":" + frame, [&] { return art::kelpa_button_frame(b.folder, f, pack[1]); }, im, error))
                    return false;
                // Every frame must have the button's declared size; a drawing of any other size is
                // an error.
                if (im.width != b.width || im.height != b.height) {
                    error = where + ":" + frame + ": not " + std::to_string(b.width) + "x" + std::to_string(b.height);
                    return false;
                }
                uint32_t rb = 0;
                // Each frame is stored twice as 565: once as colour, with 0 where transparent, and
                // once as a mask, with 0xFFFF where visible.
                entries.push_back({frame, fpk::stored_pixmap(uint32_t(im.width), uint32_t(im.height), kRgb565,
                                                             keyed_rows(im, false, rb)), fpk::kPixmapFlag});
                entries.push_back({mask, fpk::stored_pixmap(uint32_t(im.width), uint32_t(im.height), kRgb565,
                                                            keyed_rows(im, true, rb)), fpk::kPixmapFlag});
                // The contact sheet keeps the first frame of every button in every pack. It also
                // keeps the last frame of eight-frame buttons in the US pack. im is moved only
                // after both entries are built.
                if (f == 0 || (f == b.frames - 1 && b.frames == 8 && std::string(pack[1]) == "US"))
                    pictures_.push_back({where + ":" + frame, std::move(im)});
            }
        for (const art::KelpaButton &b : art::kelpa_buttons()) {
            // Beside the frames, the look of the button while it takes no click.
            Image im;
            char name[64];
            snprintf(name, sizeof name, "%s\\cooff.pix", b.folder);
            // The disabled look is drawn once a button per language, and its size is not checked
            // against the button's. Only the US "help" one goes onto the contact sheet.
            if (!draw(where + ":" + name, [&] { return art::kelpa_button_disabled(b.folder, pack[1]); }, im, error))
                return false;
            uint32_t rb = 0;
            entries.push_back({name, fpk::stored_pixmap(uint32_t(im.width), uint32_t(im.height), kRgb565,
                                                        keyed_rows(im, false, rb)), fpk::kPixmapFlag});
            if (std::string(pack[1]) == "US" && std::string(b.folder) == "help")
                pictures_.push_back({where + ":" + name, std::move(im)});
        }
        if (!write_pack(where, std::move(entries), error))
            return false;
    }

    // Each cube look, rendered as the game shows it, for the contact sheet.
    static const char *const kLooks[8] = {"red", "blue", "yellow", "green", "white", "orange", "fixed", "Mix"};
    for (int i = 0; i < 8; i++) {
        Image im;
        // The eight looks are rendered at 96 pixels for the contact sheet only; none is written to
        // the tree.
        if (!draw(std::string("kp/look:") + kLooks[i], [&] { return art::kelpa_cube_icon(i, 96); }, im, error))
            return false;
        pictures_.push_back({std::string("kp/look:") + kLooks[i], std::move(im)});
    }

    // Models, sounds, fonts and the module's working folder.
    {
        // kelpa_models is called after BrBegin, so the shapes are made while the library runs.
        // BrEnd follows the loop on both success and failure.
        if (BrBegin() != BRE_OK) {
            error = "kp models: the 3D library did not begin";
            return false;
        }
        bool ok = true;
        for (auto &[name, model] : kelpa_models()) {
            const std::filesystem::path path = std::filesystem::path(root_) / "kp" / name;
            std::error_code ec;
            std::filesystem::create_directories(path.parent_path(), ec);
            // Saving to a ".new" name and then renaming keeps a failed save from leaving a partial
            // file at the final path. The temporary file is removed on failure.
            const std::string temporary = path.string() + ".new";
            // After the first failure, later models are skipped but still freed, so error keeps
            // the first failing path.
            if (ok && (model == nullptr || BrModelSave(temporary.c_str(), model) == 0 ||
                       rename(temporary.c_str(), path.c_str()) != 0)) {
                error = "cannot write " + path.string();
                remove(temporary.c_str());
                ok = false;
            }
            if (model != nullptr)
                BrModelFree(model);
            // Only models that were saved are listed in files_.
            if (ok)
                files_.push_back("kp/" + name);
        }
        BrEnd();
        if (!ok)
            return false;
    }
    if (!write("kp/kpsounds.pck", kelpa_sound_pack(), error))
        return false;
    for (const KelpaLevelRecipe &recipe : kelpa_levels()) {
        KpLevelFile level;
        std::vector<uint8_t> bytes(kKpLevelBytes);
        // The level must convert into a KpLevelFile before it is encoded into the fixed
        // kKpLevelBytes buffer and written under its level name.
        if (!kelpa_level_file(recipe, level)) {
            error = kelpa_level_name(recipe) + ": the board text is not 11 lines of 11 cells";
            return false;
        }
        KpEncodeLevel(level, bytes.data());
        if (!write(kelpa_level_name(recipe), bytes, error))
            return false;
    }
    const std::filesystem::path fonts = std::filesystem::path(root_) / "Data" / "kp.fnp";
    std::error_code ec;
    // The folder is made first because make_font_pack writes to the final path itself. Its error
    // is prefixed with the pack's name, and the file is added to files_ by hand.
    std::filesystem::create_directories(fonts.parent_path(), ec);
    if (!fontmaker::make_font_pack(fonts.string(), kelpa_font_styles(), error)) {
        error = "Data/kp.fnp: " + error;
        return false;
    }
    files_.push_back("Data/kp.fnp");
    std::filesystem::create_directories(std::filesystem::path(root_) / "Kelpa", ec);
    // ec is shared with the font folder call. create_directories clears it on success, so this
    // check sees only the Kelpa folder.
    if (ec) {
        error = "cannot make the folder " + (std::filesystem::path(root_) / "Kelpa").string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace datagen
