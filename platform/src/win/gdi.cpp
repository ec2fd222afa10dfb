// Device contexts and the GDI subset: window and memory DCs, brushes, bitmaps, palettes, DIB transfers
// in every format the programs hand over, BitBlt/GetDIBits capture, FillRect and DrawEdge.
// Window surfaces hold 0x00RRGGBB pixels; a window DC draws into its own window's surface only.
#include <algorithm>
#include <cstring>

#include "win/pixels.h"
#include "win/wnd.h"

namespace plat {
namespace {

// One record serves every kind of GDI object, and kind decides which fields count: colour and
// hollow for brushes and pens, w, h and px (w*h pixels as 0x00RRGGBB, row by row) for bitmaps,
// entries for palettes. stock marks the shared objects that DeleteObject leaves in place.
struct GdiObj {
    enum Kind { Brush, Pen, Bitmap, Palette, Font } kind;
    COLORREF colour = 0;
    bool hollow = false;
    bool stock = false;
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    std::vector<PALETTEENTRY> entries;
};

// Where a DC draws: a window DC on its window's surface (found by hwnd), a memory DC on whatever
// bitmap is in its bitmap slot. A screen DC has neither, so target_of gives it no pixels and
// drawing on it changes nothing. The slots hold the handles SelectObject swaps.
struct DC {
    enum Kind { WindowDC, MemoryDC, ScreenDC } kind;
    HWND hwnd = nullptr;
    bool own = false;  // a class or window DC that ReleaseDC keeps
    HGDIOBJ bitmap = nullptr, brush = nullptr, pen = nullptr, palette = nullptr, font = nullptr;
};

// Handle value to object. obj_get and dc_get hand out raw pointers into these maps, which stay
// valid only until the entry is erased. The public calls below reach the maps under wlock().
std::map<uintptr_t, std::shared_ptr<GdiObj>> g_objs;
std::map<uintptr_t, std::shared_ptr<DC>> g_dcs;
// Objects and DCs draw handles from this one counter, starting at 0x50000 and stepping by 4. So no
// handle names both an object and a DC, and no handle falls in the 1..32 range that brush_colour
// reads as a system colour. Values are not reused after deletion.
uintptr_t g_next = 0x50000;
HGDIOBJ g_stock[16];

void* new_handle()
{
    void* h = reinterpret_cast<void*>(g_next);
    g_next += 4;
    return h;
}

GdiObj* obj_get(HGDIOBJ h)
{
    auto it = g_objs.find(reinterpret_cast<uintptr_t>(h));
    return it == g_objs.end() ? nullptr : it->second.get();
}

DC* dc_get(HDC h)
{
    auto it = g_dcs.find(reinterpret_cast<uintptr_t>(h));
    return it == g_dcs.end() ? nullptr : it->second.get();
}

HGDIOBJ add_obj(std::shared_ptr<GdiObj> o)
{
    void* h = new_handle();
    g_objs[reinterpret_cast<uintptr_t>(h)] = std::move(o);
    return h;
}

// Stock objects are made on first request and kept in g_stock, so each index always yields the
// same handle; an index outside 0..15 gives null. Index 14 is a 1x1 black bitmap that new_dc puts
// into every memory DC, and GetStockObject hides it. Any other index not listed becomes a Font
// object.
HGDIOBJ stock(int i)
{
    if (i < 0 || i >= 16) return nullptr;
    if (!g_stock[i]) {
        auto o = std::make_shared<GdiObj>();
        o->stock = true;
        switch (i) {
        case WHITE_BRUSH: o->kind = GdiObj::Brush; o->colour = RGB(255, 255, 255); break;
        case LTGRAY_BRUSH: o->kind = GdiObj::Brush; o->colour = RGB(192, 192, 192); break;
        case GRAY_BRUSH: o->kind = GdiObj::Brush; o->colour = RGB(128, 128, 128); break;
        case DKGRAY_BRUSH: o->kind = GdiObj::Brush; o->colour = RGB(64, 64, 64); break;
        case BLACK_BRUSH: o->kind = GdiObj::Brush; o->colour = RGB(0, 0, 0); break;
        case NULL_BRUSH: o->kind = GdiObj::Brush; o->hollow = true; break;
        case WHITE_PEN: o->kind = GdiObj::Pen; o->colour = RGB(255, 255, 255); break;
        case BLACK_PEN: o->kind = GdiObj::Pen; break;
        case NULL_PEN: o->kind = GdiObj::Pen; o->hollow = true; break;
        case DEFAULT_PALETTE: o->kind = GdiObj::Palette; break;
        case 14: o->kind = GdiObj::Bitmap; o->w = o->h = 1; o->px.assign(1, 0); break;  // a memory DC's first bitmap
        default: o->kind = GdiObj::Font; break;
        }
        g_stock[i] = add_obj(o);
    }
    return g_stock[i];
}

// COLORREF keeps red in its low byte, while surfaces keep red in bits 16..23: RGB(0x12,0x34,0x56)
// is 0x563412 and comes out as 0x123456.
uint32_t to_px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Colour of a brush, false for a hollow or unknown one; system-colour brushes are COLOR_x + 1.
bool brush_colour(HBRUSH b, uint32_t& out)
{
    // Handles 1..32 come from GetSysColorBrush, which returns index + 1, so handle 6 paints
    // GetSysColor(5). No object stands behind these handles.
    uintptr_t v = reinterpret_cast<uintptr_t>(b);
    if (v >= 1 && v <= 32) {
        out = to_px(GetSysColor(static_cast<int>(v - 1)));
        return true;
    }
    GdiObj* o = obj_get(b);
    if (!o || o->kind != GdiObj::Brush || o->hollow) return false;
    out = to_px(o->colour);
    return true;
}

// A view of a surface that stays valid only while wlock is held and the surface is not
// reallocated. win is set only for window DCs, so that drawing through the view can mark that
// window dirty.
struct Target {
    uint32_t* px = nullptr;
    int w = 0, h = 0;
    Window* win = nullptr;
};

// An unknown DC, a window that no longer exists, a memory DC whose selected bitmap was deleted,
// and a screen DC all give px == null. Every drawing step checks for that and then does nothing.
Target target_of(HDC hdc)
{
    Target t;
    DC* dc = dc_get(hdc);
    if (!dc) return t;
    if (dc->kind == DC::WindowDC) {
        Window* w = win_get(dc->hwnd);
        if (!w) return t;
        t.px = w->pixels.data();
        t.w = w->sw;
        t.h = w->sh;
        t.win = w;
    } else if (dc->kind == DC::MemoryDC) {
        GdiObj* b = obj_get(dc->bitmap);
        if (!b || b->kind != GdiObj::Bitmap) return t;
        t.px = b->px.data();
        t.w = b->w;
        t.h = b->h;
    }
    return t;
}

// The rectangle is clipped to the surface first. A rectangle that is empty or lies wholly outside
// draws nothing and marks nothing dirty.
void fill(Target& t, RECT r, uint32_t c)
{
    RECT all{0, 0, t.w, t.h};
    if (!t.px || !IntersectRect(&r, &r, &all)) return;
    for (int y = r.top; y < r.bottom; ++y) std::fill_n(t.px + static_cast<size_t>(y) * t.w + r.left, r.right - r.left, c);
    if (t.win) mark_dirty_part(t.win, r);
}

// Widens a field of bits bits to 8 bits by repeating its top bits down the byte. For 5 bits, 0x1F
// becomes 0xF8 | 0x07 = 0xFF and 0x10 becomes 0x80 | 0x04 = 0x84, so full scale stays full scale.
// A field of 8 bits or more keeps only its top 8 bits.
int replicate(uint32_t v, int bits)
{
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<int>(v >> (bits - 8)) & 0xFF;
    uint32_t r = v << (8 - bits);
    for (int have = bits; have < 8; have += bits) r |= r >> have;
    return static_cast<int>(r & 0xFF);
}

// Describes one colour channel of a packed pixel. shift is the position of the lowest set bit and
// bits the number of set bits, which makes sense only for a mask whose bits are contiguous.
struct Mask {
    uint32_t m = 0;
    int shift = 0, bits = 0;
    void set(uint32_t mask)
    {
        m = mask;
        shift = mask ? __builtin_ctz(mask) : 0;
        bits = __builtin_popcount(mask);
    }
    int get(uint32_t v) const { return replicate((v & m) >> shift, bits); }
    // The reverse of get, narrowing an 8-bit channel into the field: for 0xF800 (shift 11, bits
    // 5), 0xFF becomes 0x1F << 11 = 0xF800. For a field wider than 8 bits the value lands in the
    // field's top 8 bits. An empty mask contributes 0.
    uint32_t put(int c) const
    {
        if (!bits) return 0;
        return (static_cast<uint32_t>(c) >> (8 - std::min(bits, 8))) << (shift + std::max(0, bits - 8));
    }
};

// A DIB as the caller handed it over, readable pixel by pixel in top-down row terms.
struct Dib {
    const uint8_t* bits = nullptr;
    int w = 0, h = 0, bpp = 0;
    size_t stride = 0;
    bool bottom_up = true;
    Mask r, g, b;
    uint32_t pal[256] = {};
    // Rows present in memory, as DIB scan numbers (bottom-up scans count from the bottom line).
    int first_scan = 0, scans = 0;

