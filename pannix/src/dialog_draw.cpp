// The dialog engine's drawing: each cell of a frame by its type (pictures and movies, check, edit and
// list boxes, the scrolling background), its outline, and the grab of movie frames to files.
#include <string.h>

#include <algorithm>
#include <string>

#include "brondel/brpixmap.h"
#include "dialog_engine.h"
#include "pannix/pannix.h"
#include "pannix/pxdialog.h"
#include "pxstate.h"
#include "win32/windows.h"

namespace px {

namespace {

// Compares tick times so that they still work when the 32-bit millisecond counter wraps: with now
// 5 and when 0xFFFFFFF0 the difference is 21, which is non-negative, so the time counts as due.
bool due(uint32_t now, uint32_t when)
{
    return int32_t(now - when) >= 0;
}
// Text is drawn only when the cell has text, there is a target pixmap and the cell's font can be
// selected.
void draw_text(PXSCENE *s, PXCELLA *c, br_pixelmap *target)
{
    if (c->text != nullptr && target != nullptr && select_font(s, font_of(c)))
        PxShowTextMl(target, c->textX, c->textY, c->text);
}
// With a sub-pixmap the cell draws in that pixmap's own coordinates from 0,0; without one it draws
// into the scene pixmap at the cell's position.
void outline(PXSCENE *s, PXCELLA *c, bool focused)
{
    br_pixelmap *target = c->sub != nullptr ? c->sub : s->pix;
    const int32_t ox = c->sub != nullptr ? 0 : c->cellX, oy = c->sub != nullptr ? 0 : c->cellY;
    // In layout mode only the focused cell gets an outline, and every configured border is left
    // out.
    if (g_engine.layout_mode) {
        if (focused)
            PxBorder(target, ox, oy, c->cellW, c->cellH, 0xFFFF);
        return;
    }
    if (focused && (c->flags & CF_BORDERIFCUR) != 0)
        PxBorder(target, ox, oy, c->cellW, c->cellH, s->focusColour);
    else if ((c->flags & CF_BORDER) != 0)
        PxBorder(target, ox, oy, c->cellW, c->cellH, uint32_t(c->bh_fbc));
}

void draw_checkbox(PXSCENE *s, PXCELLA *c)
{
    draw_text(s, c, c->sub);
    PXCONTROL *ctl = control_of(s, c->type);
    if (ctl->pic == nullptr)
        return;
    // The control picture is a column of states, each cellHeight tall, and at least one row is
    // assumed. With a 48-pixel-high picture and cellHeight 16 there are 3 rows, so a bxCur of 5
    // draws row 2 from source y 32.
    const int32_t rows = std::max(1, int32_t(ctl->pic->height) / ctl->cellHeight);
    const int32_t row = std::clamp(c->bxCur, 0, rows - 1);
    CopyRectTransparent0(c->sub, c->picX, c->picY, ctl->pic, 0, row * ctl->cellHeight, ctl->cellWidth,
                         ctl->cellHeight);
}

void draw_editbox(PXSCENE *s, PXCELLA *c, bool focused)
{
    draw_text(s, c, c->sub);
    PXCONTROL *ctl = control_of(s, c->type);
    if (ctl->pic != nullptr) {
        // The part left of the right end repeats as far as the box reaches; the end closes it.
        const int32_t end = std::min<int32_t>(ctl->cellWidth, ctl->pic->width);
        // With a picture 40 wide, cellWidth 8 and picW 100, end is 8 and left is min(32, 92) = 32.
        // Source columns 0 to 31 are then tiled across 92 pixels, and the end piece lands at picX
        // + 92.
        const int32_t left = std::min(int32_t(ctl->pic->width) - end, c->picW - end);
        br_pixelmap *part = left > 0 ? PxAllocSubPix(ctl->pic, 0, 0, ctl->pic->width - end, ctl->cellHeight) : nullptr;
        if (part != nullptr) {
            CopyRectTiled(c->sub, c->picX, c->picY, part, 0, 0, c->picW - end, ctl->cellHeight);
            PxFreePix(part);
        }
        CopyRectangle(c->sub, c->picX + c->picW - end, c->picY, ctl->pic, ctl->pic->width - end, 0, end,
                      ctl->cellHeight);
    }
    const int32_t length = int32_t(strlen(c->file));
    // The cursor is kept within the text, so the prefix below never reads past the terminator.
    c->bxCur = std::clamp(c->bxCur, 0, length);
    if (c->inner == nullptr || !select_font(s, 0))
        return;
    // Scrolled so that the cursor stays visible.
    std::string before(c->file, size_t(c->bxCur));
    const int32_t cursor = PxGetTextWidth(before.c_str());
    // The cursor bar is 2 pixels wide, hence the margin. With an inner width of 100, a cursor at
    // 130 and scroll 0, 130 is greater than 98, so the scroll becomes 32 and the bar sits at 98.
    if (cursor - c->editScroll > c->inner->width - 2)
        c->editScroll = cursor - (c->inner->width - 2);
    if (cursor < c->editScroll)
        c->editScroll = cursor;
    PxShowText(c->inner, -c->editScroll, 0, c->file);
    if (focused) {
        const uint32_t now = now_ms();
        // A blinkTime of zero means blinking has not started yet, so the first focused draw
        // toggles at once. After that the bar flips every 200 ms.
        if (c->blinkTime == 0 || due(now, c->blinkTime + 200)) {
            c->blink ^= 1;
            c->blinkTime = now;
        }
        if (c->blink != 0)
            PxFillPixRect(c->inner, cursor - c->editScroll, 0, 2, c->inner->height, uint32_t(c->bh_fbc));
    }
}

void draw_listbox(PXSCENE *s, PXCELLA *c)
{
    draw_text(s, c, c->sub);
    PXCONTROL *ctl = control_of(s, c->type);
    br_pixelmap *p = ctl->pic;
    if (p != nullptr) {
        // The picture is read as a grid of cellWidth by cellHeight tiles. Column and row 0 hold
        // the top and left edges, column and row 3 the right and bottom edges, and tiling for the
        // middle starts at tile (1,1).
        const int32_t pw = ctl->cellWidth, ph = ctl->cellHeight;
        const int32_t x0 = c->picX, y0 = c->picY, w = c->picW, h = c->picH;
        // Clamped at zero so that a box smaller than two tiles draws no middle or edge strips.
        const int32_t mw = std::max(0, w - 2 * pw), mh = std::max(0, h - 2 * ph);
        CopyRectTiled(c->sub, x0 + pw, y0 + ph, p, pw, ph, mw, mh);               // middle
        CopyRectTiled(c->sub, x0 + pw, y0, p, pw, 0, mw, ph);                     // top
        CopyRectTiled(c->sub, x0 + pw, y0 + h - ph, p, pw, 3 * ph, mw, ph);       // bottom
        CopyRectTiled(c->sub, x0, y0 + ph, p, 0, ph, pw, mh);                     // left
        CopyRectTiled(c->sub, x0 + w - pw, y0 + ph, p, 3 * pw, ph, pw, mh);       // right
        // Corners are copied last, so they cover any edge tiling they overlap.
        CopyRectangle(c->sub, x0, y0, p, 0, 0, pw, ph);
        CopyRectangle(c->sub, x0 + w - pw, y0, p, 3 * pw, 0, pw, ph);
        CopyRectangle(c->sub, x0, y0 + h - ph, p, 0, 3 * ph, pw, ph);
        CopyRectangle(c->sub, x0 + w - pw, y0 + h - ph, p, 3 * pw, 3 * ph, pw, ph);
    }
    if (c->inner != nullptr && select_font(s, 0))
        PxShowTextMl(c->inner, 0, 0, c->file);
}

void grab_frame(PXCELLA *c)
{
    PMVMOVIE *m = c->movie;
    // The grab pixmap is allocated once at the movie's size and reused for later frames.
    if (c->grab == nullptr)
        c->grab = PxAllocPix(c->moviePix->type, m->width, m->height, nullptr, 0);
    if (c->grab == nullptr)
        return;
    PxCopyPix(c->grab, c->moviePix);
    const char *base = c->file;
    // The name is cut to its last path part, so a dot in a directory name does not count as the
    // extension. For example, "art\\intro.pmv" with grabCount 7 saves as "intro007.pix".
    for (const char *p = c->file; *p != '\0'; p++)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    std::string stem(base);
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos)
        stem.resize(dot);
    char name[px::kPathMax];
    snprintf(name, sizeof name, "%s%.3d.pix", stem.c_str(), c->grabCount);
    if (PxSavePix(PxDataPath(name), c->grab) == 0) {
        // Every later frame would fail alike: the grab stops with the reason shown.
        g_engine.save_mode = false;
        SetLastMsgError(PXERR_WRITE, PxDataPath(name));
        MessageBeep(MB_ICONHAND);
        ShowLastMsgError();
        return;
    }
    MessageBeep(0xFFFFFFFFu);
    // After frameCount frames have been saved, grabbing turns itself off and the counter restarts
    // at 0.
    if (++c->grabCount >= m->frameCount) {
        g_engine.save_mode = false;
        c->grabCount = 0;
    }
}

// The picture (or movie frame) of a cell, its text and their order; 0 ends the frame.
int draw_picture_cell(PXSCENE *s, PXCELLA *c, bool focused)
{
    int result = 1;
    if (focused && (c->flags & CF_FILLIFCUR) != 0)
        PxFillPix(c->sub, uint32_t(c->bh_fbc));
    // Flags can hide the picture depending on focus, but the text is still drawn.
    const bool hidden =
        (focused && (c->flags & CF_NOPICIFCUR) != 0) || (!focused && (c->flags & CF_PICIFCUR) != 0);
    br_pixelmap *pic = c->pic;
    if (c->movie != nullptr) {
        PMVMOVIE *m = c->movie;
        // A movie with CF_PLAYIFCUR is held at its loop start while the cell is unfocused, and it
        // is sought back only when it is not already there.
        if ((c->flags & CF_PLAYIFCUR) != 0 && !focused) {
            if (m->currentFrame != m->loopStart + 1) {
                PmvSeekToLoop(m);
                // Taken at once: a movie held on its loop-start frame is not sought again.
                m->lastTime = timeGetTime() - m->frameTime;
                PlayMovie(m);
            }
        } else {
            int32_t r = PlayMovie(m);
            // A zero from PlayMovie with CF_DELAY posts the cell's command and makes the frame
            // end.
            if (r == 0 && (c->flags & CF_DELAY) != 0) {
                post_command(s, c->command);
                result = 0;
            }
            if (r > 0 && (m->flags & PMV_NOFRAME) == 0 && g_engine.save_mode)
                grab_frame(c);
        }
        // The movie pixmap points at the movie's own frame buffer, so each new frame is shown
        // without a copy.
        c->moviePix->pixels = m->pixels;
        pic = c->moviePix;
    }
    auto show = [&] {
        if (pic == nullptr || hidden)
            return;
        int32_t sy = 0;
        // When focused, a second image stored just below the first, picH lower in the source, is
        // shown instead.
        if ((c->flags & CF_PIC2IFCUR) != 0 && focused)
            sy = c->picH;
        const bool on_top = (c->flags & CF_PICONTOP) != 0;
        if ((c->flags & CF_NOTRANSP) != 0)
            CopyRectangle(c->sub, c->picX, c->picY, pic, 0, sy, c->picW, c->picH);
        else if (on_top)
            CopyRectTranspAlpha(c->sub, c->picX, c->picY, pic, 0, sy, c->picW, c->picH, 255);
        else
            CopyRectTransparent0(c->sub, c->picX, c->picY, pic, 0, sy, c->picW, c->picH);
    };
    // With CF_PICONTOP the text is drawn first and the picture is blended over it. Otherwise the
    // picture is drawn first and the text goes on top.
    if ((c->flags & CF_PICONTOP) != 0) {
        draw_text(s, c, c->sub);
        show();
    } else {
        show();
        draw_text(s, c, c->sub);
    }
    return result;
}

int draw_background(PXSCENE *s, PXCELLA *c)
{
    const uint32_t now = now_ms();
    int result = 1;
    // The state bit makes the delayed command fire only once per cell, however many frames pass
    // after delayEnd.
    if ((c->flags & CF_DELAY) != 0 && (c->state & kStateDelayDone) == 0 && due(now, c->delayEnd)) {
        c->state |= kStateDelayDone;
        post_command(s, c->command);
        result = 0;
    }
    if (c->pic == nullptr) {
        PxFillPix(s->pix, uint32_t(c->bh_fbc));
    } else {
        if ((c->flags & (CF_HSCROLL | CF_VSCROLL)) != 0 && c->bw_spd > 0) {
            // bw_spd is taken as pixels per second, giving the milliseconds per pixel. At 50 the
            // step is 20 ms, so 65 ms elapsed advances the scroll by 3 and moves scrollTime on by
            // 60, carrying 5 ms over. Speeds above 1000 are limited to 1 ms per pixel.
            const uint32_t step = uint32_t(std::max(1, 1000 / c->bw_spd));
            if (c->scrollTime == 0)
                c->scrollTime = now;
            while (due(now, c->scrollTime + step)) {
                c->scroll++;
                c->scrollTime += step;
            }
        }
        // The offset wraps at the picture's size, so tiling repeats seamlessly. The max guards
        // against a zero-sized picture.
        const int32_t sx = (c->flags & CF_HSCROLL) != 0 ? c->scroll % std::max<int32_t>(1, c->pic->width) : 0;
        const int32_t sy = (c->flags & CF_VSCROLL) != 0 ? c->scroll % std::max<int32_t>(1, c->pic->height) : 0;
        CopyRectTiled(s->pix, 0, 0, c->pic, sx, sy, s->width, s->height);
    }
    draw_text(s, c, s->pix);
    return result;
}
}  // namespace

