// The dialog engine: scenes of cells started and ended, their windows, the cells' set-up and the
// frame build. The drawing of cells is in dialog_draw.cpp, the mouse, keys and layout editor in
// dialog_input.cpp.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "brondel/brpixmap.h"
#include "dialog.h"
#include "dialog_engine.h"
#include "pannix/pannix.h"
#include "pannix/pxdialog.h"
#include "pxstate.h"
#include "vokplat/export.h"
#include "win32/windows.h"
#if __has_include("brondel/brv1db.h")
#include "brondel/brv1db.h"
// Set only when the renderer header is present. It gates all of the renderer start and end code
// below.
#define PANNIX_HAVE_RENDERER 1
#endif

extern "C" {
// These exported pointers, with pMsgPalette, are the library's current tables. library_table
// reaches them, and hold_table and release_table keep them pointing at a held table or null.
VOK_VISIBLE br_pixelmap *pMsgBlendTable = nullptr;
VOK_VISIBLE br_pixelmap *pMsgShadeTable = nullptr;
}

namespace px {

// The one engine state that all scenes share: held tables, the renderer stack, the window class,
// direct drawing and the modes.
DialogEngine g_engine;

namespace {

constexpr const char *kClassName = "pannixclass";

// One renderer serves the newest scene that asked for one; it changes only when that type changes.
void run_renderer_for_newest()
{
#ifdef PANNIX_HAVE_RENDERER
    // renderers lists types in start order, so its back belongs to the newest scene. With 4 then 5
    // started, 5 runs; ending the 5 scene ends it and begins 4. Ending one of two type-5 scenes
    // changes nothing.
    const int32_t type = g_engine.renderers.empty() ? 0 : g_engine.renderers.back();
    if (type == g_engine.renderer_type)
        return;
    if (g_engine.renderer_type != 0)
        BrZbEnd();
    if (type != 0)
        BrZbBegin(br_uint_8(type), BR_PMT_DEPTH_16);
    g_engine.renderer_type = type;
#endif
}

br_pixelmap **library_table(int kind)
{
    // Kinds 0, 1 and 2 are the palette, the blend table and the shade table, in the same order as
    // start_scene's names and s->tables. Any other kind is out of range.
    static br_pixelmap **const pointers[3] = {&pMsgPalette, &pMsgBlendTable, &pMsgShadeTable};
    return pointers[kind];
}
int32_t pixel_type_of(int32_t bits)
{
    // Any depth other than 15, 16, 24 or 32, including 8, gives an indexed 8-bit map.
    switch (bits) {
    case 15:
        return BR_PMT_RGB_555;
    case 16:
        return BR_PMT_RGB_565;
    case 24:
        return BR_PMT_RGB_888;
    case 32:
        return BR_PMT_RGBX_888;
    default:
        return BR_PMT_INDEX_8;
    }
}

int32_t renderer_type_of(int32_t bits)
{
    // The renderer type passed to BrZbBegin for a scene's depth. Unlisted depths fall to 3, just
    // as pixel_type_of falls to 8-bit.
    switch (bits) {
    case 15:
        return 4;
    case 16:
        return 5;
    case 24:
        return 6;
    case 32:
        return 8;
    default:
        return 3;
    }
}

bool is_movie_name(const char *file, int32_t *kind)
{
    // Only the text after the last dot counts, compared without case. A name with no dot, or with
    // another extension, is loaded as a picture.
    const char *dot = strrchr(file, '.');
    if (dot == nullptr)
        return false;
    if (strcasecmp(dot, ".flc") == 0 || strcasecmp(dot, ".fli") == 0 || strcasecmp(dot, ".mzi") == 0) {
        *kind = PMV_KIND_FLC;
        return true;
    }
    if (strcasecmp(dot, ".tmz") == 0) {
        *kind = PMV_KIND_TMZ;
        return true;
    }
    return false;
}

void set_default_controls(PXSCENE *s)
{
    const PXCONTROL defaults[3] = {
        {"chkbox", 16, 16, 16, 16, 3, 2, 0, 0, {0, 0}, nullptr},
        {"editbox", 8, 20, 64, 20, 3, 2, 0, 0, {0, 0}, nullptr},
        {"listbox", 16, 16, 128, 128, 3, 2, 0, 0, {0, 0}, nullptr},
    };
    // Only slots the scene left without a picture are filled, so a scene's own control settings
    // stay.
    for (int i = 0; i < 3; i++)
        if (s->controls[i].picture == nullptr)
            s->controls[i] = defaults[i];
}
int32_t align(int32_t pos, int32_t size, int32_t outer, bool centre, bool far)
{
    // For outer 640, size 100 and pos 10: centred gives 280, far gives 530, otherwise 10. Centring
    // wins when both flags are set.
    if (centre)
        return (outer - size) / 2 + pos;
    if (far)
        return outer - size - pos;
    return pos;
}
// ---- cells: set-up and free -------------------------------------------------------------------

void free_cell(PXCELLA *c)
{
    // Every pointer and count is cleared afterwards, so a later set-up or end starts from an empty
    // cell. The movie's pixel map, built over the movie's own pixel block, is freed before the
    // movie.
    if (c->inner != nullptr)
        PxFreePix(c->inner);
    if (c->sub != nullptr)
        PxFreePix(c->sub);
    if (c->moviePix != nullptr)
        PxFreePixNP(c->moviePix);
    c->movie = KillMovie(c->movie);
    if (c->pic != nullptr)
        PxFreePix(c->pic);
    free(c->undo);
    if (c->grab != nullptr)
        PxFreePix(c->grab);
    c->inner = c->sub = c->moviePix = c->pic = c->grab = nullptr;
    c->undo = nullptr;
    c->undoCount = 0;
    c->grabCount = 0;
    c->state = 0;
}

int32_t movie_pixel_type(const PMVMOVIE *m)
{
    // 16 and 32 bits carry alpha when the movie says so. Any depth not listed is treated as
    // 32-bit.
    switch (m->bitsPerPixel) {
    case 8:
        return BR_PMT_INDEX_8;
    case 15:
        return BR_PMT_RGB_555;
    case 16:
        return (m->flags & PMV_ALPHA) != 0 ? PX_PMT_ARGB_4444 : BR_PMT_RGB_565;
    case 24:
        return BR_PMT_RGB_888;
    default:
        return (m->flags & PMV_ALPHA) != 0 ? BR_PMT_RGBA_8888 : BR_PMT_RGBX_888;
    }
}

bool open_movie(PXSCENE *, PXCELLA *c, int32_t kind)
{
    // Without CF_USEMEM the movie is streamed; without CF_PLAYONCE it loops; CF_FIXSPEED keeps its
    // timing.
    uint32_t flags = PMV_TOPDOWN;
    if ((c->flags & CF_USEMEM) == 0)
        flags |= PMV_STREAM;
    if ((c->flags & CF_PLAYONCE) == 0)
        flags |= PMV_LOOP;
    if ((c->flags & CF_FIXSPEED) != 0)
        flags |= PMV_KEEPTIME;
    c->movie = OpenMovie(PxDataPath(c->file), kind, flags);
    if (c->movie == nullptr)
        return SetLastMsgError(PXERR_NOTFOUND, c->file), false;
    PMVMOVIE *m = c->movie;
    // The cell's bxCur..bxMax become the loop range only for a looping movie with a positive
    // bxMax.
    if ((c->flags & CF_PLAYONCE) == 0 && c->bxMax > 0)
        SetLoopFrames(m, c->bxCur, c->bxMax);
    // bw_spd is the frame rate: 20 gives a frame time of 50 ms.
    if ((c->flags & CF_FIXSPEED) != 0 && c->bw_spd > 0) {
        m->frameTime = uint32_t(1000 / c->bw_spd);
        m->fps = uint32_t(c->bw_spd);
    }
    c->moviePix = PxAllocPix(movie_pixel_type(m), m->width, m->height, m->pixels, 0);
    if (c->moviePix == nullptr)
        return SetLastMsgError("Error allocating pixelmap for movie: %dx%d/%d", m->width, m->height,
                               m->bitsPerPixel),
               false;
    // The movie's row length is copied because its rows may be longer than width times pixel size.
    c->moviePix->row_bytes = int16_t(m->rowBytes);
    // The blitters take an 8-bit map's palette from its user word; the movie keeps its colour
    // table current frame by frame.
    if (m->bitsPerPixel == 8)
        c->moviePix->user = m->bmpInfo->bmiColors;
    c->picW = m->width;
    // With CF_PIC2IFCUR the cell uses half the picture's height: a 64-high movie gives 32.
    c->picH = (c->flags & CF_PIC2IFCUR) != 0 ? m->height / 2 : m->height;
    return true;
}

bool load_control(PXSCENE *s, PXCELLA *c)
{
    PXCONTROL *ctl = control_of(s, c->type);
    // A control's picture is loaded once for its control slot and shared by every cell of that
    // type until end_scene frees it.
    if (ctl->pic == nullptr) {
        if (ctl->picture == nullptr)
            return SetLastMsgError(PXERR_NOTFOUND, "(control picture)"), false;
        ctl->pic = AmsgGetPixFile(ctl->picture, uint32_t(pixel_type_of(s->bits)) | PX_PIX_FROM_PACK);
        if (ctl->pic == nullptr)
            return false;
        const int32_t pw = ctl->pic->width, ph = ctl->pic->height;
        // A checkbox uses the full width and a third of the height (48 high gives 16). A listbox
        // uses a quarter of each (128 by 64 gives 32 by 16). The floor of 1 keeps small pictures
        // from giving zero sizes.
        if (c->type == AKTYPE_CHECKBOX) {
            ctl->cellWidth = pw;
            ctl->cellHeight = std::max(1, ph / 3);
        } else if (c->type == AKTYPE_EDITBOX) {
            ctl->cellHeight = ph;
            if (ctl->cellWidth <= 0)
                ctl->cellWidth = 8;
        } else {
            ctl->cellWidth = std::max(1, pw / 4);
            ctl->cellHeight = std::max(1, ph / 4);
        }
    }
    return true;
}

int setup_cell(PXSCENE *s, PXCELLA *c)
{
    // Cleared first, so a set-up that fails does not ask for another rebuild.
    c->flags &= ~uint32_t(CF_REBUILD);
    if (c->setupProc != nullptr) {
        int32_t r = c->setupProc(s, c);
        // A set-up callback that returns 0 or more replaces the whole default set-up, and its
        // value is the result. A negative value falls through to the default.
        if (r >= 0)
            return r;
    }
    c->textW = c->textH = c->picW = c->picH = 0;
    switch (c->type) {
    case AKTYPE_BACKGR:
        c->cellX = c->cellY = 0;
        c->w = s->width;
        c->h = s->height;
        break;
    // A border keeps the geometry it was given and loads no picture and no sub-map.
    case AKTYPE_BORDER:
        c->cellX = c->x;
        c->cellY = c->y;
        c->cellW = c->w;
        c->cellH = c->h;
        c->state |= kStateSetUp;
        return 1;
    case AKTYPE_BUTTON:
        if ((c->flags & CF_MOUSECLICK) == 0)
            c->flags |= CF_FOCUSABLE;
        break;
    case AKTYPE_CHECKBOX:
    case AKTYPE_EDITBOX:
    case AKTYPE_LISTBOX: {
        if (c->type == AKTYPE_EDITBOX && c->file == nullptr)
            return SetLastMsgError("Editbox - missing buffer");
        if (c->type == AKTYPE_LISTBOX && c->file == nullptr)
            return SetLastMsgError("Listbox - missing buffer");
        // Edit boxes and list boxes keep their text buffer in `file`, which is why controls skip
        // the picture load below.
        if (!px::cell_fit_buffer(c))
            return SetLastMsgError(PXERR_ALLOCMEM, c->bxMax);
        if (!load_control(s, c))
            return 0;
        if ((c->flags & CF_MOUSECLICK) == 0)
            c->flags |= CF_FOCUSABLE;
        PXCONTROL *ctl = control_of(s, c->type);
        if (c->type == AKTYPE_CHECKBOX) {
            c->picW = ctl->cellWidth;
            c->picH = ctl->cellHeight;
        } else if (c->type == AKTYPE_EDITBOX) {
            // A positive bw_spd sets the edit box's width; otherwise the control's width is used.
            c->picW = c->bw_spd > 0 ? c->bw_spd : ctl->width;
            c->picH = ctl->cellHeight;
        } else {
            c->picW = ctl->width;
            c->picH = ctl->height;
        }
        break;
    }
    case 7:
    case 9:
    case 10:
        // Only CF_MOUSEMOVE survives. Types 9 and 10 finish here, while type 7 goes on to the
        // picture and size steps.
        c->flags &= CF_MOUSEMOVE;
        if (c->type != 7) {
            c->state |= kStateSetUp;
            return 1;
        }
        break;
    case AKTYPE_TXTMENU:
        if (c->text == nullptr)
            return SetLastMsgError("Txt menu - missing itemlist");
        if (select_font(s, font_of(c)))
            c->textW = PxGetTextListWH(c->text, 0, nullptr, &c->textH);
        break;
    default:
        break;
    }

    // The picture or movie first: the natural size depends on it.
    int32_t kind = 0;
    // This relies on the three control types being numbered from CHECKBOX to LISTBOX.
    const bool control = c->type >= AKTYPE_CHECKBOX && c->type <= AKTYPE_LISTBOX;
    if (!control && c->file != nullptr && c->file[0] != '\0') {
        if (is_movie_name(c->file, &kind)) {
            if (!open_movie(s, c, kind))
                return 0;
        } else {
            c->pic = AmsgGetPixFile(c->file, uint32_t(pixel_type_of(s->bits)) | PX_PIX_FROM_PACK);
            if (c->pic == nullptr)
                return 0;
            // An 8-bit picture without a palette of its own draws with the library's palette.
            if (c->pic->type == BR_PMT_INDEX_8 && pMsgPalette != nullptr && c->pic->map == nullptr)
                c->pic->map = pMsgPalette;
            c->picW = c->pic->width;
            c->picH = (c->flags & CF_PIC2IFCUR) != 0 ? c->pic->height / 2 : c->pic->height;
            if (c->type == AKTYPE_BACKGR)
                s->background = c->pic;
        }
    }

    if (c->type != AKTYPE_TXTMENU && c->text != nullptr && select_font(s, font_of(c)))
        PxGetTextWHMl(c->text, &c->textW, &c->textH);
    // Controls set their text beside the picture, so the widths add up. Other cells overlap the
    // two and take the larger.
    const int32_t natural_w = control ? c->textW + c->picW : std::max(c->textW, c->picW);
    const int32_t natural_h = std::max(c->textH, c->picH);
    // A width below 1 is a margin added on both sides: w -4 with a natural width of 50 gives 58,
    // and w 0 gives the natural width.
    c->cellW = c->w < 1 ? natural_w - 2 * c->w : c->w;
    c->cellH = c->h < 1 ? natural_h - 2 * c->h : c->h;
    c->cellW = std::max(c->cellW, 1);
    c->cellH = std::max(c->cellH, 1);
    // A negative offset centres: cellW 60 with textW 40 gives 10.
    c->textX = c->tx < 0 ? (c->cellW - c->textW) / 2 : c->tx;
    c->textY = c->ty < 0 ? (c->cellH - c->textH) / 2 : c->ty;
    if (control && c->px < 0)
        c->picX = c->type == AKTYPE_LISTBOX ? 0 : c->cellW - c->picW;  // controls sit at the right
    else
        c->picX = c->px < 0 ? (c->cellW - c->picW) / 2 : c->px;
    c->picY = c->py < 0 ? (c->cellH - c->picH) / 2 : c->py;
    if (c->type == AKTYPE_BACKGR) {
        c->cellX = c->cellY = 0;
    } else {
        c->cellX = align(c->x, c->cellW, s->width, (c->flags & CF_HCENTER) != 0, (c->flags & CF_RALIGN) != 0);
        c->cellY = align(c->y, c->cellH, s->height, (c->flags & CF_VCENTER) != 0, (c->flags & CF_BALIGN) != 0);
    }

    if (c->type == AKTYPE_EDITBOX || c->type == AKTYPE_LISTBOX) {
        PXCONTROL *ctl = control_of(s, c->type);
        int32_t ix = c->picX + ctl->marginX, iy = c->picY + ctl->marginY;
        int32_t iw = c->picW - 2 * ctl->marginX, ih = c->picH - 2 * ctl->marginY;
        // The inner map is the control picture minus its margins on each side, placed on the scene
        // map. It is kept at least 1 by 1.
        c->inner = PxAllocSubPix(s->pix, c->cellX + ix, c->cellY + iy, std::max(iw, 1), std::max(ih, 1));
        if (c->inner == nullptr)
            return SetLastMsgError(PXERR_ALLOCSUBPIX, c->cellX + ix, c->cellY + iy, iw, ih);
        // The undo buffer is allocated zeroed when the cell has none. free_cell releases it, so a
        // rebuild allocates it again.
        if (c->type == AKTYPE_EDITBOX && c->undo == nullptr) {
            c->undo = static_cast<uint8_t *>(calloc(1, PX_UNDO_BYTES));
            if (c->undo == nullptr)
                return SetLastMsgError("Error allocating undo buffer (%d bytes)", PX_UNDO_BYTES);
            c->undoCount = 0;
        }
    }
    if ((c->flags & CF_DELAY) != 0)
        c->delayEnd = now_ms() + uint32_t(c->bxMax);
    switch (c->type) {
    case AKTYPE_STATIC:
    case AKTYPE_BUTTON:
    case AKTYPE_CHECKBOX:
    case AKTYPE_EDITBOX:
    case AKTYPE_LISTBOX:
    case AKTYPE_TXTMENU:
        // Only these types get a sub-map of their cell on the scene map to draw into.
        c->sub = PxAllocSubPix(s->pix, c->cellX, c->cellY, c->cellW, c->cellH);
        if (c->sub == nullptr)
            return SetLastMsgError(PXERR_ALLOCSUBPIX, c->cellX, c->cellY, c->cellW, c->cellH);
        break;
    default:
        break;
    }
    // PannixBuildScene draws only cells with this mark.
    c->state |= kStateSetUp;
    return 1;
}

// ---- scene start and end ----------------------------------------------------------------------

void release_table(PXSCENE *s, int kind)
{
    // The slot is cleared even when the map is not held. A held table is freed only when its last
    // user lets go. If it was the library's current one, the library falls back to the newest held
    // table, or to null.
    br_pixelmap *pm = s->tables[kind];
    s->tables[kind] = nullptr;
    std::vector<HeldTable> &held = g_engine.tables[kind];
    auto it = std::find_if(held.begin(), held.end(), [pm](const HeldTable &t) { return t.map == pm; });
    if (pm == nullptr || it == held.end() || --it->users > 0)
        return;
    held.erase(it);
    br_pixelmap **library = library_table(kind);
    if (*library == pm)
        *library = held.empty() ? nullptr : held.back().map;
    PxFreePix(pm);
}

// The scene takes the named table, or shares the one the library names when that is a start's.
void hold_table(PXSCENE *s, int kind, const char *name)
{
    // A named table is always loaded as a new held entry, even if one of the same name is held.
    // Without a name the scene shares the library's current table only when some start holds it.
    release_table(s, kind);  // held still when an end callback skipped the last end
    std::vector<HeldTable> &held = g_engine.tables[kind];
    br_pixelmap **library = library_table(kind);
    br_pixelmap *pm = name != nullptr ? PxLoadPix(PxDataPath(name)) : nullptr;
    if (pm != nullptr) {
        held.push_back({pm, 1});
        *library = pm;
        s->tables[kind] = pm;
        return;
    }
    for (HeldTable &t : held)
        if (t.map == *library) {
            t.users++;
            s->tables[kind] = t.map;
        }
}

int start_scene(br_pixelmap *parent, int32_t x, int32_t y, PXSCENE *s)
{
    const px::ScreenDefaults &screen = px::screen_defaults();
    // With direct drawing the screen's depth overrides the scene's; a depth of 0 means 8.
    if (screen.direct_draw != 0)
        s->bits = screen.bits;
    if (s->bits == 0)
        s->bits = 8;
    s->focus = -1;
    s->engineFlags = 0;
    s->parent = parent;
    s->x = x;
    s->y = y;
    set_default_controls(s);
    const char *const table_names[3] = {s->palette, s->blendTable, s->shadeTable};
    for (int kind = 0; kind < 3; kind++)
        hold_table(s, kind, table_names[kind]);
    if (s->fontName != nullptr) {
        s->fontSet = PxLoadFontset(PxDataPath(s->fontName), 0, nullptr);
        if (s->fontSet == nullptr)
            return 0;
    }
#ifdef PANNIX_HAVE_RENDERER
    // A scene asks for a renderer only once; its type is pushed even when an older scene already
    // runs the same type.
    if ((s->flags & PXS_RENDERER) != 0 && s->rendererType == 0) {
        s->rendererType = renderer_type_of(s->bits);
        g_engine.renderers.push_back(s->rendererType);
        run_renderer_for_newest();
    }
#endif
    if (parent != nullptr) {
        // A negative position centres: a scene 200 wide on a 640-wide parent starts at 220.
        if (s->x < 0)
            s->x = (parent->width - s->width) / 2;
        if (s->y < 0)
            s->y = (parent->height - s->height) / 2;
    } else {
        if (s->x < 0)
            s->x = (GetSystemMetrics(SM_CXSCREEN) - s->width) / 2;
        if (s->y < 0)
            s->y = (GetSystemMetrics(SM_CYSCREEN) - s->height) / 2;
    }
    // A scene without cells starts with no pixel map at all.
    if (s->cells == nullptr)
        return 1;
    // Both sides must lie in 1..0x7FFF.
    if (s->width <= 0 || s->height <= 0 || s->width > 0x7FFF || s->height > 0x7FFF)
        return SetLastMsgError(PXERR_ALLOCPIX, s->width, s->height, s->bits);
    const int32_t type = pixel_type_of(s->bits);
    // With a parent, the scene draws straight into a sub-map of it at its position, unless
    // PXS_OWN8BIT asks for a map of its own. Without a parent it gets a DIB-backed map for its
    // window.
    if (parent != nullptr) {
        if ((s->flags & PXS_OWN8BIT) != 0)
            s->pix = PxAllocPix(BR_PMT_INDEX_8, s->width, s->height, nullptr, 0);
        else
            s->pix = PxAllocSubPix(parent, s->x, s->y, s->width, s->height);
    } else {
        DIBUFFER *dib = nullptr;
        s->pix = PxCreatePixAndDib(type, s->width, s->height, &dib);
        if (s->pix == nullptr)
            return SetLastMsgError("Error creating dib buffer: %d x %d / %d  (%d bytes)", s->width, s->height,
                                   s->bits, s->width * s->height * ((s->bits + 7) / 8));
        if (dib == nullptr)
            return SetLastMsgError("Error creating BITMAPINFOHEADER: %d x %d / %d", s->width, s->height, s->bits);
        // The palette is copied only when the library's palette has at least 256 entries.
        if (s->bits == 8 && pMsgPalette != nullptr && pMsgPalette->pixels != nullptr &&
            pMsgPalette->width * pMsgPalette->height >= 256)
            memcpy(dib->bmiColors, pMsgPalette->pixels, sizeof dib->bmiColors);
        s->dib = dib;
        s->dibPixels = dib->pBits;
        s->flags &= ~uint32_t(PXS_OWN8BIT);
    }
    if (s->pix == nullptr)
        return SetLastMsgError(PXERR_ALLOCPIX, s->width, s->height, type);
    if (s->startProc != nullptr) {
        // A start callback that returns 0 or more replaces the cell set-up, and its value is the
        // start's result.
        int32_t r = s->startProc(s);
        if (r >= 0)
            return r;
    }
    // Cells are set up in order, and the first one that fails fails the start. Focus goes to the
    // first enabled focusable cell, or, when firstFocus is set, to the cell with that id.
    for (int32_t i = 0; i < s->cellCount; i++) {
        PXCELLA *c = &s->cells[i];
        if (setup_cell(s, c) == 0)
            return 0;
        if (s->focus < 0 && (c->flags & CF_FOCUSABLE) != 0 && (c->flags & CF_DISABLED) == 0 &&
            (s->firstFocus == 0 || s->firstFocus == c->id))
            s->focus = i;
    }
    s->showX = s->showY = 0;
    s->showW = s->width;
    s->showH = s->height;
    return 1;
}

int fail_start(PXSCENE *s)
{
    // Unless PXS_NOEXIT is set, the error is shown and the process ends with code 10; the return
    // is reached only with that flag.
    end_scene(s);
    if ((s->flags & PXS_NOEXIT) == 0) {
        ShowLastMsgError();
        ExitProcess(10);
    }
    return 0;
}

bool create_window(PXSCENE *s, HWND parentWindow)
{
    // The class is registered once per process, on the first window.
    if (!g_engine.class_registered) {
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PannixWndProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        if (RegisterClassA(&wc) == 0)
            return SetLastMsgError("Error registering window class: '%s'", kClassName), false;
        g_engine.class_registered = true;
    }
    DWORD style = WS_POPUP | ((s->flags & PXS_DLGFRAME) != 0 ? WS_DLGFRAME : 0);
    RECT r = {0, 0, s->width, s->height};
    // The window is enlarged by its frame so that its client area matches the scene's size.
    AdjustWindowRectEx(&r, style, FALSE, WS_EX_TOPMOST);
    HWND w = CreateWindowExA(WS_EX_TOPMOST, kClassName, s->title != nullptr ? s->title : "", style, s->x, s->y,
                             r.right - r.left, r.bottom - r.top, parentWindow, nullptr, nullptr, nullptr);
    if (w == nullptr)
        return SetLastMsgError("Error creating window: %dx%d", s->width, s->height), false;
    // The window procedure finds the scene through this slot; KillPannix clears it before
    // destroying the window.
    SetWindowLongPtrA(w, GWLP_USERDATA, LONG_PTR(s));
    if (s->wndProc != nullptr)
        SetWindowLongPtrA(w, GWLP_WNDPROC, LONG_PTR(s->wndProc));
    s->window = w;
    s->dc = GetDC(w);
    px::ScreenDefaults &screen = px::screen_defaults();
    // Direct drawing is tried only for the first window. If either step fails it is turned off for
    // good.
    if (!g_engine.first_window_done) {
        g_engine.first_window_done = true;
        if (screen.direct_draw != 0) {
            int32_t bits = s->bits;
            if (!px::dd_screen_setup(w, s->width, s->height, &bits) || !px::dd_surface_setup(w, s->width, s->height))
                screen.direct_draw = 0;  // frames go through the window's device context
        }
    }
    return true;
}
}  // namespace

PXCONTROL *control_of(PXSCENE *s, int32_t type)
{
    // A scene's own control structure wins over its default slot. Other types have no control and
    // give null.
    switch (type) {
    case AKTYPE_CHECKBOX:
        return s->checkBox != nullptr ? s->checkBox : &s->controls[0];
    case AKTYPE_EDITBOX:
        return s->editBox != nullptr ? s->editBox : &s->controls[1];
    case AKTYPE_LISTBOX:
        return s->listBox != nullptr ? s->listBox : &s->controls[2];
    default:
        return nullptr;
    }
}
uint32_t now_ms()
{
    return timeGetTime();
}
void post_command(PXSCENE *s, int32_t command)
{
    // The command arrives as a WM_KEYDOWN with the command as its key code; 0 posts nothing.
    if (command != 0)
        PostMessageA(s->window, WM_KEYDOWN, WPARAM(uint32_t(command)), 0);
}

// The font number of a cell: 256 or more is the address of a byte holding it.
intptr_t font_of(const PXCELLA *c)
{
    return c->font >= 256 ? intptr_t(*reinterpret_cast<const uint8_t *>(c->font)) : c->font;
}

bool select_font(PXSCENE *s, intptr_t number)
{
    // False when the scene has no font set or the number selects no font.
    return s->fontSet != nullptr && PxSelectFont(s->fontSet, number) != nullptr;
}

void end_scene(PXSCENE *s)
{
    // A callback that returns 0 or more skips the whole end and leaves PXS_STARTED set.
    if ((s->flags & PXS_STARTED) == 0)
        return;
    if (s->endProc != nullptr && s->endProc(s) >= 0)
        return;
    if ((s->engineFlags & kSceneLayout) != 0)
        g_engine.layout_mode = false;  // the mode ends with the scene that turned it on
    s->engineFlags = 0;
    // Each cell is freed before its own free callback runs.
    for (int32_t i = 0; s->cells != nullptr && i < s->cellCount; i++) {
        PXCELLA *c = &s->cells[i];
        free_cell(c);  // texts a cell file gave stay for the next start
        if (c->freeProc != nullptr)
            c->freeProc(s, c);
    }
    if (s->dib != nullptr) {
        s->dib->pBits = nullptr;  // the pixel block is the scene map's
        KillDIBuffer(s->dib);
    }
    if (s->pix != nullptr)
        PxFreePix(s->pix);
    s->dib = nullptr;
    s->dibPixels = nullptr;
    s->pix = nullptr;
    // Control pictures are freed from the scene's own structures and from the default slots alike,
    // and cleared so the next start loads them again.
    for (PXCONTROL *ctl : {s->checkBox, s->editBox, s->listBox, &s->controls[0], &s->controls[1], &s->controls[2]})
        if (ctl != nullptr && ctl->pic != nullptr) {
            PxFreePix(ctl->pic);
            ctl->pic = nullptr;
        }
    s->background = nullptr;
    if (s->fontSet != nullptr)
        PxKillFontset(s->fontSet);
    s->fontSet = nullptr;
    if (s->rendererType != 0) {
        auto &held = g_engine.renderers;
        // Only the newest entry of this type is removed: [4,5,4] becomes [4,5], and the renderer
        // switches to 5.
        auto it = std::find(held.rbegin(), held.rend(), s->rendererType);
        if (it != held.rend())
            held.erase(std::next(it).base());
        run_renderer_for_newest();
    }
    s->rendererType = 0;
    // Last: the cells' pictures may name the palette.
    for (int kind = 0; kind < 3; kind++)
        release_table(s, kind);
    s->focus = -1;
    s->flags &= ~uint32_t(PXS_STARTED | kStateQuit);
}
}  // namespace px

