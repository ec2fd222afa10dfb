// The dialog engine's input: focus moves, edit-box keys with their undo, the layout editor's keys,
// the mouse and keyboard handlers, the scene window's procedure and the message loop.
#include <string.h>

#include <algorithm>

#include "dialog_engine.h"
#include "pannix/pannix.h"
#include "pannix/pxdialog.h"
#include "vokplat/export.h"
#include "win32/windows.h"

namespace px {
namespace {

// Turns keyboard and mouse messages into changes of a scene's focus, its cells' text and check
// states, and, in layout mode, its cells' placement, and runs the loop that keeps a scene's window
// going. PannixWndProc records each message in the scene and passes keys to PannixKbdHandler and
// mouse messages to PannixMouseHandler. The key handler moves focus, hands keys to edit_key for
// edit boxes, or to layout_key while the process-wide layout mode is on. PannixMsgLoop builds the
// scene, then dispatches messages and, whenever the queue is empty, rebuilds and repaints until
// the scene's pixel buffer or window is gone. WM_DESTROY ends the scene and posts a quit marked
// with kSceneQuitPosted, which the loop uses to tell its own quit from an outer loop's.
constexpr const char *kDefaultCellFile = "cellak.cls";

bool held(int vk)
{
    // GetKeyState sets the high bit of its answer, making it negative, while the key is down.
    return GetKeyState(vk) < 0;
}

void end_by_key(PXSCENE *s)
{
    if ((s->flags & PXS_STARTED) == 0)
        return;  // the key callback ended it already
    // Destroying the window runs WM_DESTROY, which ends the scene and posts the quit; a scene
    // without a window only gets kStateQuit in its flags.
    if (s->window != nullptr)
        DestroyWindow(s->window);
    else
        s->flags |= kStateQuit;
}

bool takes_focus(const PXCELLA *c)
{
    // In layout mode every cell takes focus, disabled or not, so any cell can be moved.
    if (g_engine.layout_mode)
        return true;
    return (c->flags & CF_FOCUSABLE) != 0 && (c->flags & CF_DISABLED) == 0;
}

void move_focus(PXSCENE *s, int32_t step)
{
    const int32_t n = s->cellCount;
    if (n <= 0)
        return;
    // With no focus, a forward step starts from -1 so cell 0 is tried first, and a backward step
    // starts from 0 so the last cell is tried first.
    int32_t i = s->focus < 0 ? (step > 0 ? -1 : 0) : s->focus;
    // At most n tries, so focus stays as it was when no cell takes it.
    for (int32_t tries = 0; tries < n; tries++) {
        // The double modulo keeps the index in 0..n-1, because % can be negative: with n 5, i 0
        // and step -1, (-1 % 5 + 5) % 5 gives 4.
        i = ((i + step) % n + n) % n;
        if (takes_focus(&s->cells[i])) {
            s->focus = i;
            return;
        }
    }
}

void push_undo(PXCELLA *c, int32_t position, uint8_t character, uint8_t kind)
{
    // A cell without an undo buffer records nothing.
    if (c->undo == nullptr)
        return;
    auto *steps = reinterpret_cast<UndoStep *>(c->undo);
    // When the buffer is full, the oldest step is shifted out so that the newest PX_UNDO_STEPS
    // remain.
    if (c->undoCount >= PX_UNDO_STEPS) {
        memmove(steps, steps + 1, sizeof(UndoStep) * (PX_UNDO_STEPS - 1));
        c->undoCount = PX_UNDO_STEPS - 1;
    }
    steps[c->undoCount++] = UndoStep{position, character, kind, {0, 0}};
}

void text_insert(char *text, int32_t at, char ch)
{
    const size_t length = strlen(text);
    // Shifts the tail, terminating byte included, one place right; the caller must leave room for
    // one more character.
    memmove(text + at + 1, text + at, length - size_t(at) + 1);
    text[at] = ch;
}

void text_delete(char *text, int32_t at)
{
    const size_t length = strlen(text);
    // Shifts the tail, terminating byte included, one place left over the deleted character; at
    // must be below the length.
    memmove(text + at, text + at + 1, length - size_t(at));
}

// The character a key code stands for in an edit box, or 0.
char key_character(WPARAM key, bool shift)
{
    // Letter key codes are upper-case ASCII, and only Shift makes the typed letter upper case.
    if (key >= 'A' && key <= 'Z')
        return shift ? char(key) : char(key - 'A' + 'a');
    if ((key >= '0' && key <= '9') || key == ' ')
        return char(key);
    static const struct {
        WPARAM vk;
        char ch;
    } punctuation[] = {{0xBA, ';'}, {0xBB, '='}, {0xBC, ','}, {0xBD, '-'}, {0xBE, '.'}, {0xBF, '/'},
                       {0xC0, '`'}, {0xDB, '['}, {0xDC, '\\'}, {0xDD, ']'}, {0xDE, '\''}};
    for (const auto &p : punctuation)
        if (p.vk == key)
            return p.ch;
    return 0;
}

bool edit_key(PXCELLA *c, WPARAM key, LPARAM lParam, bool shift, bool ctrl)
{
    char *text = c->file;
    const int32_t length = int32_t(strlen(text));
    // The cursor is clamped first, since the text may have become shorter than the stored
    // position.
    c->bxCur = std::clamp(c->bxCur, 0, length);
    switch (key) {
    case VK_BACK:
        if (c->bxCur > 0) {
            c->bxCur--;
            // The character left of the cursor is recorded as deleted (kind 2) at its own
            // position, so that undo puts it back there.
            push_undo(c, c->bxCur, uint8_t(text[c->bxCur]), 2);
            text_delete(text, c->bxCur);
        }
        return true;
    case VK_DELETE:
        if (c->bxCur < length) {
            push_undo(c, c->bxCur, uint8_t(text[c->bxCur]), 2);
            text_delete(text, c->bxCur);
        }
        return true;
    case VK_HOME:
        c->bxCur = 0;
        return true;
    case VK_END:
        c->bxCur = length;
        return true;
    case VK_LEFT:
        if (c->bxCur > 0)
            c->bxCur--;
        return true;
    case VK_RIGHT:
        if (c->bxCur < length)
            c->bxCur++;
        return true;
    default:
        break;
    }
    // Ctrl+Z takes the newest step and reverses it. A step that no longer fits the text is dropped
    // without effect. Example: typing 'a' at 3 records {3, 'a', 1}, and Ctrl+Z then deletes at 3
    // and leaves the cursor at 3.
    if (ctrl && key == 'Z') {
        if (c->undoCount > 0) {
            const UndoStep step = reinterpret_cast<UndoStep *>(c->undo)[--c->undoCount];
            if (step.kind == 1 && step.position < length) {
                text_delete(text, step.position);
                c->bxCur = step.position;
            } else if (step.kind == 2 && step.position <= length && length < c->bxMax - 1) {
                text_insert(text, step.position, char(step.character));
                c->bxCur = step.position + 1;
            }
        }
        return true;
    }
    // Extended keys (bit 24) and Alt (bit 29) never type; neither do Ctrl chords.
    if ((lParam & ((1 << 24) | (1 << 29))) != 0 || ctrl)
        return false;
    const char ch = key_character(key, shift);
    if (ch == 0)
        return false;
    // bxMax counts the terminating byte, so the text holds at most bxMax - 1 characters; a key
    // typed into a full box is still reported as handled.
    if (length < c->bxMax - 1) {
        text_insert(text, c->bxCur, ch);
        push_undo(c, c->bxCur, uint8_t(ch), 1);
        c->bxCur++;
    }
    return true;
}

bool layout_key(PXSCENE *s, WPARAM key, bool shift, bool ctrl)
{
    if (key == VK_F9 && ctrl) {
        // Ctrl+F9 saves the cell parameters to the scene's cell file or the default file; it works
        // without a focused cell, and a failure beeps and shows the last error.
        if (SaveCellParams(s->cellFile != nullptr ? s->cellFile : kDefaultCellFile, s) != 0) {
            MessageBeep(MB_ICONHAND);
            ShowLastMsgError();
        }
        return true;
    }
    if (s->focus < 0)
        return false;
    PXCELLA *c = &s->cells[s->focus];
    // Ctrl moves or sizes in steps of 11 instead of 1.
    const int32_t step = ctrl ? 11 : 1;
    // A width or height below 1 means none is set, so the cell's current drawn size becomes the
    // starting value: with w 0 and cellW 40, Shift+Right makes w 41.
    auto sized = [](int32_t &field, int32_t current) {
        if (field < 1)
            field = current;
    };
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
        if (shift) {
            sized(c->w, c->cellW);
            c->w = std::max(1, c->w + (key == VK_RIGHT ? step : -step));
        } else {
            c->x += key == VK_RIGHT ? step : -step;
        }
        break;
    case VK_UP:
    case VK_DOWN:
        if (shift) {
            sized(c->h, c->cellH);
            c->h = std::max(1, c->h + (key == VK_DOWN ? step : -step));
        } else {
            c->y += key == VK_DOWN ? step : -step;
        }
        break;
    // Ctrl+H sets tx to -1, Shift+H sets px to -1, and H alone zeroes x and trades right alignment
    // for horizontal centring; V does the same vertically.
    case 'H':
        if (ctrl)
            c->tx = -1;
        else if (shift)
            c->px = -1;
        else {
            c->x = 0;
            c->flags = (c->flags & ~uint32_t(CF_RALIGN)) | CF_HCENTER;
        }
        break;
    case 'V':
        if (ctrl)
            c->ty = -1;
        else if (shift)
            c->py = -1;
        else {
            c->y = 0;
            c->flags = (c->flags & ~uint32_t(CF_BALIGN)) | CF_VCENTER;
        }
        break;
    default:
        return false;
    }
    // Every handled key marks the cell for rebuilding, so the new values take effect on the next
    // build.
    c->flags |= CF_REBUILD;
    return true;
}

}  // namespace
}  // namespace px

