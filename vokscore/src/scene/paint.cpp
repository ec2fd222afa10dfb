// Drawing a session's ikons (pictures, texts, list, edit and scroll controls with their arrows, hover
// frames), painting sessions, building the scene, and composing and painting the scene picture.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brondel/brpixmap.h"
#include "controls.h"
#include "media_layer.h"
#include "pannix/pannix.h"
#include "scenestate.h"
#include "texts.h"

namespace vok {

std::string fit_to_width(const std::string &text, int width)
{
    if (PxGetTextWidth(text.c_str()) <= width)
        return text;
    std::string cut = text;
    while (!cut.empty()) {
        cut.pop_back();
        while (!cut.empty() && cut.back() == ' ')
            cut.pop_back();
        if (PxGetTextWidth((cut + "...").c_str()) <= width)
            return cut + "...";
    }
    return "";
}

namespace {

void draw_ikon(VokScene *scene, VokSession *s, VokIkon *k);

// Shows an arrow ikon of a list or scroll view, or hides it giving back what lay under it. A shown
// one is drawn at once: the paint under way may have passed it already, and the loop may sleep next.
void set_arrow(VokScene *scene, VokSession *s, VokIkon *arrow, bool shown)
{
    bool hidden = (arrow->state & VOK_IST_HIDDEN) != 0;
    if (shown == !hidden)
        return;
    if (shown) {
        arrow->state = (arrow->state & ~uint32_t(VOK_IST_HIDDEN)) | VOK_IST_REDRAW;
        VokRect r = arrow->placeRect;
        if (intersect(r, VokRect{s->scrollX, s->scrollY, s->place.width, s->place.height}))
            draw_ikon(scene, s, arrow);
        return;
    }
    arrow->state |= VOK_IST_HIDDEN;
    VokRect r = arrow->drawnRect;
    CopyRectangle(s->pix, r.x - s->scrollX, r.y - s->scrollY, s->backgroundPix, r.x, r.y, r.width, r.height);
    VokRect sr{r.x - s->scrollX + s->place.x, r.y - s->scrollY + s->place.y, r.width, r.height};
    VokAddSceneDirtyRect(scene, &sr);
}

// The arrows of a control: the ikons linked to it with the Up and Down keys.
void set_arrows(VokScene *scene, VokSession *s, VokIkon *k, bool upShown, bool downShown)
{
    for (int i = 0; i < s->ikonCount; i++) {
        VokIkon *a = &s->ikons[i];
        if (a->linked != k || !(a->state & VOK_IST_SETUP) || (a->state & VOK_IST_INACTIVE))
            continue;
        if (a->key == VK_UP)
            set_arrow(scene, s, a, upShown);
        else if (a->key == VK_DOWN)
            set_arrow(scene, s, a, downShown);
    }
}

// One line of a control in font `font`, aligned inside the clip picture `clip` at height y; a line
// wider than the clip ends in "..." where it reaches the edge.
void control_line(br_pixelmap *clip, uint32_t align, int font, int y, const char *text)
{
    SceneEngine &e = engine();
    if (!e.fonts || !PxSelectFont(e.fonts, font))
        return;
    std::string fitted = fit_to_width(text, clip->width);
    text = fitted.c_str();
    int x = 0, w = PxGetTextWidth(text);
    if (align & VOK_ALIGN_HCENTRE)
        x = (clip->width - w) / 2;
    else if (align & VOK_ALIGN_RIGHT)
        x = clip->width - w;
    PxShowText(clip, x, y, text);
}

// Line height of a control's font: its glyph height, at least 1.
int line_height(int font)
{
    SceneEngine &e = engine();
    if (!e.fonts || !PxSelectFont(e.fonts, font))
        return 16;
    return std::max<int>(PxGetTextHeight1(), 1);
}

}  // namespace

int list_row_height(VokIkon *k)
{
    VokList *l = k && k->type == VOK_IKON_LIST ? list_of(k) : nullptr;
    if (l && l->rowHeight > 0)
        return l->rowHeight;
    return k ? line_height(k->font) : 16;
}

namespace {

// Lists, edit fields and scroll views draw their own text, clipped to the ikon. False for other
// ikons (and controls without their record).
bool draw_control(VokScene *scene, VokSession *s, VokIkon *k, VokRect r)
{
    VokList *list = k->type == VOK_IKON_LIST ? list_of(k) : nullptr;
    VokEdit *edit = k->type == VOK_IKON_EDIT ? edit_of(k) : nullptr;
    VokScroll *view = k->type == VOK_IKON_SCROLL ? scroll_of(k) : nullptr;
    if (!list && !edit && !view)
        return false;
    // An edit field's text keeps clear of its frame.
    if (edit && r.width > 2 * kEditInset)
        r.x += kEditInset, r.width -= 2 * kEditInset;
    // Only the part inside the session picture is drawn into.
    VokRect c = r;
    // Rows set closer than the font's height keep their descenders below the last one.
    if (list && list->rowHeight > 0)
        c.height += std::max(0, line_height(k->font) - list->rowHeight);
    c.x = std::max(r.x, 0), c.y = std::max(r.y, 0);
    c.width = std::min<int>(r.x + r.width, s->pix->width) - c.x;
    c.height = std::min<int>(r.y + c.height, s->pix->height) - c.y;
    br_pixelmap *clip = c.width > 0 && c.height > 0 ? PxAllocSubPix(s->pix, c.x, c.y, c.width, c.height) : nullptr;
    int ox = r.x - c.x, oy = r.y - c.y; // where the ikon's corner lies in the clip
    if (list) {
        int h = list_row_height(k);
        int rows = std::max(0, std::min(list->visible, list->count - list->first));
        int y = oy;
        if (k->textAlign & VOK_ALIGN_VCENTRE)
            y += (r.height - rows * h) / 2;
        for (int i = 0; clip && i < rows; i++, y += h) {
            int row = list->first + i;
            const char *t = list->rows + size_t(row) * size_t(list->rowSize);
            size_t n = strnlen(t, size_t(list->rowSize));
            std::string text(t + std::min(size_t(std::max(list->offset, 0)), n), t + n);
            control_line(clip, uint32_t(k->textAlign), row == list->selected ? k->focusFont : k->font, y,
                         text.c_str());
        }
        set_arrows(scene, s, k, list->first > 0, list->first + list->visible < list->count);
    } else if (edit) {
        if (clip && edit->text && engine().fonts && PxSelectFont(engine().fonts, edit->font)) {
            int th = PxGetTextHeight1();
            int y = oy + ((k->textAlign & VOK_ALIGN_VCENTRE) ? (r.height - th) / 2 : 0);
            PxShowText(clip, ox - edit->scroll, y, edit->text);
            if (edit->caretShown && engine().focusSession == s) {
                std::string head(edit->text, size_t(std::clamp<int>(edit->caret, 0, int(strlen(edit->text)))));
                int cx = ox - edit->scroll + PxGetTextWidth(head.c_str());
                PxFillPixRect(clip, cx, y, 2, th, k->borderColour ? k->borderColour : 0xFFFF);
            }
        }
    } else {
        std::vector<std::string> lines;
        for (const char *p = k->shownText; p;) {
            const char *end = strchr(p, '\n');
            lines.emplace_back(p, end ? size_t(end - p) : strlen(p));
            p = end ? end + 1 : nullptr;
        }
        int h = line_height(k->font);
        int y = oy;
        for (int i = view->first; clip && i < int(lines.size()) && i < view->first + view->visible; i++, y += h)
            control_line(clip, uint32_t(k->textAlign) | (k->flags & VOK_IK_HCENTRE ? VOK_ALIGN_HCENTRE : 0u), k->font,
                         y, lines[size_t(i)].c_str());
        if (!(k->flags & VOK_IK_ARROWSKEPT))
            set_arrows(scene, s, k, view->first > 0, view->first + view->visible < view->length);
    }
    if (clip)
        PxFreePixNP(clip);
    return true;
}

// The hover look: a dashed frame two pixels inside the rectangle, unlike the chosen value's whole
// frame on its edge.
void hover_frame(br_pixelmap *pm, const VokRect &r, uint32_t colour)
{
    int x0 = r.x + 2, y0 = r.y + 2, x1 = r.x + r.width - 3, y1 = r.y + r.height - 3;
    if (x1 - x0 < 2 || y1 - y0 < 2)
        return;
    for (int x = x0; x <= x1; x++)
        if ((x - x0) % 4 < 2) {
            PxFillPixRect(pm, x, y0, 1, 1, colour);
            PxFillPixRect(pm, x, y1, 1, 1, colour);
        }
    for (int y = y0; y <= y1; y++)
        if ((y - y0) % 4 < 2) {
            PxFillPixRect(pm, x0, y, 1, 1, colour);
            PxFillPixRect(pm, x1, y, 1, 1, colour);
        }
}

void draw_ikon(VokScene *scene, VokSession *s, VokIkon *k)
{
    SceneEngine &e = engine();
    VokRect r = k->placeRect;
    r.x -= s->scrollX, r.y -= s->scrollY;
    // What lay under the ikon comes back first (its old place too when it moved).
    if (k->state & VOK_IST_MOVED) {
        VokRect o = k->drawnRect;
        CopyRectangle(s->pix, o.x - s->scrollX, o.y - s->scrollY, s->backgroundPix, o.x, o.y, o.width, o.height);
        VokRect so{o.x - s->scrollX + s->place.x, o.y - s->scrollY + s->place.y, o.width, o.height};
        VokAddSceneDirtyRect(scene, &so);
    }
    CopyRectangle(s->pix, r.x, r.y, s->backgroundPix, k->placeRect.x, k->placeRect.y, r.width, r.height);
    bool focused = s->focused == k;
    if (focused && (k->flags & VOK_IK_FOCUSFILL))
        PxFillPixRect(s->pix, r.x, r.y, r.width, r.height, k->fillColour);
    br_pixelmap *pm = focused && k->focusPix && !(k->flags & VOK_IK_KEEP) ? k->focusPix : k->pix;
    if (pm) {
        if (pm == k->pix && k->pixMovie)
            pm->pixels = k->pixMovie->pixels;
        if (pm == k->focusPix && k->focusPixMovie)
            pm->pixels = k->focusPixMovie->pixels;
        int pw = std::min<int>(pm->width, r.width), ph = std::min<int>(pm->height, r.height);
        int dx = r.x + (r.width - pw) / 2, dy = r.y + (r.height - ph) / 2;
        if (k->flags & VOK_IK_PLAIN)
            CopyRectangle(s->pix, dx, dy, pm, 0, 0, pw, ph);
        else
            CopyRectTransparent0(s->pix, dx, dy, pm, 0, 0, pw, ph);
    }
    if (draw_control(scene, s, k, r)) {
        // drawn with its rows, selection, caret or window
    } else if (k->shownText && e.fonts && PxSelectFont(e.fonts, focused ? k->focusFont : k->font)) {
        int tw, th;
        PxGetTextWHMl(k->shownText, &tw, &th);
        int tx = r.x, ty = r.y;
        if (k->textAlign & VOK_ALIGN_HCENTRE)
            tx += (r.width - tw) / 2;
        else if (k->textAlign & VOK_ALIGN_RIGHT)
            tx += r.width - tw;
        if (k->textAlign & VOK_ALIGN_VCENTRE)
            ty += (r.height - th) / 2;
        else if (k->textAlign & VOK_ALIGN_BOTTOM)
            ty += r.height - th;
        PxShowTextMl(s->pix, tx, ty, k->shownText);
    }
    if ((focused && (k->flags & VOK_IK_FOCUSBORDER)) || (k->flags & VOK_IK_BORDER))
        PxBorder(s->pix, r.x, r.y, r.width, r.height, k->borderColour);
    else if (e.hovered == k && has_hover_look(k))
        hover_frame(s->pix, r, (k->flags & VOK_IK_FOCUSBORDER) ? k->borderColour : k->fillColour);
    k->drawnRect = k->placeRect;
    k->state &= ~uint32_t(VOK_IST_REDRAW | VOK_IST_MOVED);
    VokRect sr{r.x + s->place.x, r.y + s->place.y, r.width, r.height};
    VokAddSceneDirtyRect(scene, &sr);
}

void run_frame_procs(VokSession *s, bool start)
{
    for (VokSessionProc *p = s->procs; p;) {
        VokProcRoutine fn = start ? p->frameStartProc : p->frameEndProc;
        if (fn && fn(p) < 0)
            p = RemoveProcFromSession(s, p);
        else
            p = p->next;
    }
}

}  // namespace

void paint_session(VokScene *scene, VokSession *s)
{
    if (!(s->state & VOK_SST_BUILT) || (s->state & VOK_SST_NOTSHOWN))
        return;
    if (s->state & VOK_SST_PENDING) {
        s->state &= ~uint32_t(VOK_SST_PENDING);
        s->state ^= VOK_SST_HIDDEN;
        // Hiding gives back what lay under the session; showing draws it whole.
        VokAddSceneDirtyRect(scene, &s->place);
        if (!(s->state & VOK_SST_HIDDEN))
            s->state |= VOK_SST_FULL;
    }
    if (s->state & VOK_SST_HIDDEN)
        return;
    if (s->paintDepth++ == 0)
        run_frame_procs(s, true);
    bool full = (s->state & VOK_SST_FULL) != 0;
    if (full) {
        CopyRectangle(s->pix, 0, 0, s->backgroundPix, s->scrollX, s->scrollY, s->place.width, s->place.height);
        s->state &= ~uint32_t(VOK_SST_FULL);
        VokAddSceneDirtyRect(scene, &s->place);
    }
    VokRect view{s->scrollX, s->scrollY, s->place.width, s->place.height};
    for (int i = 0; i < s->ikonCount; i++) {
        VokIkon *k = &s->ikons[i];
        if (!(k->state & VOK_IST_SETUP) || (k->state & (VOK_IST_INACTIVE | VOK_IST_HIDDEN)))
            continue;
        if (k->pixMovie && !(k->flags & VOK_IK_KEEP)) {
            PlayMovie(k->pixMovie);
            if (!(k->pixMovie->flags & PMV_NOFRAME))
                k->state |= VOK_IST_REDRAW;
        }
        if (k->focusPixMovie && s->focused == k && !(k->flags & VOK_IK_KEEP)) {
            PlayMovie(k->focusPixMovie);
            if (!(k->focusPixMovie->flags & PMV_NOFRAME))
                k->state |= VOK_IST_REDRAW;
        }
        VokRect r = k->placeRect;
        if (!intersect(r, view))
            continue;
        if (full || (k->state & VOK_IST_REDRAW))
            draw_ikon(scene, s, k);
    }
    if (--s->paintDepth == 0)
        run_frame_procs(s, false);
}

}  // namespace vok