    // Rejects null pointers, a short header, a width of zero or less, a zero height and sizes
    // beyond 65536. A negative height means the rows are stored top-down. Each row is padded to a
    // multiple of 4 bytes: width 3 at 24 bpp is 72 bits, which rounds to 3 words, so 12 bytes per
    // row.
    bool load(const BITMAPINFO* info, const void* data, UINT usage, DC* dc)
    {
        if (!info || !data) return false;
        const BITMAPINFOHEADER& hd = info->bmiHeader;
        if (hd.biSize < sizeof(BITMAPINFOHEADER) || hd.biWidth <= 0 || hd.biHeight == 0 ||
            hd.biWidth > 65536 || hd.biHeight > 65536 || hd.biHeight < -65536)
            return false;
        bits = static_cast<const uint8_t*>(data);
        w = hd.biWidth;
        h = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
        bottom_up = hd.biHeight > 0;
        bpp = hd.biBitCount;
        stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
        scans = h;
        // The colour table, or the three BI_BITFIELDS masks, starts right after the header, biSize
        // bytes from its start, not after a fixed-size struct.
        const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + hd.biSize;
        if (hd.biCompression == BI_BITFIELDS) {
            if (bpp != 16 && bpp != 32) return false;
            uint32_t m[3];
            std::memcpy(m, table, sizeof m);
            r.set(m[0]);
            g.set(m[1]);
            b.set(m[2]);
        } else if (hd.biCompression == BI_RGB) {
            // BI_RGB implies fixed layouts: 5-5-5 for 16 bpp, 8-8-8 with blue lowest for 24 and 32
            // bpp.
            if (bpp == 16) {
                r.set(0x7C00);
                g.set(0x03E0);
                b.set(0x001F);
            } else if (bpp == 24 || bpp == 32) {
                r.set(0xFF0000);
                g.set(0x00FF00);
                b.set(0x0000FF);
            } else if (bpp == 1 || bpp == 4 || bpp == 8) {
                // The table holds biClrUsed entries, capped at 256, or 2^bpp when that is 0, so 1
                // bpp reads 2 entries.
                int n = hd.biClrUsed ? static_cast<int>(std::min<DWORD>(hd.biClrUsed, 256)) : (1 << bpp);
                for (int i = 0; i < n; ++i) {
                    // With DIB_PAL_COLORS the table holds 16-bit indices into the palette selected
                    // in the DC. The stock default palette has no entries, so with it selected
                    // every index falls back to grey.
                    if (usage == DIB_PAL_COLORS) {
                        WORD idx;
                        std::memcpy(&idx, table + 2 * i, 2);
                        GdiObj* p = dc ? obj_get(dc->palette) : nullptr;
                        if (p && idx < p->entries.size()) {
                            const PALETTEENTRY& e = p->entries[idx];
                            pal[i] = (e.peRed << 16) | (e.peGreen << 8) | e.peBlue;
                        } else {
                            // No palette selected: indices read as a grey ramp.
                            int v = idx & 0xFF;
                            pal[i] = (v << 16) | (v << 8) | v;
                        }
                    } else {
                        // Table entries are RGBQUADs stored blue, green, red, reserved.
                        const uint8_t* q = table + 4 * i;
                        pal[i] = (q[2] << 16) | (q[1] << 8) | q[0];
                    }
                }
            } else {
                return false;
            }
        } else {
            return false;
        }
        return true;
    }

