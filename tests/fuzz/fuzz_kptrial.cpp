// libFuzzer target: Kelpa's recordings of a played level (the trial file of frames and the worm rows,
// both left on disk while a level runs, so any bytes may stand there) assembled into a replay. The
// first two bytes give the worm file's length, the rest is the trial file. A replay made holds the
// worm section and the trial in whole 5-byte pieces, and whatever of it reads as a replay is handed
// out without reading past it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kelpa/kprules.h"

namespace {

std::string folder()
{
    static const std::string dir = [] {
        struct stat st;
        std::string name = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        name += "/vok_fuzz_kptrial_XXXXXX";
        if (mkdtemp(name.data()) == nullptr)
            abort();
        static std::string made = name;
        atexit([] { std::filesystem::remove_all(made); });
        return name + "/";
    }();
    return dir;
}

void put(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);
}

std::vector<uint8_t> slurp(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    int c;
    while ((c = fgetc(f)) != EOF)
        out.push_back(uint8_t(c));
    fclose(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const std::string dir = folder();
    size_t worm = size_t(data[0] | data[1] << 8);
    if (worm > size - 2)
        worm = size - 2;
    const size_t trial = size - 2 - worm;
    put(dir + "worm_fz.re", data + 2, worm);
    put(dir + "proba_fz.re", data + 2 + worm, trial);
    static KpReplayFiles f;
    snprintf(f.folder, sizeof f.folder, "%s", dir.c_str());
    KpReplaySetPlayer(f, "fz");
    f.gameKind = 101;
    f.recordingOn = 1;
    f.writeFailed = f.wormTooLong = 0;
    const std::string out = dir + KpReplayName(f);
    remove(out.c_str());
    uint32_t sum = 0;
    const int made = KpReplayAssemble(f, false, &sum);
    const std::vector<uint8_t> rep = slurp(out);
    remove(out.c_str());
    if (made == 0) {
        // Only a worm section longer than a replay can carry makes none.
        if (worm + 1 <= size_t(kKpWormBytes) || !rep.empty())
            abort();
        return 0;
    }
    const size_t pieces = trial == 0 ? 0 : trial / 5 + 1;
    if (rep.size() != 4 + worm + 1 + 5 * pieces)
        abort();
    if (KpReplayParse(f, rep.data(), rep.size())) {
        size_t frames = 0;
        while (KpReplayNextFrame(f))
            frames++;
        uint8_t row[5];
        while (KpReplayNextWormRow(f, row)) {
        }
        if (frames * 5 != f.frames.size() || f.wormBytes != int32_t(worm + 1))
            abort();
    }
    return 0;
}