using namespace vok;

VOK_EXPORT int MnuBuildScene(void)
{
    SceneEngine &e = engine();
    VokScene *scene = e.running;
    if (!scene || scene->sessionCount <= 0 || !(scene->sessions[0].state & VOK_SST_BUILT))
        return 0;
    if (e.pendingSwitch && timeGetTime() - e.pendingSince >= 500) {
        e.pendingSwitch = false;
        if (e.page)
            HideSession(e.page);
        e.page = e.pendingPage;
        if (e.page)
            ShowSession(e.page);
    }
    e.busy = true;
    for (int i = 1; i < scene->sessionCount; i++)
        paint_session(scene, &scene->sessions[i]);
    // The first session's dirty places come back from its background before its own ikons.
    VokSession *f = &scene->sessions[0];
    if (!(f->state & VOK_SST_FULL))
        for (int i = 0; i < f->dirtyCount; i++) {
            VokRect r = f->dirty[i];
            CopyRectangle(f->pix, r.x, r.y, f->backgroundPix, r.x, r.y, r.width, r.height);
            for (int j = 0; j < f->ikonCount; j++) {
                VokIkon *k = &f->ikons[j];
                VokRect kr = k->drawnRect;
                if ((k->state & VOK_IST_SETUP) && !(k->state & (VOK_IST_INACTIVE | VOK_IST_HIDDEN)) &&
                    intersect(kr, r))
                    k->state |= VOK_IST_REDRAW;
            }
        }
    paint_session(scene, f);
    e.busy = false;
    return (f->state & VOK_SST_DIRTY) != 0;
}