VOK_EXPORT int PannixMouseHandler(PXSCENE *scene, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    if (scene == nullptr || (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN))
        return 0;
    // The 16-bit halves are sign-extended, so positions left of or above the client area come out
    // negative.
    int32_t x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
    // A child scene's cells are placed relative to its own origin.
    if (scene->parent != nullptr) {
        x -= scene->x;
        y -= scene->y;
    }
    const uint32_t need = message == WM_MOUSEMOVE ? CF_MOUSEMOVE : 0;
    for (int32_t i = 0; scene->cells != nullptr && i < scene->cellCount; i++) {
        PXCELLA *c = &scene->cells[i];
        if ((c->flags & CF_DISABLED) != 0 || (c->state & px::kStateSetUp) == 0 || c->type == AKTYPE_BORDER)
            continue;
        if (need != 0 ? (c->flags & need) != need : (c->flags & CF_MOUSEMOVE) == 0)
            continue;
        // The cell's outermost pixels don't count: with cellX 10 and cellW 20, only x from 11 to
        // 28 hits.
        if (x <= c->cellX || y <= c->cellY || x >= c->cellX + c->cellW - 1 || y >= c->cellY + c->cellH - 1)
            continue;
        if (message == WM_MOUSEMOVE) {
            if ((c->flags & CF_FOCUSABLE) != 0)
                scene->focus = i;
            // A hover moves focus only to a focusable cell, but the first cell hit ends the search
            // either way.
            return 1;
        }
        scene->focus = i;
        if (c->type == AKTYPE_BUTTON)
            px::post_command(scene, c->command);
        else if (c->type == AKTYPE_CHECKBOX) {
            const int32_t lx = x - c->cellX, ly = y - c->cellY;
            // A check box click counts only inside its picture, in cell-local coordinates; bxCur
            // then cycles through 0..bxMax-1, so with bxMax 2 it goes 0, 1, 0.
            if (lx >= c->picX && lx < c->picX + c->picW && ly >= c->picY && ly < c->picY + c->picH)
                c->bxCur = c->bxCur + 1 >= c->bxMax ? 0 : c->bxCur + 1;
        }
        return 1;
    }
    // A message that hits no cell is still reported as handled.
    return 1;
}