// ---- exports ----------------------------------------------------------------------------------

VOK_EXPORT int StartPannix(br_pixelmap *parent, int32_t x, int32_t y, PXSCENE *scene, uint32_t flags)
{
    if (scene == nullptr)
        return 0;
    if ((scene->flags & PXS_STARTED) != 0)
        px::end_scene(scene);  // a second start of a running scene begins afresh
    if (flags != 0)
        scene->flags = flags;  // after the end: new flags must not hide a running start
    // STARTED is set before the start, so that fail_start's end_scene also frees what a half-done
    // start left.
    scene->flags = (scene->flags | PXS_STARTED) & ~px::kStateQuit;
    const int result = px::start_scene(parent, x, y, scene);
    // A failed start does not return here unless PXS_NOEXIT is set.
    if (result == 0)
        return px::fail_start(scene);
    return result;
}

VOK_EXPORT int StartPannixW(br_pixelmap *parent, int32_t x, int32_t y, PXSCENE *scene, HWND parentWindow,
                            uint32_t flags)
{
    if (StartPannix(parent, x, y, scene, flags) == 0)
        return 0;
    // A failed window ends the scene that has just started.
    if (!px::create_window(scene, parentWindow))
        return px::fail_start(scene);
    return 1;
}

VOK_EXPORT int StartPannixWL(br_pixelmap *parent, int32_t x, int32_t y, PXSCENE *scene, HWND parentWindow,
                             uint32_t flags)
{
    if (StartPannixW(parent, x, y, scene, parentWindow, flags) == 0)
        return 0;
    // The scene runs in its own message loop, whose result is returned.
    return PannixMsgLoop(scene);
}

