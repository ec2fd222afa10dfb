// List, edit and scroll controls inside scene ikons: selection and window arithmetic, caret and
// scrolling of the edit line, typed characters, and the menu sounds of movement.
#include "controls.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <memory>

#include "pannix/pannix.h"
#include "scenestate.h"
#include "vokscore/voksound.h"

namespace vok {

namespace {

// Sound index for single-row moves of a list (Up and Down); the page sound is used for every other
// list move, for scroll moves and for Backspace at the start of the field, and the ends sound for
// Home and End in an edit field.
constexpr int kSoundMove = 8;
constexpr int kSoundEnds = 9;
constexpr int kSoundPage = 10;
// edit_move_caret keeps the caret at least this many pixels inside the right edge of the field,
// and at least kCaretLead pixels of text to its left once the text is scrolled.
constexpr int kCaretMargin = 2;
constexpr int kCaretLead = 16;
// The caret toggles each time this many milliseconds have passed, so it is on for about 200 ms and
// then off for about 200 ms.
constexpr uint32_t kBlinkMs = 200;

void play_if_sound(int index)
{
    IfPlaySound(index);
}

// Every control sound goes through g_controlSound so it can be swapped; a null pointer makes the
// controls silent.
void sound(int index)
{
    if (g_controlSound)
        g_controlSound(index);
}

// Only marks the ikon; the drawing itself happens in the next paint_session, which draws ikons
// carrying VOK_IST_REDRAW.
void redraw(VokIkon *k)
{
    if (k)
        k->state |= VOK_IST_REDRAW;
}

bool modifier_held(int vk)
{
    return (GetKeyState(vk) & 0x8000) != 0;
}

// The offset is computed in size_t so that row * rowSize cannot wrap around as an int.
char *row_at(VokList *l, int row)
{
    return l->rows + size_t(row) * size_t(l->rowSize);
}

// The visible rows joined by line breaks, from each row's shown offset: what a list ikon draws.
void update_shown(VokList *l)
{
    // ikon->shownText points into `shown`, so that pointer is only valid until `shown` changes
    // again. An offset past a row's end gives an empty line: with offset 2, the row "ABcde" shows
    // "cde" and the row "A" shows "".
    l->shown.clear();
    if (l->rows)
        for (int r = l->first; r < l->count && r < l->first + l->visible; r++) {
            const char *t = row_at(l, r);
            size_t n = strnlen(t, size_t(l->rowSize));
            size_t off = std::min(size_t(std::max(l->offset, 0)), n);
            if (r > l->first)
                l->shown += '\n';
            l->shown.append(t + off, n - off);
        }
    if (l->ikon)
        l->ikon->shownText = l->shown.c_str();
    redraw(l->ikon);
}

// Width in pixels of the first `n` characters in the field's font; 0 without fonts.
int text_width(const VokEdit *e, int n)
{
    // The first n characters are copied out because PxGetTextWidth measures a whole NUL-ended
    // string; n must not exceed the text length.
    PXFONTSET *fonts = engine().fonts;
    if (!fonts || !e->text || !PxSelectFont(fonts, e->font))
        return 0;
    std::string part(e->text, size_t(n));
    return PxGetTextWidth(part.c_str());
}

// A font without a glyph for the code (an empty cell) cannot show it.
bool has_glyph(const VokEdit *e, int ch)
{
    PXFONTSET *fonts = engine().fonts;
    PXFONT *font = fonts ? PxSelectFont(fonts, e->font) : nullptr;
    // Without a selected font every code passes. The glyph table starts at code 32, so code ch is
    // cell ch-32, and codes outside 32..255 have no cell.
    if (!font)
        return true;
    if (ch < 32 || ch > 255)
        return false;
    const PXGLYPH &g = font->glyphs[ch - 32];
    return g.width > 0 || g.after > 0;
}

void arm_repeat(WPARAM key)
{
    // The key is recorded for repeating only while the engine has armed key repeat; otherwise the
    // call does nothing.
    SceneEngine &en = engine();
    if (en.repeatArmed)
        en.repeatKey = int(key);
}

// One control per ikon in each map. The unique_ptr owns the control, so a pointer from list_of,
// edit_of or scroll_of stays valid until free_control erases its entry.
struct Controls {
    std::map<VokIkon *, std::unique_ptr<VokList>> lists;
    std::map<VokIkon *, std::unique_ptr<VokEdit>> edits;
    std::map<VokIkon *, std::unique_ptr<VokScroll>> scrolls;
};

Controls &controls()
{
    static Controls c;
    return c;
}

template <class T>
T *find_in(std::map<VokIkon *, std::unique_ptr<T>> &m, VokIkon *k)
{
    auto it = m.find(k);
    return it == m.end() ? nullptr : it->second.get();
}

}  // namespace

void (*g_controlSound)(int) = play_if_sound;

// ---------------------------------------------------------------------------------------------- list

int list_select(VokList *l, int row)
{
    // Returns 1 only when the selection changed; a change of `first` alone redraws but answers 0.
    // Example: with count 10, visible 4, first 0 and row 7, first is clamped to 0..6, and since 7
    // >= 0+4, first becomes 7-4+1 = 4, showing rows 4..7. kLast clamps to the last row, and an
    // empty list ends with selected -1 and first 0.
    if (!l)
        return 0;
    int oldSel = l->selected, oldFirst = l->first;
    if (l->count <= 0) {
        l->selected = -1;
        l->first = 0;
    } else {
        l->selected = std::clamp(row, 0, l->count - 1);
        int visible = std::max(l->visible, 1);
        l->first = std::clamp(l->first, 0, std::max(l->count - visible, 0));
        if (l->selected < l->first)
            l->first = l->selected;
        else if (l->selected >= l->first + visible)
            l->first = l->selected - visible + 1;
    }
    if (l->first != oldFirst || l->selected != oldSel)
        update_shown(l);
    return l->selected != oldSel;
}

void list_to_edit(VokList *l)
{
    // A picked routine replaces the copy entirely and is called even when nothing is selected.
    if (l && l->picked) {
        l->picked(l);
        return;
    }
    if (!l || !l->edit || l->selected < 0 || l->selected >= l->count || !l->rows)
        return;
    const char *row = row_at(l, l->selected);
    size_t n = strnlen(row, size_t(l->rowSize));
    if (l->offset > 0) {
        // Rows shown from an offset carry a kind letter in their second character; only H..L rows
        // name something the field can take.
        if (n < 2 || row[1] < 'H' || row[1] > 'L')
            return;
    }
    size_t off = std::min(size_t(std::max(l->offset, 0)), n);
    std::string text(row + off, n - off);
    edit_set_text(l->edit, text.c_str());
}

int list_key(UINT msg, VokList *l, WPARAM key)
{
    // Only WM_KEYDOWN without Alt or Ctrl is taken. A page is visible-1 rows, so one row of the
    // old page stays in view. PageUp example: visible 5, first 3, selected 6 gives step 4, d =
    // min(4,3) = 3, so first becomes 0 and row 3 is selected.
    if (msg != WM_KEYDOWN || !l || !l->rows || modifier_held(VK_MENU) || modifier_held(VK_CONTROL))
        return 0;
    int step = std::max(l->visible - 1, 0);
    int oldSel = l->selected, oldFirst = l->first;
    int snd = kSoundPage;
    switch (key) {
    case VK_PRIOR: {
        int d = std::min(step, l->first);
        l->first -= d;
        list_select(l, l->selected - d);
        break;
    }
    case VK_NEXT: {
        // d is limited so that first never passes count - visible. Example: count 20, visible 5,
        // first 12 gives d = min(4, 15-12) = 3.
        int d = std::min(step, std::max(l->count - std::max(l->visible, 1) - l->first, 0));
        l->first += d;
        list_select(l, l->selected + d);
        break;
    }
    case VK_END:
        list_select(l, kLast);
        break;
    case VK_HOME:
        list_select(l, 0);
        break;
    case VK_UP:
    case VK_DOWN:
        snd = kSoundMove;
        list_select(l, l->selected + (key == VK_UP ? -1 : 1));
        arm_repeat(key);
        break;
    default:
        return 0;
    }
    // A key at either end of the list is still taken (it returns 1), but it plays no sound and
    // copies nothing into the field.
    if (l->selected != oldSel || l->first != oldFirst) {
        update_shown(l);
        sound(snd);
        list_to_edit(l);
    }
    return 1;
}

// Searches from each row's shown offset, and the first matching row is selected. A positive length
// compares only that many leading characters; a length of 0 or less needs the whole shown text to
// be equal. Empty text finds nothing and changes nothing.
int list_find(VokList *l, const char *text, int length)
{
    if (!l || !l->rows || !text || !*text)
        return -1;
    for (int r = 0; r < l->count; r++) {
        const char *row = row_at(l, r);
        size_t n = strnlen(row, size_t(l->rowSize));
        const char *shown = row + std::min(size_t(std::max(l->offset, 0)), n);
        bool match = length > 0 ? strncmp(shown, text, size_t(length)) == 0 : strcmp(shown, text) == 0;
        if (match) {
            list_select(l, r);
            return r;
        }
    }
    return -1;
}

int list_delete_selected(VokList *l)
{
    if (!l || !l->rows || l->count <= 0 || l->selected < 0 || l->selected >= l->count)
        return 0;
    // Later rows move up by one row. The bytes of the old last row stay in storage but lie beyond
    // count.
    memmove(row_at(l, l->selected), row_at(l, l->selected + 1), size_t(l->count - l->selected - 1) * l->rowSize);
    l->count--;
    int sel = l->selected;
    l->selected = -1;  // so that the new selection counts as a change and is drawn
    // The same index stays selected, or the new last row when the deleted row was last; an emptied
    // list ends with no selection.
    list_select(l, std::min(sel, l->count - 1));
    update_shown(l);
    return 1;
}

void list_set_rows(VokList *l, const char *const *rows, int count)
{
    count = std::max(count, 0);
    // The old rows pointer becomes invalid here. assign zero-fills the storage and strncpy copies
    // at most rowSize-1 bytes, so every row stays NUL-ended; null entries of `rows` stay empty
    // rows. rowSize must be at least 1, which build_control ensures.
    l->storage.assign(size_t(count) * size_t(l->rowSize) + 1, 0);
    l->rows = l->storage.data();
    for (int r = 0; r < count; r++)
        if (rows[r])
            strncpy(row_at(l, r), rows[r], size_t(l->rowSize - 1));
    l->count = count;
    l->first = 0;
    l->selected = -1;
    list_select(l, 0);
    update_shown(l);
}

// ---------------------------------------------------------------------------------------------- edit

int edit_move_caret(VokEdit *e, int pos)
{
    // Returns 1 only when the text width changed. Scroll example: visibleWidth 100, scroll 0 and a
    // caret at 150 px give 150 > 98, so scroll becomes 52; the caret then sits at 98 px, which is
    // at least kCaretLead from the left edge.
    if (!e || !e->text)
        return 0;
    int len = int(strlen(e->text));
    int oldCaret = e->caret, oldScroll = e->scroll, oldWidth = e->textWidth;
    e->caret = std::clamp(pos, 0, len);
    e->textWidth = text_width(e, len);
    int cx = text_width(e, e->caret);
    if (cx - e->scroll > e->visibleWidth - kCaretMargin)
        e->scroll = cx - (e->visibleWidth - kCaretMargin);
    // When the caret lies nearer the start than kCaretLead, scroll goes negative here and the
    // clamp below brings it back to 0. In a field narrower than both margins, this rule wins over
    // the right margin.
    if (cx - e->scroll < kCaretLead)
        e->scroll = cx - kCaretLead;
    e->scroll = std::max(e->scroll, 0);
    if (e->caret != oldCaret || e->scroll != oldScroll || e->textWidth != oldWidth)
        redraw(e->ikon);
    return e->textWidth != oldWidth;
}

void edit_set_text(VokEdit *e, const char *text)
{
    if (!e || !e->text)
        return;
    // A null text counts as empty, and a longer text is cut to capacity; text has capacity+1
    // bytes, so the terminator always fits.
    size_t n = std::min(strlen(text ? text : ""), size_t(e->capacity));
    memcpy(e->text, text ? text : "", n);
    e->text[n] = 0;
    if (e->ikon)
        e->ikon->shownText = e->text;
    // A new text is shown from its start as far as it fits: the scroll of the one before goes.
    e->scroll = 0;
    edit_move_caret(e, kCaretEnd);
    redraw(e->ikon);
}

int edit_key(UINT msg, VokEdit *e, WPARAM key)
{
    if (!e || !e->text || modifier_held(VK_MENU) || modifier_held(VK_CONTROL))
        return 0;
    int len = int(strlen(e->text));
    // Screen routines may write the text directly and leave the caret past its end.
    e->caret = std::clamp(e->caret, 0, len);
    if (msg == WM_KEYDOWN) {
        switch (key) {
        case VK_BACK:
            // Backspace at the start of the field is still taken and answered with the page sound.
            if (e->caret <= 0) {
                sound(kSoundPage);
                return 1;
            }
            // len - caret + 1 bytes are moved, so the terminator moves along with the text.
            memmove(e->text + e->caret - 1, e->text + e->caret, size_t(len - e->caret + 1));
            edit_move_caret(e, e->caret - 1);
            break;
        case VK_END:
        case VK_HOME:
            edit_move_caret(e, key == VK_END ? kCaretEnd : 0);
            sound(kSoundEnds);
            break;
        case VK_LEFT:
        case VK_RIGHT:
            edit_move_caret(e, e->caret + (key == VK_LEFT ? -1 : 1));
            break;
        case VK_DELETE:
            if (e->caret < len) {
                // Moving len - caret bytes from caret+1 includes the terminator.
                memmove(e->text + e->caret, e->text + e->caret + 1, size_t(len - e->caret));
                edit_move_caret(e, e->caret);
            }
            break;
        default:
            return 0;
        }
        redraw(e->ikon);
        return 1;
    }
    if (msg != WM_CHAR)
        return 0;
    // Only the low byte of the character code is used.
    int ch = int(key & 0xFF);
    if (ch < 32)
        return 0;  // control characters arrive as keys
    // A refused character is still taken (it returns 1) and leaves the text as it is. Without a
    // filter only codes 32..127 get through.
    if (e->filter ? !e->filter(ch) : ch >= 128)
        return 1;
    if (!has_glyph(e, ch))
        return 1;
    // Search-only typing overwrites the character at the caret, or appends at the end, and keeps
    // the result only if some row starts with the first at+1 characters. Example: with "ab" and
    // the caret at 1, typing 'x' tries "ax" as a two-character prefix; without such a row, "ab"
    // comes back.
    if (e->flags & kEditSearchOnly) {
        int at = e->caret;
        if (at >= len && len >= e->capacity)
            return 1;
        std::string before(e->text);
        e->text[at] = char(ch);
        if (at >= len)
            e->text[at + 1] = 0;
        if (!e->list || list_find(e->list, e->text, at + 1) < 0) {
            memcpy(e->text, before.c_str(), before.size() + 1);
            return 1;
        }
        edit_move_caret(e, at + 1);
    } else {
        if (len >= e->capacity)
            return 1;
        memmove(e->text + e->caret + 1, e->text + e->caret, size_t(len - e->caret + 1));
        e->text[e->caret] = char(ch);
        // The whole text is matched exactly here, so a row is selected only when it equals the
        // text.
        if (e->list)
            list_find(e->list, e->text, 0);
        edit_move_caret(e, e->caret + 1);
    }
    redraw(e->ikon);
    return 1;
}

namespace {

// words[0]: the edit field.
int caret_frame(VokSessionProc *p)
{
    auto *e = reinterpret_cast<VokEdit *>(p->words[0]);
    if (!e)
        return 0;
    uint32_t now = timeGetTime();
    // Of several fields of one session only the focused one shows its caret.
    VokIkon *f = p->session->focused;
    // The field counts as the focused one when nothing is focused, when it is focused itself, or
    // when focus lies on an ikon that is not an edit field.
    bool mine = !f || f == e->ikon || f->type != VOK_IKON_EDIT;
    if (engine().focusSession == p->session && mine) {
        // The unsigned subtraction stays correct when timeGetTime wraps around.
        if (now - e->blinkTime >= kBlinkMs) {
            e->caretShown = !e->caretShown;
            e->blinkTime = now;
            redraw(e->ikon);
        }
    } else if (e->caretShown) {
        e->caretShown = false;
        redraw(e->ikon);
    }
    // Returning 0 keeps the procedure; run_frame_procs removes a procedure only when its routine
    // returns a negative value.
    return 0;
}

}  // namespace

VokSessionProc *start_caret(VokSession *session, VokEdit *e)
{
    if (!session || !e)
        return nullptr;
    VokSessionProc *p = AddProcToSession(session, nullptr, caret_frame, nullptr, nullptr);
    if (p) {
        p->words[0] = reinterpret_cast<intptr_t>(e);
        e->caretShown = true;
        e->blinkTime = timeGetTime();
        edit_move_caret(e, kCaretEnd);
    }
    return p;
}

// ---------------------------------------------------------------------------------------------- scroll

int scroll_set(VokScroll *v, int pos)
{
    if (!v)
        return 0;
    int old = v->first;
    // The position is kept between 0 and length - visible (for example 0..20 for length 30 and
    // visible 10); kLast moves to the end.
    v->first = std::clamp(pos, 0, std::max(v->length - v->visible, 0));
    if (v->first != old)
        redraw(v->ikon);
    return v->first != old;
}

int scroll_key(UINT msg, VokScroll *v, WPARAM key)
{
    if (msg != WM_KEYDOWN || !v || modifier_held(VK_MENU) || modifier_held(VK_CONTROL))
        return 0;
    int step = std::max(v->visible - 1, 0);
    bool moved;
    switch (key) {
    case VK_PRIOR: moved = scroll_set(v, v->first - step); break;
    case VK_NEXT: moved = scroll_set(v, v->first + step); break;
    case VK_END: moved = scroll_set(v, kLast); break;
    case VK_HOME: moved = scroll_set(v, 0); break;
    // Up and Down move silently, arm key repeat, and are taken even at either end.
    case VK_UP:
    case VK_DOWN:
        scroll_set(v, v->first + (key == VK_UP ? -1 : 1));
        arm_repeat(key);
        return 1;
    default: return 0;
    }
    if (moved)
        sound(kSoundPage);
    return 1;
}

// ---------------------------------------------------------------------------------------------- table

VokList *list_of(VokIkon *k)
{
    return find_in(controls().lists, k);
}

VokEdit *edit_of(VokIkon *k)
{
    return find_in(controls().edits, k);
}

VokScroll *scroll_of(VokIkon *k)
{
    return find_in(controls().scrolls, k);
}

void build_control(VokIkon *k)
{
    // Any earlier control of the ikon is freed first, so building again replaces it. A control is
    // made only when the description's kind matches the ikon type.
    free_control(k);
    const auto *d = static_cast<const VokControlDesc *>(k->control);
    if (!d)
        return;
    Controls &c = controls();
    if (d->kind == VOK_CTL_LIST && k->type == VOK_IKON_LIST) {
        auto l = std::make_unique<VokList>();
        // For a list, a is the row size, b the number of rows storage is made for, and c the
        // number of visible rows.
        l->rowSize = std::max(d->a, 1);
        l->visible = std::max(d->c, 1);
        l->ikon = k;
        l->storage.assign(size_t(l->rowSize) * size_t(std::max(d->b, 0)) + 1, 0);
        l->rows = l->storage.data();
        l->count = 0;  // rows are filled by the screen's routines
        c.lists[k] = std::move(l);
    } else if (d->kind == VOK_CTL_EDIT && k->type == VOK_IKON_EDIT) {
        auto e = std::make_unique<VokEdit>();
        // For an edit field, a is the capacity and b the flags; for a scroll view, a is the length
        // and b the visible lines.
        e->capacity = std::max(d->a, 1);
        e->flags = uint32_t(d->b);
        e->storage.assign(size_t(e->capacity) + 1, 0);  // room for the terminator
        e->text = e->storage.data();
        e->font = k->font;
        e->visibleWidth = std::max(k->placeRect.width - 2 * kEditInset, 1);
        e->ikon = k;
        k->shownText = e->text;
        c.edits[k] = std::move(e);
    } else if (d->kind == VOK_CTL_SCROLL && k->type == VOK_IKON_SCROLL) {
        auto v = std::make_unique<VokScroll>();
        v->length = d->a;
        v->visible = d->b;
        v->ikon = k;
        c.scrolls[k] = std::move(v);
    }
}

void free_control(VokIkon *k)
{
    // Links from other controls are cleared first so that none keeps a pointer to the control
    // being destroyed. Erasing the entries then destroys the controls, and an ikon without a
    // control is left as it is.
    Controls &c = controls();
    // A list or edit field linked to one that goes away forgets it.
    if (VokEdit *e = edit_of(k))
        for (auto &l : c.lists)
            if (l.second->edit == e)
                l.second->edit = nullptr;
    if (VokList *l = list_of(k))
        for (auto &e : c.edits)
            if (e.second->list == l)
                e.second->list = nullptr;
    c.lists.erase(k);
    c.edits.erase(k);
    c.scrolls.erase(k);
}

}  // namespace vok