VOK_EXPORT int MnuBuildPic(VokScene *scene)
{
    if (!scene || scene->sessionCount <= 0)
        return 0;
    VokSession *f = &scene->sessions[0];
    // A kept scene (ended with its DIB freed) has no picture to build.
    if (!f->pix || (f->state & (VOK_SST_HIDDEN | VOK_SST_NOTSHOWN)))
        return 0;
    for (int i = 1; i < scene->sessionCount; i++) {
        VokSession *s = &scene->sessions[i];
        if (!(s->state & VOK_SST_BUILT) || (s->state & (VOK_SST_HIDDEN | VOK_SST_NOTSHOWN)) || !s->pix) {
            clear_dirty(s);
            continue;
        }
        if (!(s->state & VOK_SST_DIRTY))
            continue;
        // Every place the first session restored is composed again.
        for (int j = 0; j < f->dirtyCount || (f->state & VOK_SST_FULL && j == 0); j++) {
            VokRect r = (f->state & VOK_SST_FULL) ? s->place : f->dirty[j];
            if (!intersect(r, s->place))
                continue;
            s->blitter(f->pix, r.x, r.y, s->pix, r.x - s->place.x, r.y - s->place.y, r.width, r.height, 255);
            if (f->state & VOK_SST_FULL)
                break;
        }
        clear_dirty(s);
    }
    return 1;
}