VOK_EXPORT int KillPannix(PXSCENE *scene)
{
    if (scene == nullptr)
        return 0;
    // Cleared before the window is destroyed, so nothing reaches the scene through it afterwards.
    // The result is always 0.
    HWND window = scene->window;
    scene->window = nullptr;
    if (window != nullptr && IsWindow(window)) {
        // Unhooked first: the window's end then neither ends the scene again nor posts WM_QUIT.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        if (scene->dc != nullptr)
            ReleaseDC(window, scene->dc);
        DestroyWindow(window);
    }
    scene->dc = nullptr;
    px::end_scene(scene);
    return 0;
}

VOK_EXPORT int KillPannixW(PXSCENE *scene)
{
    if (scene == nullptr)
        return 0;
    if (scene->window != nullptr)
        DestroyWindow(scene->window);  // its WM_DESTROY ends the scene
    // By now the window is gone, so KillPannix only calls end_scene, which returns at once when
    // WM_DESTROY has already ended the scene.
    return KillPannix(scene);
}

VOK_EXPORT PXCELLA *PannixFindCella(PXSCENE *scene, int32_t id)
{
    // Id 0 never matches; the first cell with the id is returned.
    if (scene == nullptr || scene->cells == nullptr || id == 0)
        return nullptr;
    for (int32_t i = 0; i < scene->cellCount; i++)
        if (scene->cells[i].id == id)
            return &scene->cells[i];
    return nullptr;
}