VOK_EXPORT int PannixKbdHandler(PXSCENE *scene, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Characters arrive as key codes with WM_KEYDOWN; the translated WM_CHAR would type them twice.
    if (scene == nullptr || message != WM_KEYDOWN)
        return 0;
    const WPARAM key = wParam;
    const bool shift = px::held(VK_SHIFT), ctrl = px::held(VK_CONTROL);
    if (key == VK_TAB) {
        px::move_focus(scene, shift ? -1 : 1);
        return 1;
    }
    if (key == VK_RETURN || key == VK_ESCAPE) {
        // Return and Escape end the scene unless keyProc exists and answers 0.
        if (scene->keyProc == nullptr || scene->keyProc(scene) != 0)
            px::end_by_key(scene);
        return 1;
    }
    if (key == VK_F12 && ctrl) {
        // Layout mode is process-wide, but only the scene that got Ctrl+F12 records it in its
        // engineFlags.
        px::g_engine.layout_mode = !px::g_engine.layout_mode;
        if (px::g_engine.layout_mode)
            scene->engineFlags |= px::kSceneLayout;
        else
            scene->engineFlags &= ~px::kSceneLayout;
        return 1;
    }
    // Every other key goes to keyProc first, and a nonzero answer ends the scene before the key
    // reaches any cell.
    if (scene->keyProc != nullptr && scene->keyProc(scene) != 0) {
        px::end_by_key(scene);
        return 1;
    }
    if (px::g_engine.layout_mode)
        return px::layout_key(scene, key, shift, ctrl) ? 1 : 0;
    if (scene->focus < 0 || scene->cells == nullptr)
        return 0;
    PXCELLA *c = &scene->cells[scene->focus];
    if ((c->flags & CF_DISABLED) != 0 || (c->state & px::kStateSetUp) == 0)
        return 0;
    switch (c->type) {
    case AKTYPE_BUTTON: {
        // On a button, an arrow moves focus to the cell whose id is in up, down, left or right;
        // any other key, or an id PannixFindCella doesn't find, leaves the key unhandled.
        int32_t id = key == VK_UP ? c->up : key == VK_DOWN ? c->down : key == VK_LEFT ? c->left
                                                          : key == VK_RIGHT ? c->right : 0;
        PXCELLA *to = PannixFindCella(scene, id);
        if (to == nullptr)
            return 0;
        // The focus index is the found cell's distance from the start of the cell array.
        scene->focus = int32_t(to - scene->cells);
        return 1;
    }
    case AKTYPE_CHECKBOX:
        if (key != VK_SPACE)
            return 0;
        // Space cycles the check state the same way a click on its picture does.
        c->bxCur = c->bxCur + 1 >= c->bxMax ? 0 : c->bxCur + 1;
        return 1;
    case AKTYPE_EDITBOX:
        return c->file != nullptr && px::edit_key(c, key, lParam, shift, ctrl) ? 1 : 0;
    default:
        return 0;
    }
}

