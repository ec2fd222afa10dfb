// Building sessions into pictures, opening what their pictures and movies name, and dirty rectangles.
// Drawing, composing and painting are in paint.cpp.
#include <string.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brondel/brpixmap.h"
#include "controls.h"
#include "pannix/pannix.h"
#include "media_layer.h"
#include "scenestate.h"
#include "texts.h"
#include "vokscore/vokpath.h"

namespace vok {

// Size hint of the ikon whose picture is being opened (placeholders only).
static struct {
    // Width and height of the ikon whose picture InitSession is about to open, read once by
    // openPixOrMov and reset to zero there, so a later call without a hint does not inherit it;
    // zero lets load_picture fall back to 48x24 for a placeholder.
    int x, y;
} g_pictureHint;

namespace {

// Declared ahead so open_ikon_clip can use it before its definition further down.
const char *shown_text(const VokIkon *k);

// The clip of a ".mzi" ikon: its text names the file; it lies at the session's place plus the
// ikon's position in the window and takes its size from the clip.
int open_ikon_clip(VokScene *scene, VokSession *s, VokIkon *k, int *width, int *height)
{
    // The clip's place is in window coordinates: the scene's current offset, plus the session's
    // place, plus the ikon's own x and y as written, since InitSession opens the clip before it
    // applies the ikon's alignment flags.
    MediaClip *c = clip_for_ikon(shown_text(k), scene->curX + s->place.x + k->x, scene->curY + s->place.y + k->y,
                                 scene, s, k);
    // No clip means 0, and InitSession then leaves the ikon unbuilt.
    if (!c)
        return 0;
    // Kept on the ikon so free_ikon knows to call the close hook.
    k->clip = c;
    *width = c->width;
    *height = c->height;
    return 1;
}

void close_ikon_clip(VokIkon *k)
{
    // The ikon stores the clip untyped; it is cast back to the clip layer's type to free it.
    clip_free(static_cast<MediaClip *>(k->clip));
}

}  // namespace

// The default pair of hooks; free_ikon and InitSession call through these pointers, so a test can
// swap both.
int (*g_openIkonClip)(VokScene *, VokSession *, VokIkon *, int *, int *) = open_ikon_clip;
void (*g_closeIkonClip)(VokIkon *) = close_ikon_clip;

namespace {

// The three blitters share one signature so a session or ikon can store one in its blitter field;
// the plain copy ignores the last argument.
int blit_plain(br_pixelmap *d, int32_t dx, int32_t dy, br_pixelmap *s, int32_t sx, int32_t sy, int32_t w, int32_t h,
               uint32_t)
{
    CopyRectangle(d, dx, dy, s, sx, sy, w, h);
    return 0;
}

// The last argument is the alpha level; 0 is read as fully opaque (255), so an ikon whose blit
// argument was never set still shows.
int blit_alpha(br_pixelmap *d, int32_t dx, int32_t dy, br_pixelmap *s, int32_t sx, int32_t sy, int32_t w, int32_t h,
               uint32_t a)
{
    CopyRectTranspAlpha(d, dx, dy, s, sx, sy, w, h, a ? a : 255);
    return 0;
}

// Copies with the library's transparent rule and ignores the last argument.
int blit_transp(br_pixelmap *d, int32_t dx, int32_t dy, br_pixelmap *s, int32_t sx, int32_t sy, int32_t w, int32_t h,
                uint32_t)
{
    CopyRectTransparent0(d, dx, dy, s, sx, sy, w, h);
    return 0;
}

// PLAIN wins over ALPHA when both are set; with neither, the transparent copy is chosen.
VokBlitter blitter_for(uint32_t flags)
{
    return (flags & VOK_IK_PLAIN) ? blit_plain : (flags & VOK_IK_ALPHA) ? blit_alpha : blit_transp;
}

// Only the last four characters count, compared case-insensitively: "intro.FLC" gives the FLC
// kind, and ".mzi" also maps to FLC here. A name shorter than four characters is never a movie.
bool is_movie(const char *name, int *kind)
{
    size_t n = strlen(name);
    if (n < 4)
        return false;
    const char *e = name + n - 4;
    if (!strcasecmp(e, ".flc") || !strcasecmp(e, ".fli") || !strcasecmp(e, ".mzi")) {
        *kind = PMV_KIND_FLC;
        return true;
    }
    if (!strcasecmp(e, ".tmz")) {
        *kind = PMV_KIND_TMZ;
        return true;
    }
    return false;
}

// Probes by opening and closing the entry; a null pack gives false, so a scene with no language
// pack simply skips that pack.
bool has_entry(FFPACKHANDLE *pack, const char *name)
{
    FFFILEHANDLE *f = pack ? FFOpenP(pack, name) : nullptr;
    if (f)
        FFClose(f);
    return f != nullptr;
}

// True when `b` lies wholly inside `a`; shared edges count as inside.
bool holds(const VokRect &a, const VokRect &b)
{
    return b.x >= a.x && b.y >= a.y && b.x + b.width <= a.x + a.width && b.y + b.height <= a.y + a.height;
}

// The smallest rectangle that covers both.
VokRect unite(const VokRect &a, const VokRect &b)
{
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The bounds hold x0, y0, x1, y1. A right edge not past the left one means empty (clear_dirty
// zeroes all four), and then the first rectangle replaces them instead of being united with a zero
// box at the origin.
void grow_bounds(VokSession *s, const VokRect &r)
{
    if (s->dirtyBounds[2] <= s->dirtyBounds[0]) {
        s->dirtyBounds[0] = r.x, s->dirtyBounds[1] = r.y;
        s->dirtyBounds[2] = r.x + r.width, s->dirtyBounds[3] = r.y + r.height;
        return;
    }
    s->dirtyBounds[0] = std::min(s->dirtyBounds[0], r.x);
    s->dirtyBounds[1] = std::min(s->dirtyBounds[1], r.y);
    s->dirtyBounds[2] = std::max(s->dirtyBounds[2], r.x + r.width);
    s->dirtyBounds[3] = std::max(s->dirtyBounds[3], r.y + r.height);
}

// An explicit string wins; otherwise a positive text number is looked up, and zero or a negative
// number gives null.
const char *shown_text(const VokIkon *k)
{
    if (k->text.string)
        return k->text.string;
    return k->text.number > 0 ? vok::text(k->text.number) : nullptr;
}

// Both sizes stay 0 when there is no text, no font chain yet, or the font cannot be selected.
void text_size(const char *text, int font, int *w, int *h)
{
    *w = *h = 0;
    if (!text || !engine().fonts || !PxSelectFont(engine().fonts, font))
        return;
    PxGetTextWHMl(text, w, h);
}

// Maps a bit depth and whether the movie has alpha to a pixelmap type, for example 16 with alpha
// gives ARGB 4444 and 24 without gives RGB 888; -1 marks a depth openPixOrMov refuses.
int32_t type_of_depth(int bits, bool alpha)
{
    switch (bits) {
    case 8: return BR_PMT_INDEX_8;
    case 16: return alpha ? PX_PMT_ARGB_4444 : BR_PMT_RGB_565;
    case 24: return alpha ? PX_PMT_RGB565_ALPHA8 : BR_PMT_RGB_888;
    case 32: return alpha ? BR_PMT_RGBA_8888 : BR_PMT_RGBX_888;
    default: return -1;
    }
}

// Bits per pixel a movie file declares (TMZ: header byte 14; FLI/FLC: byte 12), 0 when unreadable.
// The player opens only depths it knows, so the header is read first to name the refused depth.
int declared_depth(const char *name, int kind)
{
    // Opened through whatever pack the caller has made current.
    FFFILEHANDLE *f = FFOpen(name, FF_OPEN_FILE_FIRST);
    if (!f)
        return 0;
    uint8_t h[16];
    int bits = 0;
    // A short read leaves the depth at 0, which openPixOrMov treats as unknown and still hands to
    // the player.
    if (FFRead(f, h, sizeof h) == int32_t(sizeof h))
        bits = kind == PMV_KIND_TMZ ? h[14] | h[15] << 8 : h[12] | h[13] << 8;
    FFClose(f);
    return bits;
}

// The owner window's client area at the scene's place, into `full` (RGB 565): clipped to the client
// area, centred when the scene is larger than the window; what the window does not cover keeps the fill.
void capture_client(VokScene *scene, br_pixelmap *full)
{
    HWND wnd = scene->window;
    RECT rc;
    if (!wnd || !GetClientRect(wnd, &rc))
        return;
    // A scene placed at a negative offset is read from the client area's origin.
    int sx = std::max(scene->curX, 0), sy = std::max(scene->curY, 0);
    int w = std::min<int>(full->width, rc.right - sx), h = std::min<int>(full->height, rc.bottom - sy);
    if (w <= 0 || h <= 0)
        return;
    int dx = (full->width - w) / 2, dy = (full->height - h) / 2;
    HDC wdc = GetDC(wnd);
    HDC mdc = CreateCompatibleDC(wdc);
    // The window's pixels are first copied into a memory bitmap so they can be read back as a DIB.
    HBITMAP bm = CreateCompatibleBitmap(wdc, w, h);
    HGDIOBJ old = SelectObject(mdc, bm);
    BitBlt(mdc, 0, 0, w, h, wdc, sx, sy, SRCCOPY);
    // The bitmap is deselected before GetDIBits, which must not be handed a bitmap that is
    // selected into a device context.
    SelectObject(mdc, old);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height asks for top-down rows, so row 0 is the top, matching the loop below.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> px(size_t(w) * h);
    // GetDIBits returns the number of scan lines it copied; pixels are converted only when all `h`
    // came back, otherwise the fill stays.
    if (GetDIBits(mdc, bm, 0, UINT(h), px.data(), &bi, DIB_RGB_COLORS) == h) {
        for (int y = 0; y < h; y++) {
            // Each destination row is found from the pixelmap's base offsets and row bytes,
            // shifted by the centring offsets.
            auto *row = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(full->pixels) +
                                                     (full->base_y + dy + y) * full->row_bytes) +
                        full->base_x + dx;
            for (int x = 0; x < w; x++) {
                uint32_t c = px[size_t(y) * w + x];
                // Packs 0x00RRGGBB into RGB 565 by keeping the top bits of each channel:
                // 0x00FF8040 gives red 0xF800, green 0x0400 and blue 0x0008, so 0xFC08.
                row[x] = uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
            }
        }
    }
    // Releases in reverse order of creation.
    DeleteObject(bm);
    DeleteDC(mdc);
    ReleaseDC(wnd, wdc);
}

}  // namespace

bool g_placeholders = false;

br_pixelmap *load_picture(VokScene *scene, const char *name, int width, int height)
{
    // The current pack is restored at the end, so callers never see it change.
    FFPACKHANDLE *remembered = FFGetCurrentPack();
    br_pixelmap *pm = nullptr;
    // Pictures look in the language pack first, then the data pack; a null scene leaves both slots
    // null.
    FFPACKHANDLE *packs[2] = {scene ? scene->langPackHandle : nullptr, scene ? scene->dataPackHandle : nullptr};
    for (FFPACKHANDLE *pack : packs)
        if (!pm && has_entry(pack, name)) {
            FFSetCurrentPack(pack);
            pm = FFLoadPix(name, 1);
        }
    // The fallback loader reads from the data pack when the scene has one, else from whichever
    // pack was current on entry.
    if (!pm) {
        FFSetCurrentPack(scene && scene->dataPackHandle ? scene->dataPackHandle : remembered);
        pm = AmsgGetPixFile(name, PX_PIX_FROM_PACK);
    }
    FFSetCurrentPack(remembered);
    if (!pm && g_placeholders) {
        // A 32-bit multiply-and-xor hash of the name gives each missing picture a stable colour of
        // its own.
        uint32_t hash = 2166136261u;
        for (const char *c = name; *c; c++)
            hash = (hash ^ uint8_t(*c)) * 16777619u;
        pm = PxAllocPix(BR_PMT_RGB_565, width > 0 ? width : 48, height > 0 ? height : 24, nullptr, 0);
        if (pm) {
            // The low 16 bits are used as an RGB 565 colour; OR-ing 0x0821 sets the lowest bit of
            // each channel, so the fill is never all zero. The border is drawn in white.
            PxFillPix(pm, (hash & 0xFFFF) | 0x0821);
            PxBorder(pm, 0, 0, pm->width, pm->height, 0xFFFF);
        }
    }
    return pm;
}

void free_ikon(VokIkon *k)
{
    // focusShared 0 means the ikon owns its focus picture; a frame that wraps a movie's pixels
    // goes through PxFreePixNP, the same call openPixOrMov uses on a frame wrapper.
    if (k->focusPix && !k->focusShared) {
        if (k->focusPixMovie)
            PxFreePixNP(k->focusPix);
        else
            PxFreePix(k->focusPix);
    } else if (k->focusPix && k->focusShared == 2) {
        PxFreePixNP(k->focusPix);
    }
    if (k->pix) {
        if (k->pixMovie)
            PxFreePixNP(k->pix);
        else
            PxFreePix(k->pix);
    }
    // The movies are killed only after the pictures that wrap their frames are freed.
    KillMovie(k->pixMovie);
    KillMovie(k->focusPixMovie);
    if (k->clip && g_closeIkonClip)
        g_closeIkonClip(k);
    // Every pointer is cleared so a second call on the same ikon frees nothing twice.
    k->pix = k->focusPix = nullptr;
    k->pixMovie = k->focusPixMovie = nullptr;
    k->focusShared = 0;
    k->clip = nullptr;
    free_control(k);
}

}  // namespace vok

using namespace vok;

// Returns 1 on success, otherwise the value of SetLastMsgError. With `played` null a movie yields
// a private copy of its first frame and no movie; with `played` set, the picture wraps the live
// movie frame and the caller owns both.
VOK_EXPORT int openPixOrMov(const char *name, const MOVIEDATA *movie, br_pixelmap **pix, PMVMOVIE **played)
{
    *pix = nullptr;
    // The hint is taken and cleared before any early return, so it never outlives this call.
    auto hint = g_pictureHint;
    g_pictureHint = {};
    if (played)
        *played = nullptr;
    if (!name)
        return SetLastMsgError(PXERR_BADNAME);
    int kind;
    VokScene *scene = engine().running;
    if (!is_movie(name, &kind)) {
        *pix = load_picture(scene, name, hint.x, hint.y);
        return *pix != nullptr;
    }
    if (!movie)
        return SetLastMsgError("The MOVIEDATA pointer is NULL in 'openPixOrMov'");
    FFPACKHANDLE *remembered = FFGetCurrentPack();
    PMVMOVIE *mv = nullptr;
    // Movies look in the data pack first and then the language pack, the opposite order to
    // pictures.
    FFPACKHANDLE *packs[2] = {scene ? scene->dataPackHandle : nullptr, scene ? scene->langPackHandle : nullptr};
    int bits = 0;
    for (FFPACKHANDLE *pack : packs)
        if (!mv && !bits && (pack || pack == packs[0])) {
            FFSetCurrentPack(pack);
            int declared = declared_depth(name, kind);
            // A readable depth the engine cannot map stops the search and names that depth; an
            // unreadable header (0) still goes to the player.
            if (declared && type_of_depth(declared, false) < 0)
                bits = declared;
            else
                mv = OpenMovie(name, kind, PMV_LOOP | PMV_TOPDOWN);
        }
    FFSetCurrentPack(remembered);
    if (bits)
        return SetLastMsgError("Not supported movie bpp: %d", bits);
    if (!mv)
        return SetLastMsgError(PXERR_NOTFOUND, name);
    // The type is taken from what the player actually opened, since a header that could not be
    // read was never checked.
    int32_t type = type_of_depth(mv->bitsPerPixel, (mv->flags & PMV_ALPHA) != 0);
    if (type < 0) {
        int bits = mv->bitsPerPixel;
        KillMovie(mv);
        return SetLastMsgError("Not supported movie bpp: %d", bits);
    }
    if (movie->flags & VOK_MOVIE_LOOP)
        SetLoopFrames(mv, movie->loopStart, std::min(movie->loopEnd, mv->frameCount));
    if ((movie->flags & VOK_MOVIE_RATE) && movie->fps > 0) {
        // Example: 25 fps gives a 40 ms frame time; KEEPTIME is set along with it.
        mv->frameTime = 1000u / uint32_t(movie->fps);
        mv->fps = uint32_t(movie->fps);
        mv->flags |= PMV_KEEPTIME;
    }
    // This picture wraps the movie's own pixel buffer instead of allocating one.
    br_pixelmap *pm = PxAllocPix(type, mv->width, mv->height, mv->pixels, 0);
    if (!pm) {
        int w = mv->width, h = mv->height, bits = mv->bitsPerPixel;
        KillMovie(mv);
        return SetLastMsgError("Error allocating pixelmap for movie '%s': %dx%d/%d", name, w, h, bits);
    }
    if (!played) {
        // The caller wants the first frame only: keep a copy of it, the movie's frame goes with it.
        br_pixelmap *copy = PxAllocPix(type, mv->width, mv->height, nullptr, 0);
        if (copy) {
            int rb = pm->row_bytes, cb = copy->row_bytes;
            // Rows are copied one by one because the two strides may differ; the shorter absolute
            // stride sets the bytes per row.
            size_t n = size_t(std::min(abs(rb), abs(cb)));
            for (int y = 0; y < pm->height; y++)
                memcpy(static_cast<uint8_t *>(copy->pixels) + ptrdiff_t(y) * cb,
                       static_cast<uint8_t *>(pm->pixels) + ptrdiff_t(y) * rb, n);
        }
        // The wrapper goes before the movie it points into.
        PxFreePixNP(pm);
        int w = mv->width, h = mv->height, bits = mv->bitsPerPixel;
        KillMovie(mv);
        if (!copy)
            return SetLastMsgError("Error allocating pixelmap for movie '%s': %dx%d/%d", name, w, h, bits);
        pm = copy;
    }
    *pix = pm;
    if (played)
        *played = mv;
    return 1;
}

// A null rectangle marks the whole session place. The table stays free of rectangles that contain
// one another, as far as the steps below reach.
VOK_EXPORT void VokAddDirtyRect(VokSession *s, const VokRect *rect)
{
    if (!s)
        return;
    VokRect r = rect ? *rect : s->place;
    // Clipped to the session's place; a rectangle outside it changes nothing.
    if (!intersect(r, s->place))
        return;
    // Already covered: neither the bounds nor the dirty flag change.
    for (int i = 0; i < s->dirtyCount; i++)
        if (holds(s->dirty[i], r))
            return;
    int first = -1;
    // Every stored rectangle the new one covers goes: the first is overwritten by `r`, the rest
    // are swapped out with the last entry, and `i` stays put so the entry moved in is checked too.
    for (int i = 0; i < s->dirtyCount;) {
        if (holds(r, s->dirty[i])) {
            if (first < 0) {
                first = i;
                s->dirty[i] = r;
                i++;
            } else {
                s->dirty[i] = s->dirty[--s->dirtyCount];
            }
        } else {
            i++;
        }
    }
    // Otherwise it is merged into a rectangle in the same column or row that touches or overlaps
    // it. Example: {0,0,10,5} and {0,5,10,5} share x and width and meet at y 5, giving
    // {0,0,10,10}.
    if (first < 0) {
        for (int i = 0; i < s->dirtyCount && first < 0; i++) {
            VokRect &k = s->dirty[i];
            bool hspan = k.x == r.x && k.width == r.width && r.y <= k.y + k.height && k.y <= r.y + r.height;
            bool vspan = k.y == r.y && k.height == r.height && r.x <= k.x + k.width && k.x <= r.x + r.width;
            if (hspan || vspan) {
                k = unite(k, r);
                first = i;
            }
        }
    }
    if (first < 0) {
        // With the table full the whole place goes into the bounds as well.
        if (s->dirtyCount >= VOK_DIRTY_MAX) {
            // The table is full: the next paint copies the whole background, so nothing stays stale.
            s->state |= VOK_SST_FULL;
            r = s->place;
        } else {
            s->dirty[s->dirtyCount++] = r;
        }
    }
    grow_bounds(s, r);
    s->state |= VOK_SST_DIRTY;
}

VOK_EXPORT void VokAddSceneDirtyRect(VokScene *scene, const VokRect *rect)
{
    if (!scene || !rect)
        return;
    // Every built session gets the rectangle, and each clips it to its own place.
    for (int i = scene->sessionCount - 1; i >= 0; i--)
        if (scene->sessions[i].state & VOK_SST_BUILT)
            VokAddDirtyRect(&scene->sessions[i], rect);
}

// A null rectangle sends the session back to `home`, its place when built. Only the position
// changes, the size stays; the input rectangle moves by the same delta.
VOK_EXPORT void VokMoveSession(VokSession *s, const VokRect *rect)
{
    VokScene *scene = engine().running;
    if (!s || !scene)
        return;
    VokRect old = s->place;
    VokRect r = rect ? *rect : s->home;
    s->place.x = r.x, s->place.y = r.y;
    s->inputRect.x += r.x - old.x, s->inputRect.y += r.y - old.y;
    // Both the old and the new place are marked in every built session, so whatever the move
    // uncovers repaints.
    VokAddSceneDirtyRect(scene, &old);
    VokAddSceneDirtyRect(scene, &s->place);
}

// Returns 1 on success and 0 (or SetLastMsgError) on failure. Session 0 must be built first: a "*"
// background is cut from its background picture.
VOK_EXPORT int InitSession(VokScene *scene, VokSession *s, int index)
{
    SceneEngine &e = engine();
    s->index = index;
    s->state = 0;
    s->focused = nullptr;
    s->procs = nullptr;
    s->backgroundShared = 0;
    // The session's font set is loaded onto the front of the current chain; failing to load fails
    // the build except in the screen viewer.
    if (s->fontFile) {
        PXFONTSET *chain = PxLoadFontset(VokMakeDataPath(s->fontFile), BR_PMT_RGB_565, e.fonts);
        if (!chain && !g_placeholders)
            return 0;
        if (chain)
            e.fonts = chain;  // the screen viewer goes on without a missing font
    }
    s->blitter = blitter_for(s->flags);
    int w = s->width, h = s->height;
    br_pixelmap *bg = nullptr;
    bool first = index == 0;
    // "*" cuts this session's box out of session 0's background at its x and y, so it needs an
    // explicit size and cannot be session 0.
    if (s->background && !strcmp(s->background, "*")) {
        VokSession *base = &scene->sessions[0];
        if (first || w <= 0 || h <= 0 || !base->backgroundPix)
            return SetLastMsgError("Background \"*\" is not allowed for session %d", s->id);
        bg = PxAllocSubPix(base->backgroundPix, s->x, s->y, w, h);
        if (!bg)
            return 0;
        // Shared: it belongs to session 0 and is never freed here.
        s->backgroundShared = 1;
    } else if (s->background) {
        // The box size is passed as the hint; a box without a size takes the picture's.
        bg = load_picture(scene, s->background, w, h);
        if (!bg)
            return 0;
        if (w <= 0)
            w = bg->width;
        if (h <= 0)
            h = bg->height;
    }
    // Session 0 always spans the whole scene, whatever size it declares.
    if (first)
        w = scene->curWidth, h = scene->curHeight;
    if (w <= 0 || h <= 0) {
        if (bg && !s->backgroundShared)
            PxFreePix(bg);
        return SetLastMsgError("Session %d has no size", s->id);
    }
    // The visible box is the content size when smaller. Example: w 200 with content width 150
    // gives visW 150 and pixWidth 200; content width 300 gives visW 200 and pixWidth 300, a
    // picture scrolled within the box.
    int visW = s->contentWidth > 0 && s->contentWidth < w ? s->contentWidth : w;
    int visH = s->contentHeight > 0 && s->contentHeight < h ? s->contentHeight : h;
    s->pixWidth = std::max(s->contentWidth, w);
    s->pixHeight = std::max(s->contentHeight, h);
    s->scrollX = s->scrollY = 0;
    int x = s->x, y = s->y;
    if (first)
        x = 0, y = 0;
    else {
        // HCENTRE adds x as an offset from the centred spot; RIGHT reads x as the distance from
        // the right edge: a scene 640 wide, visW 200 and x 10 give 430.
        if (s->flags & VOK_SES_HCENTRE)
            x += (scene->curWidth - visW) / 2;
        else if (s->flags & VOK_SES_RIGHT)
            x = scene->curWidth - visW - x;
        if (s->flags & VOK_SES_VCENTRE)
            y += (scene->curHeight - visH) / 2;
        else if (s->flags & VOK_SES_BOTTOM)
            y = scene->curHeight - visH - y;
    }
    s->place = {x, y, visW, visH};
    // Session 0 and plain sessions carry no alpha.
    int32_t type = first || (s->flags & VOK_SES_PLAIN) ? BR_PMT_RGB_565 : PX_PMT_RGB565_ALPHA8;
    // The background at content size, in the session's type.
    if (s->backgroundShared || (bg && bg->type == type && bg->width == s->pixWidth && bg->height == s->pixHeight &&
                                !first)) {
        s->backgroundPix = bg;
    } else {
        // Otherwise the background is composed: the fill, then for session 0 the picture under the
        // scene or the window's current contents, then the loaded picture.
        br_pixelmap *full = PxAllocPix(type, s->pixWidth, s->pixHeight, nullptr, 0);
        if (!full) {
            if (bg)
                PxFreePix(bg);
            return 0;
        }
        PxFillPix(full, s->fillColour);
        if (first && !scene->underPix)
            capture_client(scene, full);
        if (first && scene->underPix) {
            // The picture under the scene, centred; what it does not cover keeps the fill.
            br_pixelmap *u = scene->underPix;
            int cw = std::min<int>(u->width, full->width), ch = std::min<int>(u->height, full->height);
            CopyRectangle(full, (full->width - cw) / 2, (full->height - ch) / 2, u, (u->width - cw) / 2,
                          (u->height - ch) / 2, cw, ch);
        }
        if (bg) {
            // Session 0's picture is copied transparently so what lies under the scene shows
            // through; other sessions' pictures are copied as they are, clipped to the box.
            if (first)
                CopyRectTransparent0(full, 0, 0, bg, 0, 0, bg->width, bg->height);
            else
                CopyRectangle(full, 0, 0, bg, 0, 0, std::min<int>(bg->width, full->width),
                              std::min<int>(bg->height, full->height));
            PxFreePix(bg);
        }
        s->backgroundPix = full;
    }
    // The session picture; the first session's is the scene DIB's.
    if (first) {
        // Session 0 draws straight into the scene's DIB.
        s->pix = PxMatchPixToDib(BR_PMT_RGB_565, scene->dib);
    } else {
        s->pix = PxAllocPix(type, visW, visH, nullptr, 0);
    }
    if (!s->pix)
        return 0;
    // The view starts at the top left of the background.
    CopyRectangle(s->pix, 0, 0, s->backgroundPix, 0, 0, visW, visH);
    // The input rectangle is offset from the placed box; an unset size takes the visible size.
    s->inputRect = {x + s->inputX, y + s->inputY, s->inputWidth > 0 ? s->inputWidth : visW,
                    s->inputHeight > 0 ? s->inputHeight : visH};
    if (s->focusBackground) {
        s->focusBackgroundPix = load_picture(scene, s->focusBackground);
        if (!s->focusBackgroundPix)
            return 0;
    }
    // An init routine that returns 0 fails the build.
    if (s->initRoutine && !s->initRoutine(s))
        return 0;
    // The border goes on the background after the init routine, across the full content size.
    if (s->flags & VOK_SES_BORDER)
        PxBorder(s->backgroundPix, 0, 0, s->pixWidth, s->pixHeight, s->borderColour);

    // The movie settings used by any ikon that brings none of its own.
    static const MOVIEDATA kDefaults{VOK_MOVIE_DEFAULT_FLAGS, 16, 0, 1000};
    for (int i = 0; i < s->ikonCount; i++) {
        VokIkon *k = &s->ikons[i];
        // Only the NOMOUSE bit survives a rebuild.
        uint32_t keptState = k->state & VOK_IST_NOMOUSE;
        k->state = 0;
        // Cleared first, so free_ikon finds nothing stale if the build stops part way.
        k->pix = k->focusPix = nullptr;
        k->pixMovie = k->focusPixMovie = nullptr;
        k->focusShared = 0;
        k->clip = nullptr;
        k->linked = nullptr;
        k->blitter = blitter_for(k->flags);
        VokRect r{k->x, k->y, k->width, k->height};
        // A picture named exactly ".mzi" (any case) marks a clip whose file is the ikon's text.
        const bool clip = k->picture && !strcasecmp(k->picture, ".mzi");
        if (clip) {
            int cw = 0, ch = 0;
            // A clip that does not open leaves the ikon unbuilt with no place set, and the session
            // build goes on.
            if (!g_openIkonClip || !g_openIkonClip(scene, s, k, &cw, &ch)) {
                k->state = keptState;  // a clip that does not open leaves its ikon unbuilt
                continue;
            }
            r.width = cw, r.height = ch;
        } else if (k->picture) {
            g_pictureHint = {k->width, k->height};
            // A picture that cannot be opened fails the whole session build.
            if (!openPixOrMov(k->picture, k->movie ? k->movie : &kDefaults, &k->pix, &k->pixMovie))
                return 0;
        }
        // A size of zero or less is a negative margin around the picture: a picture 40 wide with
        // width -4 gives 48, and with width 0 gives 40.
        if (k->width <= 0 && k->pix)
            r.width = k->pix->width - 2 * k->width;
        if (k->height <= 0 && k->pix)
            r.height = k->pix->height - 2 * k->height;
        if (k->focusPicture) {
            // "*" cuts the focus look from the focus background at the ikon's own x and y, at
            // least 1x1; it is marked shared even when no focus background exists.
            if (!strcmp(k->focusPicture, "*")) {
                if (s->focusBackgroundPix)
                    k->focusPix = PxAllocSubPix(s->focusBackgroundPix, k->x, k->y, std::max(r.width, 1),
                                                std::max(r.height, 1));
                k->focusShared = 2;
            } else if (!strcmp(k->focusPicture, "?")) {
                k->focusPix = k->pix;
                k->focusShared = 1;
            } else if ((g_pictureHint = {k->width, k->height}), !openPixOrMov(k->focusPicture, k->focusMovie ? k->focusMovie : &kDefaults, &k->focusPix,
                                     &k->focusPixMovie)) {
                return 0;
            }
            // Only a focus picture of the ikon's own can widen its box.
            if (k->focusPix && !k->focusShared) {
                if (k->width <= 0)
                    r.width = std::max<int>(r.width, k->focusPix->width - 2 * k->width);
                if (k->height <= 0)
                    r.height = std::max<int>(r.height, k->focusPix->height - 2 * k->height);
            }
        }
        k->shownText = clip ? nullptr : shown_text(k);  // a clip's text is its file name
        // Text widens an unsized box by the same margin rule as pictures.
        if ((k->width <= 0 || k->height <= 0) && k->shownText) {
            int tw, th;
            text_size(k->shownText, k->font, &tw, &th);
            if (k->width <= 0)
                r.width = std::max(r.width, tw - 2 * k->width);
            if (k->height <= 0)
                r.height = std::max(r.height, th - 2 * k->height);
        }
        r.width = std::max(r.width, 0), r.height = std::max(r.height, 0);
        // AFTERPREV reads x as an offset from the previous ikon's right edge; otherwise the
        // alignment flags work as for sessions.
        if ((k->flags & VOK_IK_AFTERPREV) && i > 0)
            r.x += s->ikons[i - 1].placeRect.x + s->ikons[i - 1].placeRect.width;
        else if (k->flags & VOK_IK_HCENTRE)
            r.x += (visW - r.width) / 2;
        else if (k->flags & VOK_IK_RIGHT)
            r.x = visW - r.width - r.x;
        if (k->flags & VOK_IK_VCENTRE)
            r.y += (visH - r.height) / 2;
        else if (k->flags & VOK_IK_BOTTOM)
            r.y = visH - r.height - r.y;
        k->placeRect = k->drawnRect = r;
        // An inactive ikon keeps its pictures but is not marked for redraw.
        if (k->flags & VOK_IK_INACTIVE) {
            k->state = VOK_IST_SETUP | VOK_IST_INACTIVE | keptState;
            continue;
        }
        // A background ikon is drawn once into the session background, its picture centred in its
        // box and clipped to it, then freed; its state is set to INACTIVE alone.
        if (k->flags & VOK_IK_INBACKGROUND) {
            if (k->pix) {
                int pw = std::min<int>(k->pix->width, r.width), ph = std::min<int>(k->pix->height, r.height);
                k->blitter(s->backgroundPix, r.x + (r.width - pw) / 2, r.y + (r.height - ph) / 2, k->pix, 0, 0, pw,
                           ph, uint32_t(k->blitArg));
            }
            if (k->shownText && e.fonts && PxSelectFont(e.fonts, k->font))
                PxShowTextMl(s->backgroundPix, r.x, r.y, k->shownText);
            if (k->flags & VOK_IK_BORDER)
                PxBorder(s->backgroundPix, r.x, r.y, r.width, r.height, k->borderColour);
            free_ikon(k);
            k->state = VOK_IST_INACTIVE;
            continue;
        }
        // Marked for redraw so the first paint draws it.
        k->state = VOK_IST_SETUP | VOK_IST_REDRAW | keptState;
        build_control(k);
        // A list shows whole rows only: never more rows than its box holds (in its row font; with no
        // font yet there is nothing to measure).
        if (VokList *l = k->type == VOK_IKON_LIST ? list_of(k) : nullptr)
            if (e.fonts && PxSelectFont(e.fonts, k->font))
                l->visible = std::clamp(l->visible, 1, std::max(1, r.height / list_row_height(k)));
        // An id of 0 never takes the focus.
        if (k->id && k->id == s->focusId)
            s->focused = k;
    }
    // Links are resolved after every ikon is built; an ikon never links to itself, and with
    // duplicate ids the last match wins.
    for (int i = 0; i < s->ikonCount; i++) {
        VokIkon *k = &s->ikons[i];
        if (k->linkId)
            for (int j = 0; j < s->ikonCount; j++)
                if (j != i && s->ikons[j].id == k->linkId)
                    k->linked = &s->ikons[j];
    }
    // Recorded for VokMoveSession's return to home.
    s->home = s->place;
    clear_dirty(s);
    // The state is replaced outright; FULL makes the first paint copy the whole background.
    s->state = VOK_SST_BUILT | VOK_SST_FULL;
    if (s->flags & VOK_SES_NOTSHOWN)
        s->state |= VOK_SST_NOTSHOWN;
    // The after-build routine's result becomes the build's result.
    if (s->afterBuildRoutine)
        return s->afterBuildRoutine(s);
    return 1;
}
