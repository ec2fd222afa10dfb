/*
 * Checks the renderer's output against a stored list of picture hashes. frame_hash feeds every
 * colour value, then every depth value when the frame has depth, through PictureHash. golden()
 * compares the resulting "width height hash" entry with the one named in pictures.txt. With
 * VOK_GOLDEN_UPDATE=1 it instead rewrites that entry and the golden PNG. On a mismatch it writes
 * the picture as drawn now into the test binary directory so it can be compared. path_forced runs
 * during static initialisation, so a path chosen through SOFTREND_PATH holds for every test in the
 * program.
 */
#include "golden.h"
#include "sr_raster.h"

#include "vokplat/png.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace srtest {

// SOFTREND_PATH=scalar|sse2|avx2|avx512 forces one path of the one-pass writers for the whole test program,
// so the golden pictures are checked on each path (softrend.GoldenOnPath.*); a path the processor
// lacks falls back to the widest it has.
const bool path_forced = [] {
    // Without the variable the path is left as it was and path_forced is false.
    const char *p = std::getenv("SOFTREND_PATH");
    if (!p)
        return false;
    // Any value other than the first three names falls through to AVX512, which the next line then
    // clamps.
    sr::SimdPath want = std::strcmp(p, "scalar") == 0 ? sr::SimdPath::Scalar
                        : std::strcmp(p, "sse2") == 0 ? sr::SimdPath::SSE2
                        : std::strcmp(p, "avx2") == 0 ? sr::SimdPath::AVX2
                                                      : sr::SimdPath::AVX512;
    // The comparison relies on the enum's order: a wanted path wider than simd_best() is replaced
    // by simd_best().
    sr::simd_path = want < sr::simd_best() ? want : sr::simd_best();
    return true;
}();

void PictureHash::add(uint32_t v)
{
    // Each 32-bit value is fed as four bytes, lowest byte first; each byte is xored in and then
    // multiplied, so the result depends on byte order and on the order of the values.
    for (int i = 0; i < 4; ++i) {
        h ^= (v >> (8 * i)) & 0xff;
        h *= 0x100000001b3ull;
    }
}

uint64_t frame_hash(const Frame &f)
{
    PictureHash ph;
    // Colour values come first, row by row, then depth values. A frame without depth hashes its
    // colour alone, so the same colour with and without depth gives different hashes.
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            ph.add(f.pixel(x, y));
    if (f.target.dtype != sr::DepthType::None)
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x)
                ph.add(f.depth(x, y));
    return ph.h;
}

namespace {

const std::string golden_dir = VOK_GOLDEN_DIR;
const std::string golden_list = golden_dir + "/pictures.txt";

// name -> "width height hash"
std::map<std::string, std::string> golden_read()
{
    std::map<std::string, std::string> out;
    std::ifstream in(golden_list);
    std::string line;
    // A missing list leaves the stream failed, so the map comes back empty and every lookup
    // reports no golden picture. Empty lines and lines starting with '#' are skipped.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, rest;
        fields >> name;
        // The name is the first field; everything after the whitespace that follows it is kept as
        // one string, width, height and hash together.
        std::getline(fields >> std::ws, rest);
        out[name] = rest;
    }
    return out;
}

// The list is written beside itself and renamed over it, so a failed write leaves the old one.
bool golden_write(const std::map<std::string, std::string> &entries)
{
    std::string tmp = golden_list + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "# Golden pictures of the renderer tests: name, width, height, hash of the colour and\n"
               "# depth values. Rewritten by running the tests with VOK_GOLDEN_UPDATE=1.\n";
        for (const auto &e : entries)
            out << e.first << ' ' << e.second << '\n';
        // Flushing before the check means a failed write shows in the stream state; the temporary
        // file is then removed and the old list stays as it was.
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    return std::rename(tmp.c_str(), golden_list.c_str()) == 0;
}

std::string entry_of(int w, int h, uint64_t hash)
{
    char buf[64];
    // The hash is printed as 16 zero-padded hex digits, so entries compare exactly as strings.
    std::snprintf(buf, sizeof buf, "%d %d %016" PRIx64, w, h, hash);
    return buf;
}

} // namespace

::testing::AssertionResult golden(const std::string &name, uint64_t hash, int w, int h,
                                  const std::vector<uint8_t> &rgb)
{
    std::map<std::string, std::string> entries = golden_read();
    std::string entry = entry_of(w, h, hash);
    const char *update = std::getenv("VOK_GOLDEN_UPDATE");
    // Only the exact value "1" turns on rewriting; any other value checks as usual.
    if (update != nullptr && std::strcmp(update, "1") == 0) {
        entries[name] = entry;
        std::string png = golden_dir + "/" + name + ".png";
        // The list is rewritten before the PNG, and either failing reports a failure. A failed PNG
        // write can therefore leave a new list entry with the old picture.
        if (!golden_write(entries) || !PlatWritePngRgb(png.c_str(), w, h, rgb.data()))
            return ::testing::AssertionFailure() << "cannot rewrite the golden picture " << name;
        return ::testing::AssertionSuccess();
    }
    auto it = entries.find(name);
    if (it == entries.end())
        return ::testing::AssertionFailure() << "no golden picture " << name << " in " << golden_list;
    // The whole entry is compared, so a size change fails just like a hash change.
    if (it->second != entry) {
        // The picture as drawn now, for comparing with the golden PNG.
        std::string now = std::string(VOK_TEST_BIN_DIR) + "/golden_" + name + ".png";
        PlatWritePngRgb(now.c_str(), w, h, rgb.data());
        return ::testing::AssertionFailure() << name << " is " << entry << ", golden " << it->second
                                             << " (drawn now: " << now << ")";
    }
    return ::testing::AssertionSuccess();
}

} // namespace srtest