    // Top-down row t -> pointer to its bytes, or null when that row was not handed over.
    const uint8_t* row(int t) const
    {
        // Bottom-up data keeps the picture's top row last: with h = 10, top-down row 0 is scan 9.
        // The buffer begins at first_scan. With first_scan 4 and scans 2, row 5 is scan 4 and
        // reads from bits + 0, while rows outside scans 4..5 give null.
        if (t < 0 || t >= h) return nullptr;
        int scan = bottom_up ? h - 1 - t : t;
        if (scan < first_scan || scan >= first_scan + scans) return nullptr;
        return bits + static_cast<size_t>(scan - first_scan) * stride;
    }

    // At 1 bpp the leftmost pixel sits in a byte's top bit: x = 10 reads byte 1, bit 5. At 4 bpp
    // an even x is the high nibble. 16 and 32 bpp go through the channel masks, and 24 bpp is
    // stored B, G, R. load has already rejected every other depth.
    uint32_t at(const uint8_t* rp, int x) const
    {
        switch (bpp) {
        case 1: return pal[(rp[x >> 3] >> (7 - (x & 7))) & 1];
        case 4: return pal[(rp[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
        case 8: return pal[rp[x]];
        case 16: {
            uint32_t v = rp[2 * x] | (rp[2 * x + 1] << 8);
            return (r.get(v) << 16) | (g.get(v) << 8) | b.get(v);
        }
        case 24: return (rp[3 * x + 2] << 16) | (rp[3 * x + 1] << 8) | rp[3 * x];
        case 32: {
            uint32_t v;
            std::memcpy(&v, rp + 4 * x, 4);
            return (r.get(v) << 16) | (g.get(v) << 8) | b.get(v);
        }
        }
        return 0;
    }
};

// The 1:1 copy of a 16-bit DIB in one of the two usual layouts: row by row, clipped once.
bool copy16(Target& t, int xd, int yd, int w, int h, const Dib& d, int xs, int ts)
{
    bool g6;
    if (d.bpp != 16 || d.b.m != 0x001F) return false;
    if (d.r.m == 0xF800 && d.g.m == 0x07E0)
        g6 = true;
    else if (d.r.m == 0x7C00 && d.g.m == 0x03E0)
        g6 = false;
    else
        return false;
    // Clip against the target and the source at once.
    int x0 = std::max({0, xd, xd - xs}), x1 = std::min({t.w, xd + w, xd - xs + d.w});
    // Read once per call and handed to every row, rather than fetched per row.
    const int path = pixel_path();
    for (int dy = 0; dy < h && x0 < x1; ++dy) {
        int y = yd + dy;
        if (y < 0 || y >= t.h) continue;
        // A row that was not handed over leaves its destination row as it was.
        const uint8_t* rp = d.row(ts + dy);
        if (!rp) continue;
        uint32_t* out = t.px + static_cast<size_t>(y) * t.w + x0;
        const uint8_t* in = rp + 2 * static_cast<size_t>(x0 - xd + xs);
        if (g6)
            row16<true>(in, out, x1 - x0, path);
        else
            row16<false>(in, out, x1 - x0, path);
    }
    return true;
}

// Copies the source rectangle (top-down row terms) onto the destination rectangle, scaling by
// nearest sample; negative sizes mirror.
void stretch(Target& t, int xd, int yd, int wd, int hd, const Dib& d, int xs, int ts, int ws, int hs)
{
    if (!t.px || !wd || !hd || !ws || !hs) return;
    bool mx = false, my = false;
    if (wd < 0) xd += wd + 1, wd = -wd, mx = !mx;
    if (hd < 0) yd += hd + 1, hd = -hd, my = !my;
    if (ws < 0) xs += ws + 1, ws = -ws, mx = !mx;
    if (hs < 0) ts += hs + 1, hs = -hs, my = !my;
    const RECT changed{xd, yd, xd + wd, yd + hd};
    // Only an unscaled, unmirrored copy may take the fast 16-bit path. When copy16 declines, the
    // general loop below does the same work.
    if (!mx && !my && wd == ws && hd == hs && copy16(t, xd, yd, wd, hd, d, xs, ts)) {
        if (t.win) mark_dirty_part(t.win, changed);
        return;
    }
    for (int dy = 0; dy < hd; ++dy) {
        int y = yd + dy;
        if (y < 0 || y >= t.h) continue;
        // Nearest sample is computed in 64 bits so large sizes cannot overflow: with hd 4 and hs
        // 2, dy 0..3 read source rows 0, 0, 1, 1. When mirrored, the row is taken from the far end
        // of the source rectangle.
        int sy = static_cast<int>(static_cast<int64_t>(dy) * hs / hd);
        const uint8_t* rp = d.row(ts + (my ? hs - 1 - sy : sy));
        if (!rp) continue;
        uint32_t* out = t.px + static_cast<size_t>(y) * t.w;
        for (int dx = 0; dx < wd; ++dx) {
            int x = xd + dx;
            if (x < 0 || x >= t.w) continue;
            int sx = static_cast<int>(static_cast<int64_t>(dx) * ws / wd);
            int px = xs + (mx ? ws - 1 - sx : sx);
            // Destination pixels outside the target, or whose source column falls outside the DIB,
            // are left as they were.
            if (px < 0 || px >= d.w) continue;
            out[x] = d.at(rp, px);
        }
    }
    // The whole destination rectangle is marked, even its parts off the surface; mark_dirty_part
    // clips it.
    if (t.win) mark_dirty_part(t.win, changed);
}

// Builds the picture a window shows: its own pixels, then each visible child, composed
// recursively. A child is placed at its rect's left/top plus the left/top of client_rect_of(c).
// Children are painted in the order of w->children, so later ones cover earlier ones, and child
// pixels falling outside the parent are dropped.
void compose_into(Window* w, std::vector<uint32_t>& out)
{
    // One block copy: a still window shown again costs no more than its bytes.
    out.resize(w->pixels.size());
    if (!out.empty()) std::memcpy(out.data(), w->pixels.data(), out.size() * sizeof(uint32_t));
    for (HWND ch : w->children) {
        Window* c = win_get(ch);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        std::vector<uint32_t> sub;
        compose_into(c, sub);
        RECT cr = client_rect_of(c);
        int ox = c->rect.left + cr.left, oy = c->rect.top + cr.top;
        for (int y = 0; y < c->sh; ++y) {
            int ty = oy + y;
            if (ty < 0 || ty >= w->sh) continue;
            for (int x = 0; x < c->sw; ++x) {
                int tx = ox + x;
                if (tx < 0 || tx >= w->sw) continue;
                out[static_cast<size_t>(ty) * w->sw + tx] = sub[static_cast<size_t>(y) * c->sw + x];
            }
        }
    }
}

// Every DC starts with the white brush, the black pen and the default palette, and no font. A
// memory DC also gets the 1x1 stock bitmap, so it has something to draw on before the program
// selects its own.
HDC new_dc(DC::Kind kind, HWND hwnd)
{
    auto dc = std::make_shared<DC>();
    dc->kind = kind;
    dc->hwnd = hwnd;
    dc->brush = stock(WHITE_BRUSH);
    dc->pen = stock(BLACK_PEN);
    dc->palette = stock(DEFAULT_PALETTE);
    if (kind == DC::MemoryDC) dc->bitmap = stock(14);
    HDC h = static_cast<HDC>(new_handle());
    g_dcs[reinterpret_cast<uintptr_t>(h)] = dc;
    return h;
}

// Reads a rectangle of what a DC shows (a window's client area with its children) as 0x00RRGGBB.
bool read_source(HDC src, std::vector<uint32_t>& px, int& w, int& h)
{
    DC* dc = dc_get(src);
    if (!dc) return false;
    if (dc->kind == DC::WindowDC) {
        Window* win = win_get(dc->hwnd);
        if (!win) return false;
        compose_into(win, px);
        w = win->sw;
        h = win->sh;
        return true;
    }
    if (dc->kind == DC::MemoryDC) {
        GdiObj* b = obj_get(dc->bitmap);
        if (!b) return false;
        px = b->px;
        w = b->w;
        h = b->h;
        return true;
    }
    return false;
}

}  // namespace

// A window that is not its own top falls back to mark_dirty. A top-level window instead grows one
// rectangle, clipped to its surface: the first mark sets it, and later ones are joined to it, so
// {0,0,10,10} then {20,20,30,30} give {0,0,30,30}. Once dirty_whole is set, nothing narrows it.
void mark_dirty_part(Window* w, RECT r)
{
    Window* t = top_of(w);
    if (t != w) {
        mark_dirty(w);
        return;
    }
    const RECT all{0, 0, w->sw, w->sh};
    if (!IntersectRect(&r, &r, &all)) return;
    if (!w->dirty) {
        w->dirty_whole = false;
        w->dirty_part = r;
    } else if (!w->dirty_whole) {
        UnionRect(&w->dirty_part, &w->dirty_part, &r);
    }
    w->dirty = true;
}

// Takes no lock itself; the window tree must not change while it runs.
bool compose(HWND top, std::vector<uint32_t>& out, int& w, int& h)
{
    Window* win = win_get(top);
    if (!win) return false;
    compose_into(win, out);
    w = win->sw;
    h = win->sh;
    return true;
}

// Both callers hold wlock. A CS_OWNDC class gets one DC, made on first request, kept in own_dc and
// flagged own so ReleaseDC keeps it. Every other call makes a fresh DC, which ReleaseDC erases.
HDC window_dc_locked(HWND hwnd)
{
    Window* w = win_get(hwnd);
    if (!w) return nullptr;
    if (w->cls->style & CS_OWNDC) {
        if (!w->own_dc) {
            w->own_dc = new_dc(DC::WindowDC, hwnd);
            dc_get(w->own_dc)->own = true;
        }
        return w->own_dc;
    }
    return new_dc(DC::WindowDC, hwnd);
}

}  // namespace plat

using namespace plat;

WIN32_BEGIN

HDC WINAPI GetDC(HWND hwnd)
{
    std::lock_guard<std::mutex> g(wlock());
    // A null window gives a screen DC, which draws nothing and cannot be read. An unknown window
    // gives null.
    if (!hwnd) return new_dc(DC::ScreenDC, nullptr);
    return window_dc_locked(hwnd);
}

// Draws on the same surface as GetDC, so the non-client area is not reachable through it.
HDC WINAPI GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

// The window argument is ignored. An own DC stays and still reports success, and an unknown handle
// returns 0.
int WINAPI ReleaseDC(HWND, HDC hdc)
{
    std::lock_guard<std::mutex> g(wlock());
    DC* dc = dc_get(hdc);
    if (!dc) return 0;
    if (dc->own) return 1;
    g_dcs.erase(reinterpret_cast<uintptr_t>(hdc));
    return 1;
}

// The DC argument is ignored. The result is always a memory DC holding the 1x1 stock bitmap until
// another bitmap is selected.
HDC WINAPI CreateCompatibleDC(HDC)
{
    std::lock_guard<std::mutex> g(wlock());
    return new_dc(DC::MemoryDC, nullptr);
}

// Erases any DC, whatever kind. Objects selected into it are not deleted with it.
BOOL WINAPI DeleteDC(HDC hdc)
{
    std::lock_guard<std::mutex> g(wlock());
    return g_dcs.erase(reinterpret_cast<uintptr_t>(hdc)) ? TRUE : FALSE;
}

// The update rectangle and the erase flag are taken and cleared under the lock. WM_ERASEBKGND is
// sent only after the lock is released, because the handler's drawing calls take the same
// non-recursive mutex. fErase ends up TRUE only when the handler returned 0; with no erase pending
// it stays FALSE from the zeroed struct.
HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    if (!ps) return nullptr;
    HDC hdc;
    bool erase;
    {
        std::lock_guard<std::mutex> g(wlock());
        Window* w = win_get(hwnd);
        if (!w) return nullptr;
        *ps = PAINTSTRUCT{};
        ps->rcPaint = w->update;
        erase = w->erase;
        w->update = RECT{};
        w->erase = false;
        hdc = window_dc_locked(hwnd);
        ps->hdc = hdc;
    }
    if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

// A CS_OWNDC DC survives the release and is reused by the next BeginPaint.
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (!ps) return FALSE;
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

// The DC argument is ignored, and any index not listed reports 0.
int WINAPI GetDeviceCaps(HDC, int index)
{
    switch (index) {
    case BITSPIXEL: return desktop_bits();
    case PLANES: return 1;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0;
    case SIZEPALETTE: return 0;
    }
    return 0;
}

HGDIOBJ WINAPI GetStockObject(int index)
{
    std::lock_guard<std::mutex> g(wlock());
    // Index 14 is the private bitmap from stock(), never handed to callers.
    if (index == 14) return nullptr;
    return stock(index);
}

// Returns the handle that was in the slot before, or null with the DC unchanged. A bitmap can go
// only into a memory DC. Selecting does not keep the object alive: once DeleteObject erases a
// selected bitmap, target_of finds nothing and that DC draws nothing.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ obj)
{
    std::lock_guard<std::mutex> g(wlock());
    DC* dc = dc_get(hdc);
    GdiObj* o = obj_get(obj);
    if (!dc || !o) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
    case GdiObj::Brush: slot = &dc->brush; break;
    case GdiObj::Pen: slot = &dc->pen; break;
    case GdiObj::Font: slot = &dc->font; break;
    case GdiObj::Palette: slot = &dc->palette; break;
    case GdiObj::Bitmap:
        if (dc->kind != DC::MemoryDC) return nullptr;
        slot = &dc->bitmap;
        break;
    }
    HGDIOBJ old = *slot;
    *slot = obj;
    return old;
}

// Stock objects report success and stay. An unknown handle, including a system-colour brush from
// GetSysColorBrush, returns FALSE.
BOOL WINAPI DeleteObject(HGDIOBJ obj)
{
    std::lock_guard<std::mutex> g(wlock());
    GdiObj* o = obj_get(obj);
    if (!o) return FALSE;
    if (o->stock) return TRUE;
    g_objs.erase(reinterpret_cast<uintptr_t>(obj));
    return TRUE;
}

// Answers only for bitmaps, always as 32 bpp with w*4 bytes per row. A null out returns the size
// needed, and a buffer smaller than BITMAP returns 0.
int WINAPI GetObjectA(HGDIOBJ obj, int size, LPVOID out)
{
    std::lock_guard<std::mutex> g(wlock());
    GdiObj* o = obj_get(obj);
    if (!o || o->kind != GdiObj::Bitmap) return 0;
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{0, o->w, o->h, o->w * 4, 1, 32, nullptr};
    std::memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
}

// Test seam: the brush and palette calls stand for the GDI set; the program draws without them.
HBRUSH WINAPI CreateSolidBrush(COLORREF c)
{
    std::lock_guard<std::mutex> g(wlock());
    auto o = std::make_shared<GdiObj>();
    o->kind = GdiObj::Brush;
    // The COLORREF's top byte is dropped.
    o->colour = c & 0xFFFFFF;
    return static_cast<HBRUSH>(add_obj(o));
}

HBRUSH WINAPI GetSysColorBrush(int index)
{
    // Returns no object, only index + 1, which brush_colour turns back into GetSysColor(index).
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1));
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC, int w, int h)
{
    // Sizes must be 1..16384. The DC is ignored and the bitmap starts all black.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
    std::lock_guard<std::mutex> g(wlock());
    auto o = std::make_shared<GdiObj>();
    o->kind = GdiObj::Bitmap;
    o->w = w;
    o->h = h;
    o->px.assign(static_cast<size_t>(w) * h, 0);
    return static_cast<HBITMAP>(add_obj(o));
}