VOK_EXPORT uint32_t MnuPaintScreen(VokScene *scene, int all)
{
    if (!scene || !MnuBuildPic(scene))
        return 0;
    VokSession *f = &scene->sessions[0];
    DIBUFFER *dib = scene->dib;
    if (dib && scene->dc) {
        int H = dib->bmiHeader.biHeight < 0 ? -dib->bmiHeader.biHeight : dib->bmiHeader.biHeight;
        // A scene's own window starts where the scene does; over the popup it sits at its place.
        bool own = (scene->flags & VOK_SCENE_OWNWINDOW) != 0;
        int ox = own ? 0 : scene->curX, oy = own ? 0 : scene->curY;
        if (all || own) {
            StretchDIBits(scene->dc, ox, oy, scene->curWidth, scene->curHeight, 0, 0,
                          scene->curWidth, scene->curHeight, dib->pBits, reinterpret_cast<BITMAPINFO *>(dib),
                          DIB_RGB_COLORS, SRCCOPY);
        } else if (f->dirtyBounds[2] > f->dirtyBounds[0] && f->dirtyBounds[3] > f->dirtyBounds[1]) {
            int x = f->dirtyBounds[0], y = f->dirtyBounds[1];
            int w = f->dirtyBounds[2] - x, h = f->dirtyBounds[3] - y;
            // Bottom-up DIB: the source y counts from its bottom line.
            StretchDIBits(scene->dc, ox + x, oy + y, w, h, x, H - y - h, w, h, dib->pBits,
                          reinterpret_cast<BITMAPINFO *>(dib), DIB_RGB_COLORS, SRCCOPY);
        }
    }
    clear_dirty(f);
    uint32_t now = timeGetTime();
    return now ? now : 1;
}