VOK_EXPORT int ToggleSaveMode(void)
{
    px::g_engine.save_mode = !px::g_engine.save_mode;
    // Returns the new state: 1 when save mode is now on.
    return px::g_engine.save_mode ? 1 : 0;
}

VOK_EXPORT int PannixLayoutMode(void)
{
    return px::g_engine.layout_mode ? 1 : 0;
}

VOK_EXPORT int PannixBuildScene(PXSCENE *scene)
{
    // Only a started scene that has not been asked to quit is built.
    if (scene == nullptr || (scene->flags & PXS_STARTED) == 0 || (scene->flags & px::kStateQuit) != 0)
        return 0;
    int result = 1;
    int32_t leader = 0;
    for (int32_t i = 0; scene->cells != nullptr && i < scene->cellCount; i++) {
        PXCELLA *c = &scene->cells[i];
        const uint32_t start = px::now_ms();
        if ((c->flags & CF_REBUILD) != 0) {
            // free_cell frees this picture, so the scene must not keep naming it.
            if (scene->background != nullptr && scene->background == c->pic)
                scene->background = nullptr;  // the set-up names it again if it still loads
            px::free_cell(c);
            if (px::setup_cell(scene, c) == 0)
                c->flags |= CF_DISABLED;  // a cell that no longer sets up is left out
        }
        // A cell without CF_LINK leads the linked cells after it, which are drawn with its index.
        // A disabled cell still takes the lead.
        if ((c->flags & CF_LINK) == 0)
            leader = i;
        if ((c->flags & CF_DISABLED) != 0 || (c->state & px::kStateSetUp) == 0)
            continue;
        // A failed draw sets the result to 0, but the remaining cells are still drawn. drawTime
        // includes any rebuild.
        if (px::draw_cell(scene, c, (c->flags & CF_LINK) != 0 ? leader : i) == 0)
            result = 0;
        c->drawTime = px::now_ms() - start;
    }
    return result;
}

VOK_EXPORT void PaintMsgScreen(HDC dc, PXSCENE *scene)
{
    // Only a scene with its own DIB, that is one started without a parent, is painted here.
    if (scene == nullptr || scene->dib == nullptr)
        return;
    if (px::screen_defaults().direct_draw != 0) {
        AmsgFlipScreen(scene);
        return;
    }
    // The scene's DIB is drawn 1:1 over its whole size.
    StretchDIBits(dc, 0, 0, scene->width, scene->height, 0, 0, scene->width, scene->height, scene->dibPixels,
                  reinterpret_cast<const BITMAPINFO *>(scene->dib), DIB_RGB_COLORS, SRCCOPY);
}