VOK_EXPORT LRESULT CALLBACK PannixWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *scene = reinterpret_cast<PXSCENE *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (scene == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    scene->lastMessage = message;
    scene->lastWParam = wParam;
    scene->lastLParam = lParam;
    switch (message) {
    case WM_PAINT: {
        if (scene->dib == nullptr)
            break;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        PaintMsgScreen(dc, scene);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        if (scene->dc != nullptr)
            ReleaseDC(window, scene->dc);
        // With the user data cleared, later messages to this window go straight to DefWindowProcA
        // and never reach the ended scene.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        scene->dc = nullptr;
        scene->window = nullptr;
        px::end_scene(scene);
        PostQuitMessage(0);
        // The mark tells PannixMsgLoop that this quit is its own.
        scene->engineFlags |= px::kSceneQuitPosted;
        return 0;
    case WM_KEYDOWN:
    // WM_CHAR reaches the key handler, which ignores anything but WM_KEYDOWN.
    case WM_CHAR:
        PannixKbdHandler(scene, message, wParam, lParam);
        return 0;
    default:
        if (message >= WM_MOUSEMOVE && message <= WM_LBUTTONDOWN) {
            PannixMouseHandler(scene, message, wParam, lParam);
            // With PXS_KEYAFTERMOUSE, keyProc is asked after each mouse message in the range, and
            // a nonzero answer closes the window.
            if ((scene->flags & PXS_KEYAFTERMOUSE) != 0 && scene->keyProc != nullptr && scene->keyProc(scene) != 0)
                DestroyWindow(window);
            return 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

VOK_EXPORT int PannixMsgLoop(PXSCENE *scene)
{
    if (scene == nullptr)
        return 1;
    HWND window = scene->window;
    PannixBuildScene(scene);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    while (scene->dib != nullptr) {
        MSG msg;
        // Queued messages are drained first; building and painting happen only when the queue is
        // empty.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // A quit the scene's window did not post is a loop further out's (its window was
                // closed under the box): it is passed on, or that loop would never end.
                if ((scene->engineFlags & px::kSceneQuitPosted) == 0)
                    PostQuitMessage(int(msg.wParam));
                scene->engineFlags &= ~px::kSceneQuitPosted;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (scene->window == nullptr)
            break;
        // When a build answers 0, the window is destroyed, and its WM_DESTROY ends the scene and
        // posts the quit that the next pass takes.
        if (PannixBuildScene(scene) != 0)
            PaintMsgScreen(scene->dc, scene);
        else
            DestroyWindow(scene->window);
    }
    // The quit the scene's window posted was meant for this loop; a host's own loop must not see it.
    if ((scene->engineFlags & px::kSceneQuitPosted) != 0) {
        scene->engineFlags &= ~px::kSceneQuitPosted;
        MSG msg;
        // Only the WM_QUIT message is taken from the queue; any other messages stay for the host.
        PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    }
    // Every path out of the loop ends the scene here, and the answer is 1 in every case.
    KillPannix(scene);
    return 1;
}