int WINAPI StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                         const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    std::lock_guard<std::mutex> g(wlock());
    DC* dc = dc_get(hdc);
    Dib d;
    // The DIB is validated before the raster operation is checked. Only SRCCOPY draws.
    if (!dc || !d.load(info, bits, usage, dc)) return 0;
    if (rop != SRCCOPY) return 0;
    Target t = target_of(hdc);
    // Bottom-up DIBs measure the source rectangle from their bottom line; a negative source height
    // mirrors like a negative destination height does.
    int abs_hs = hs < 0 ? -hs : hs;
    if (hs < 0) hd = -hd;
    // A bottom-up DIB counts ys up from its bottom line: h 100, ys 10, hs 20 give top-down rows
    // 70..89. A negative hs is moved to the destination height, so the mirroring still happens.
    int top = d.bottom_up ? d.h - ys - abs_hs : ys;
    stretch(t, xd, yd, wd, hd, d, xs, top, ws, abs_hs);
    return abs_hs;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT start, UINT lines,
                             const void* bits, const BITMAPINFO* info, UINT usage)
{
    std::lock_guard<std::mutex> g(wlock());
    DC* dc = dc_get(hdc);
    Dib d;
    if (!dc || !d.load(info, bits, usage, dc)) return 0;
    if (w > 65536 || h > 65536) return 0;
    // bits holds only lines scans, beginning at scan start, and row() treats every other scan as
    // absent. The count is capped at the DIB's height, but the value returned is lines as passed.
    d.first_scan = static_cast<int>(start);
    d.scans = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(d.h)));
    Target t = target_of(hdc);
    int top = d.bottom_up ? d.h - ys - static_cast<int>(h) : ys;
    // Source and destination are the same size, so nothing is scaled.
    stretch(t, xd, yd, static_cast<int>(w), static_cast<int>(h), d, xs, top, static_cast<int>(w), static_cast<int>(h));
    return static_cast<int>(lines);
}