int draw_cell(PXSCENE *s, PXCELLA *c, int32_t index)
{
    const bool focused = s->focus == index;
    // A non-negative result from a custom draw procedure is returned as it is, skipping the
    // built-in drawing, the outline and the record of the last rectangle. A negative result falls
    // through to the built-in drawing.
    if (c->drawProc != nullptr) {
        int32_t r = c->drawProc(s, c);
        if (r >= 0)
            return r;
    }
    int result = 1;
    switch (c->type) {
    case AKTYPE_BACKGR:
        result = draw_background(s, c);
        break;
    // A border cell draws nothing itself and gets only its outline below.
    case AKTYPE_BORDER:
        break;
    case AKTYPE_CHECKBOX:
        draw_checkbox(s, c);
        break;
    case AKTYPE_EDITBOX:
        draw_editbox(s, c, focused);
        break;
    case AKTYPE_LISTBOX:
        draw_listbox(s, c);
        break;
    default:
        if (c->sub != nullptr)
            result = draw_picture_cell(s, c, focused);
        break;
    }
    outline(s, c, focused);
    // The rectangle just drawn is recorded as the cell's last one.
    c->lastX = c->cellX;
    c->lastY = c->cellY;
    c->lastW = c->cellW;
    c->lastH = c->cellH;
    return result;
}
}  // namespace px
