// libFuzzer target: a pixel-map entry of a pack (flagged as one), read by FFLoadPix both as a copy and
// over the entry's own bytes. The entry is an exactly sized copy of the input, so a row read past its
// end is caught; every map given back is whole (each row the map claims can be read) and is freed.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sanitizer/lsan_interface.h>

#include "brondel/brcore.h"
#include "pack.h"
#include "pannix/pannix.h"
#include "pxstate.h"

namespace px {

// No data folder: a name the pack does not hold is looked for nowhere useful.
const char *data_folder()
{
    return "/nonexistent-fuzz-data/";
}

}  // namespace px

namespace {

void quiet(const char *) {}
br_diaghandler quiet_handler = {"quiet", quiet, quiet};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    BrDiagHandlerSet(&quiet_handler);
    __lsan_disable();
    BrCoreBegin();
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto *bytes = static_cast<uint8_t *>(malloc(size ? size : 1));
    memcpy(bytes, data, size);
    FFPACKENTRY entry{"picture.pix", bytes, FF_ENTRY_PIXELMAP, uint32_t(size)};
    FFPACKHANDLE pack{};
    pack.base = bytes;
    pack.directory = &entry;
    pack.count = 1;
    pack.size = size;
    FFSetCurrentPack(&pack);
    for (int copy = 0; copy < 2; copy++) {
        br_pixelmap *pm = FFLoadPix("picture.pix", copy);
        if (pm == nullptr)
            continue;
        if (pm->width < 1 || pm->height < 1 || pm->pixels == nullptr)
            abort();
        // Every byte of every row the map claims can be read: its first and its last.
        const intptr_t stride = pm->row_bytes < 0 ? -intptr_t(pm->row_bytes) : intptr_t(pm->row_bytes);
        if (stride == 0)
            abort();
        volatile uint8_t sink = 0;
        const uint8_t *pixels = static_cast<const uint8_t *>(pm->pixels);
        for (int y = 0; y < pm->height; y++) {
            const uint8_t *row = pixels + intptr_t(y) * pm->row_bytes;
            sink = sink + row[0] + row[stride - 1];
        }
        if (!copy)
            pm->pixels = nullptr;  // the entry's bytes are the pack's
        PxFreePix(pm);
    }
    FFSetCurrentPack(nullptr);
    free(bytes);
    return 0;
}
