// The view DIB, its presents and the picture loaders. The full present runs on the main thread and
// the toolbar's partial presents on the worker: one mutex keeps them apart, and a waiting side gives
// up after a bounded time instead of hanging on a peer that died.
#include "terrow/trdib.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <brondel/brcore.h>
#include <brondel/brpixmap.h>
#include <brondel/brpmfile.h>
#include <brondel/brmaterial.h>

#include "pannix/pxbase.h"
#include "pannix/pxpix.h"
#include "terrow/trmsg.h"
#include "win32/winmem.h"

namespace {

// The one view DIB: its header, colour table, pixel memory and size, filled by TrDibCreate and
// cleared by TrDibFree.
TrDib g_dib;
// Held by every present and by TrDibFree, so the pixels are not freed while a present is copying
// them to a device.
std::mutex g_present;
// Paint state: at 0 no present draws, a full present stores 1, and partial presents draw only
// while it is 1, so after a reset they wait for the next full present.
std::atomic<int32_t> g_paint{0};
// Called with the present held just before each full present; TrDibResetPresents clears it.
void (*g_present_hook)(void) = nullptr;
// Whether TrLoadPicture rewrites zero pixels; only TrLoadPictureRaw turns it off, for one load.
bool g_black_rule = true;

// A full present waits this long for a partial one; the worker never holds the present longer.
constexpr int kPresentWaitMs = 250;

// The present, taken within the bounded wait (1 ms steps): false when a holder keeps it longer.
bool take_present(std::unique_lock<std::mutex> &hold)
{
    // A free lock is taken at once; otherwise each failed try sleeps 1 ms, so the wait gives up
    // after about 250 tries and at least 250 ms.
    for (int waited = 0; !hold.try_lock(); waited++) {
        if (waited >= kPresentWaitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Bits per pixel for the pixel types the DIB supports; 0 makes TrDibCreate reject the type.
int bits_of(int32_t type)
{
    switch (type) {
    case BR_PMT_INDEX_8: return 8;
    case BR_PMT_RGB_555: case BR_PMT_RGB_565: return 16;
    case BR_PMT_RGB_888: return 24;
    default: return 0;
    }
}

void black_rule(br_pixelmap *pm)
{
    if (pm == nullptr || pm->pixels == nullptr)
        return;
    // Walks only the map's width by height window from base_x and base_y, so row padding past the
    // width is left alone.
    for (int y = 0; y < pm->height; y++) {
        char *row = (char *)pm->pixels + (ptrdiff_t)(pm->base_y + y) * pm->row_bytes;
        // Every zero pixel becomes non-zero, 203 in indexed maps and 1 in 16-bit ones; other types
        // stay as loaded.
        if (pm->type == BR_PMT_INDEX_8) {
            uint8_t *p = (uint8_t *)row + pm->base_x;
            for (int x = 0; x < pm->width; x++)
                if (p[x] == 0)
                    p[x] = 203;
        } else if (pm->type == BR_PMT_RGB_555 || pm->type == BR_PMT_RGB_565) {
            uint16_t *p = (uint16_t *)row + pm->base_x;
            for (int x = 0; x < pm->width; x++)
                if (p[x] == 0)
                    p[x] = 1;
        }
    }
}

br_pixelmap *load_px(const char *name, int32_t copy, bool keep)
{
    if (name == nullptr)
        return nullptr;
    // A name BrMapFind already knows comes back without loading, even when keep is false.
    if (br_pixelmap *known = BrMapFind(name))
        return known;
    br_pixelmap *pm = PxLoadPixP(name, copy);
    if (pm == nullptr) {
        ShowLastMsgError();
        return nullptr;
    }
    // With keep the new map is registered through BrMapAdd; otherwise it is returned unregistered.
    return keep ? BrMapAdd(pm) : pm;
}

}  // namespace

extern "C" {

TrDib *TrGetDib(void)
{
    return &g_dib;
}

int32_t TrDibRowBytes(int32_t width, int32_t bits)
{
    // Rounds each row up to whole 4-byte units, as DIB rows need: 641 pixels at 16 bits are 1282
    // bytes, and (10256 + 31) / 8 = 1285, masked to 1284.
    return ((width * bits + 31) / 8) & ~3;
}

void *TrDibCreate(int32_t width, int32_t height, int32_t pixelType)
{
    // The old DIB goes first, so a failed create leaves none, with width and height at 0.
    TrDibFree();
    int bits = bits_of(pixelType);
    // The 16384 cap also keeps width * bits and the image size within 32 bits.
    if (bits == 0 || width < 1 || height < 1 || width > 16384 || height > 16384)
        return nullptr;
    g_dib.pixelType = pixelType;
    BITMAPINFOHEADER &h = g_dib.header;
    h = BITMAPINFOHEADER{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // A positive height makes the DIB bottom-up: its first row in memory is the picture's last.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = (WORD)bits;
    // RGB 565 needs explicit bit masks, written into the colour table below; 555 is the default
    // 16-bit layout of BI_RGB.
    h.biCompression = pixelType == BR_PMT_RGB_565 ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = (DWORD)TrDibRowBytes(width, bits) * (DWORD)height;
    h.biClrUsed = bits == 8 ? 256 : 0;
    h.biClrImportant = h.biClrUsed;
    std::memset(g_dib.colours, 0, sizeof g_dib.colours);
    // The 8-bit table holds the indices 0 to 255, read as palette indices because presents pass
    // DIB_PAL_COLORS for indexed pixels.
    if (bits == 8) {
        uint16_t *index = (uint16_t *)g_dib.colours;
        for (int i = 0; i < 256; i++)
            index[i] = (uint16_t)i;
    } else if (pixelType == BR_PMT_RGB_565) {
        g_dib.colours[0] = 0xF800;
        g_dib.colours[1] = 0x07E0;
        g_dib.colours[2] = 0x001F;
    }
    // Zero-filled moveable memory, locked here and kept locked until TrDibFree unlocks it.
    g_dib.memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, h.biSizeImage);
    g_dib.pixels = g_dib.memory != nullptr ? GlobalLock(g_dib.memory) : nullptr;
    if (g_dib.pixels == nullptr) {
        if (g_dib.memory != nullptr)
            GlobalFree(g_dib.memory);
        g_dib.memory = nullptr;
        return nullptr;
    }
    // Width and height are set only once the pixels exist.
    g_dib.width = width;
    g_dib.height = height;
    return g_dib.pixels;
}

void TrDibFree(void)
{
    // Nobody presents from pixels that are going away.
    std::unique_lock<std::mutex> hold(g_present, std::defer_lock);
    // Waits at most the bounded time; when the lock is taken, hold releases it on return.
    take_present(hold);
    if (g_dib.memory != nullptr) {
        GlobalUnlock(g_dib.memory);
        GlobalFree(g_dib.memory);
    }
    g_dib.memory = nullptr;
    g_dib.pixels = nullptr;
    g_dib.width = g_dib.height = 0;
}

int32_t TrPaintState(void)
{
    return g_paint.load();
}

void TrSetPaintState(int32_t state)
{
    g_paint.store(state);
}

void TrDibResetPresents(void)
{
    // With both cleared, nothing draws until the paint state is set again, and no earlier hook
    // runs.
    g_paint.store(0);
    g_present_hook = nullptr;
}

void TrDibSetPresentHook(void (*hook)(void))
{
    g_present_hook = hook;
}

int32_t TrDibPresent(HDC dc)
{
    std::unique_lock<std::mutex> hold(g_present, std::defer_lock);
    // A pending partial present is waited for; a missing DIB or device context returns 0.
    if (!take_present(hold) || g_dib.pixels == nullptr || dc == nullptr)
        return 0;
    // The hook runs with the present held and before the paint state is read, so a hook that
    // changes the state decides this present.
    if (g_present_hook != nullptr)
        g_present_hook();
    if (g_paint.load() == 0)
        return 0;
    SetDIBitsToDevice(dc, 0, 0, (DWORD)g_dib.width, (DWORD)g_dib.height, 0, 0, 0, (UINT)g_dib.height,
                      g_dib.pixels, (const BITMAPINFO *)&g_dib.header,
                      g_dib.pixelType == BR_PMT_INDEX_8 ? DIB_PAL_COLORS : DIB_RGB_COLORS);
    // Any non-zero state becomes 1 after a full present, which opens the partial presents.
    g_paint.store(1);
    return 1;
}

static int32_t present_part(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, const BITMAPINFO *info,
                            const void *pixels, int32_t height, UINT use)
{
    // Partial presents never wait: while a full present or TrDibFree holds the lock, they return 0
    // at once.
    std::unique_lock<std::mutex> hold(g_present, std::try_to_lock);
    if (!hold.owns_lock() || g_paint.load() != 1 || pixels == nullptr || dc == nullptr)
        return 0;
    // StretchDIBits counts a bottom-up source from its bottom row, so the top-down y is flipped:
    // height 480, y 10 and h 20 give source row 450; equal sizes copy 1:1.
    StretchDIBits(dc, x, y, w, h, x, height - y - h, w, h, pixels, info, use, SRCCOPY);
    return 1;
}

int32_t TrDibPresentRect(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h)
{
    return present_part(dc, x, y, w, h, (const BITMAPINFO *)&g_dib.header, g_dib.pixels, g_dib.height,
                        g_dib.pixelType == BR_PMT_INDEX_8 ? DIB_PAL_COLORS : DIB_RGB_COLORS);
}

int32_t TrDibPresentOther(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, DIBUFFER *dib)
{
    if (dib == nullptr)
        return 0;
    // The buffer's height goes in as a positive row count, whichever way the buffer runs.
    return present_part(dc, x, y, w, h, (const BITMAPINFO *)&dib->bmiHeader, dib->pBits,
                        dib->bmiHeader.biHeight < 0 ? -dib->bmiHeader.biHeight : dib->bmiHeader.biHeight,
                        DIB_RGB_COLORS);
}

int32_t TrDibPresentBuffer(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, DIBUFFER *dib)
{
    if (dib == nullptr || w <= 0 || h <= 0)
        return 0;
    const LONG height = dib->bmiHeader.biHeight;
    const int32_t rows = height < 0 ? -height : height;
    // The size must fit within the buffer, since it is copied from the buffer's corner.
    if (w > dib->bmiHeader.biWidth || h > rows)
        return 0;
    std::unique_lock<std::mutex> hold(g_present, std::try_to_lock);
    if (!hold.owns_lock() || g_paint.load() != 1 || dib->pBits == nullptr || dc == nullptr)
        return 0;
    // The buffer's top-left corner; a bottom-up buffer counts its source rows from the bottom.
    StretchDIBits(dc, x, y, w, h, 0, height < 0 ? 0 : rows - h, w, h, dib->pBits, (const BITMAPINFO *)&dib->bmiHeader,
                  DIB_RGB_COLORS, SRCCOPY);
    return 1;
}

void TrPictureFileName(const char *name, char *out, int32_t size)
{
    if (size <= 0)
        return;
    if (name == nullptr)
        name = "";
    // .bmp or .pix may appear anywhere in the name: wall becomes wall.pix, while a.bmp and x.pixel
    // stay as they are; a null name gives .pix, and snprintf cuts off anything past size - 1
    // characters.
    if (std::strstr(name, ".bmp") != nullptr || std::strstr(name, ".pix") != nullptr)
        snprintf(out, (size_t)size, "%s", name);
    else
        snprintf(out, (size_t)size, "%s.pix", name);
}

br_pixelmap *TrLoadPicture(const char *name)
{
    if (name == nullptr)
        return nullptr;
    // A name BrMapFind knows is returned as first loaded, with no reload and no black rule.
    if (br_pixelmap *known = BrMapFind(name))
        return known;
    char file[300];
    TrPictureFileName(name, file, sizeof file);
    // The loader is chosen from the name as given: names containing .bmp go through the BMP
    // loader, all others through the pixelmap loader.
    br_pixelmap *pm = std::strstr(name, ".bmp") != nullptr ? BrFmtBMPLoad(file, 0) : BrPixelmapLoad(file);
    if (pm == nullptr) {
        TrWarning("pixelmap load failed: %s", name);
        return nullptr;
    }
    if (g_black_rule)
        black_rule(pm);
    return BrMapAdd(pm);
}

br_pixelmap *TrLoadPictureRaw(const char *name)
{
    // Only a fresh load sees the flag off; a name already known comes back as first loaded, with
    // the rule applied if it was on then.
    g_black_rule = false;
    br_pixelmap *pm = TrLoadPicture(name);
    g_black_rule = true;
    return pm;
}

br_pixelmap *TrLoadPx(const char *name)
{
    return load_px(name, 0, true);
}

br_pixelmap *TrLoadPxKeyed(const char *name)
{
    // Differs from TrLoadPx only in passing 1 as PxLoadPixP's second argument.
    return load_px(name, 1, true);
}

br_pixelmap *TrLoadPxUncached(const char *name)
{
    // A map BrMapFind knows is still returned, but a newly loaded one is not registered.
    return load_px(name, 0, false);
}

DIBUFFER *TrDibBufferCreate(int32_t width, int32_t height)
{
    return CreateDIBufferHic(width, height, 16);
}

void TrDibBufferKill(DIBUFFER *buffer)
{
    if (buffer != nullptr)
        KillDIBuffer(buffer);
}

}  // extern "C"