BOOL WINAPI StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop)
{
    std::lock_guard<std::mutex> g(wlock());
    Target t = target_of(dst);
    if (!t.px) return FALSE;
    // BLACKNESS and WHITENESS fill the destination without reading src. Any other operation except
    // SRCCOPY fails.
    if (rop == BLACKNESS || rop == WHITENESS) {
        fill(t, RECT{x, y, x + w, y + h}, rop == BLACKNESS ? 0 : 0xFFFFFF);
        return TRUE;
    }
    if (rop != SRCCOPY) return FALSE;
    std::vector<uint32_t> px;
    int sw, sh;
    if (!read_source(src, px, sw, sh)) return FALSE;
    // Reuse the DIB sampler on a top-down 32-bit view of the source.
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), sw, -sh, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    Dib d;
    if (sw <= 0 || sh <= 0 || !d.load(&bi, px.data(), DIB_RGB_COLORS, nullptr)) return FALSE;
    stretch(t, x, y, w, h, d, xs, ys, ws, hs);
    return TRUE;
}

BOOL WINAPI BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop)
{
    // A StretchBlt with equal sizes, which reaches the 1:1 path in stretch.
    return StretchBlt(dst, x, y, w, h, src, xs, ys, w, h, rop);
}

int WINAPI GetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT)
{
    std::lock_guard<std::mutex> g(wlock());
    GdiObj* o = obj_get(bmp);
    if (!o || o->kind != GdiObj::Bitmap || !info) return 0;
    BITMAPINFOHEADER& hd = info->bmiHeader;
    // With null bits, a header whose biBitCount is 0 is filled in as 32 bpp with the bitmap's
    // size. The call returns 1 whether or not the header was filled.
    if (!bits) {
        if (hd.biBitCount == 0) {
            hd.biWidth = o->w;
            hd.biHeight = o->h;
            hd.biPlanes = 1;
            hd.biBitCount = 32;
            hd.biCompression = BI_RGB;
            hd.biSizeImage = static_cast<DWORD>(o->w * 4 * o->h);
        }
        return 1;
    }
    if (hd.biWidth <= 0 || hd.biHeight == 0) return 0;
    int bpp = hd.biBitCount;
    Mask r, gm, b;
    uint32_t* masks = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(info) + hd.biSize);
    if (bpp == 16) {
        if (hd.biCompression == BI_BITFIELDS) {
            // 16-bit BI_BITFIELDS with all three masks zero is taken as 5-6-5, and those masks are
            // written back into the caller's BITMAPINFO.
            if (!masks[0] && !masks[1] && !masks[2]) masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
            r.set(masks[0]);
            gm.set(masks[1]);
            b.set(masks[2]);
        } else {
            r.set(0x7C00);
            gm.set(0x03E0);
            b.set(0x001F);
        }
    } else if (bpp != 24 && bpp != 32) {
        return 0;
    }
    int W = hd.biWidth, H = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
    bool bottom_up = hd.biHeight > 0;
    size_t stride = ((static_cast<size_t>(W) * bpp + 31) / 32) * 4;
    int done = 0;
    // The layout comes from the caller's header, not from the bitmap. Output row s - start holds
    // scan s, and bottom-up scan s is top-down row H-1-s, so with H 4 scan 0 reads row 3. Rows and
    // columns beyond the bitmap stay zeroed. The return is the number of rows written.
    for (UINT s = start; s < start + lines && static_cast<int>(s) < H; ++s, ++done) {
        int t = bottom_up ? H - 1 - static_cast<int>(s) : static_cast<int>(s);
        uint8_t* out = static_cast<uint8_t*>(bits) + static_cast<size_t>(s - start) * stride;
        std::memset(out, 0, stride);
        if (t >= o->h) continue;
        const uint32_t* in = o->px.data() + static_cast<size_t>(t) * o->w;
        for (int x = 0; x < W && x < o->w; ++x) {
            uint32_t p = in[x];
            int R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
            if (bpp == 16) {
                uint16_t v = static_cast<uint16_t>(r.put(R) | gm.put(G) | b.put(B));
                out[2 * x] = v & 0xFF;
                out[2 * x + 1] = v >> 8;
            } else if (bpp == 24) {
                out[3 * x] = B, out[3 * x + 1] = G, out[3 * x + 2] = R;
            } else {
                out[4 * x] = B, out[4 * x + 1] = G, out[4 * x + 2] = R, out[4 * x + 3] = 0;
            }
        }
    }
    return done;
}

// Returns the colour with its top byte cleared, or CLR_INVALID for a point off the surface or a DC
// without one.
COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF c)
{
    std::lock_guard<std::mutex> g(wlock());
    Target t = target_of(hdc);
    if (!t.px || x < 0 || y < 0 || x >= t.w || y >= t.h) return CLR_INVALID;
    t.px[static_cast<size_t>(y) * t.w + x] = to_px(c);
    if (t.win) mark_dirty_part(t.win, RECT{x, y, x + 1, y + 1});
    return c & 0xFFFFFF;
}

// Reads through read_source, so a window DC returns the composed picture, children included. The
// whole surface is copied on each call.
COLORREF WINAPI GetPixel(HDC hdc, int x, int y)
{
    std::lock_guard<std::mutex> g(wlock());
    std::vector<uint32_t> px;
    int w, h;
    if (!read_source(hdc, px, w, h) || x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
    uint32_t p = px[static_cast<size_t>(y) * w + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// A hollow or unknown brush returns 0 and draws nothing. A known DC without a surface, such as a
// screen DC, returns 1 although nothing is drawn.
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    if (!rect) return 0;
    std::lock_guard<std::mutex> g(wlock());
    uint32_t c;
    if (!brush_colour(brush, c)) return 0;
    Target t = target_of(hdc);
    if (!t.px && !dc_get(hdc)) return 0;
    fill(t, *rect, c);
    return 1;
}

// Draws up to two one-pixel rings, outer then inner. Each ring paints bottom/right first and then
// top/left, so top/left takes the shared corners. After each ring the rectangle shrinks on the
// flagged sides: {0,0,10,10} with all four sides and both rings becomes {2,2,8,8}. An unknown DC
// returns FALSE.
BOOL WINAPI DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags)
{
    if (!rect) return FALSE;
    std::lock_guard<std::mutex> g(wlock());
    Target t = target_of(hdc);
    if (!dc_get(hdc)) return FALSE;
    RECT r = *rect;
    auto line = [&](bool tl, uint32_t c) {
        if (tl) {
            if (flags & BF_TOP) fill(t, RECT{r.left, r.top, r.right, r.top + 1}, c);
            if (flags & BF_LEFT) fill(t, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
        } else {
            if (flags & BF_BOTTOM) fill(t, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
            if (flags & BF_RIGHT) fill(t, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
        }
    };
    uint32_t light = to_px(GetSysColor(COLOR_3DLIGHT)), hi = to_px(GetSysColor(COLOR_BTNHIGHLIGHT));
    uint32_t shadow = to_px(GetSysColor(COLOR_BTNSHADOW)), dark = to_px(GetSysColor(COLOR_3DDKSHADOW));
    auto ring = [&](uint32_t tl, uint32_t br) {
        line(false, br);
        line(true, tl);
        if (flags & BF_LEFT) r.left++;
        if (flags & BF_TOP) r.top++;
        if (flags & BF_RIGHT) r.right--;
        if (flags & BF_BOTTOM) r.bottom--;
    };
    // When both the raised and the sunken bit are set, raised wins.
    if (edge & BDR_RAISEDOUTER)
        ring(light, dark);
    else if (edge & BDR_SUNKENOUTER)
        ring(shadow, hi);
    if (edge & BDR_RAISEDINNER)
        ring(hi, shadow);
    else if (edge & BDR_SUNKENINNER)
        ring(dark, light);
    // The middle is filled inside whatever the rings left. BF_ADJUST hands that inner rectangle
    // back to the caller.
    if (flags & BF_MIDDLE) fill(t, r, to_px(GetSysColor(COLOR_BTNFACE)));
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

// Test seam (see CreateSolidBrush).
HPALETTE WINAPI CreatePalette(const LOGPALETTE* lp)
{
    // Takes 1..256 entries and copies them, so the caller's LOGPALETTE may be freed afterwards.
    if (!lp || lp->palNumEntries == 0 || lp->palNumEntries > 256) return nullptr;
    std::lock_guard<std::mutex> g(wlock());
    auto o = std::make_shared<GdiObj>();
    o->kind = GdiObj::Palette;
    o->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
    return static_cast<HPALETTE>(add_obj(o));
}

// The third argument is ignored. The selected palette is the one Dib::load reads for
// DIB_PAL_COLORS.
HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE pal, BOOL)
{
    std::lock_guard<std::mutex> g(wlock());
    DC* dc = dc_get(hdc);
    GdiObj* o = obj_get(pal);
    if (!dc || !o || o->kind != GdiObj::Palette) return nullptr;
    HGDIOBJ old = dc->palette;
    dc->palette = pal;
    return static_cast<HPALETTE>(old);
}

// Reports the number of entries in the selected palette, which is 0 for the stock default palette.
UINT WINAPI RealizePalette(HDC hdc)
{
    std::lock_guard<std::mutex> g(wlock());
    DC* dc = dc_get(hdc);
    if (!dc) return GDI_ERROR;
    GdiObj* o = obj_get(dc->palette);
    return o ? static_cast<UINT>(o->entries.size()) : 0;
}

// Every call above draws straight into the surface, so nothing is pending.
BOOL WINAPI GdiFlush(void) { return TRUE; }

// The rectangle helpers treat right and bottom as exclusive: {0,0,10,10} covers x and y 0..9.
BOOL WINAPI SetRect(LPRECT r, int l, int t, int rr, int b)
{
    if (!r) return FALSE;
    *r = RECT{l, t, rr, b};
    return TRUE;
}
BOOL WINAPI SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
// A null pointer also counts as empty.
BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left += dx, r->right += dx, r->top += dy, r->bottom += dy;
    return TRUE;
}
BOOL WINAPI InflateRect(LPRECT r, int dx, int dy)
{
    if (!r) return FALSE;
    r->left -= dx, r->right += dx, r->top -= dy, r->bottom += dy;
    return TRUE;
}
// The result is built in a local before it is written, so out may be the same rectangle as a or b,
// as fill passes it. An empty result writes a zero rectangle and returns FALSE.
BOOL WINAPI IntersectRect(LPRECT out, const RECT* a, const RECT* b)
{
    if (!out || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *out = RECT{};
        return FALSE;
    }
    *out = r;
    return TRUE;
}
// An empty input is ignored rather than stretching the result toward it. With both inputs empty,
// out receives b and the call returns FALSE.
BOOL WINAPI UnionRect(LPRECT out, const RECT* a, const RECT* b)
{
    if (!out || !a || !b) return FALSE;
    if (IsRectEmpty(a)) {
        *out = *b;
    } else if (IsRectEmpty(b)) {
        *out = *a;
    } else {
        *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                    std::max(a->bottom, b->bottom)};
    }
    return !IsRectEmpty(out);
}
// A point on the right or bottom edge lies outside.
BOOL WINAPI PtInRect(const RECT* r, POINT p)
{
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL WINAPI CopyRect(LPRECT out, const RECT* in)
{
    if (!out || !in) return FALSE;
    *out = *in;
    return TRUE;
}
BOOL WINAPI EqualRect(const RECT* a, const RECT* b)
{
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

WIN32_END
