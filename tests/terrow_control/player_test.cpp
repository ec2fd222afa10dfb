// Terrow as a player meets it: End after zooming, a refused start, the balls-needed arrows, the test
// run's toolbar and its failure, the editor choices of the game screen, Replay after a solved game,
// the tally on the status strip, trace marks and the bomb's spark, Ctrl+F12, Shift with save and load,
// the hall's decoration list, the fly-in of two starts.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include <unistd.h>

#include <brondel/bractor.h>
#include <brondel/brmaterial.h>
#include <brondel/brpixmap.h>
#include <brondel/brpmfile.h>
#include <brondel/brscene.h>

#include "gamefix.h"
#include "terrow/tredit.h"
#include "terrow/trfx.h"
#include "terrow/trlook.h"
#include "terrow/trtoolbar.h"
#include "vokplat/clock.h"
#include "vokplat/window.h"
#include "vokscore/soundpack.h"
#include "vokscore/vokgame.h"
#include "win32/wintime.h"

using namespace trgame;

namespace {

HWND window()
{
    return TrGetShell()->window;
}

// The window's queue as the loop would take it, but for the close that ends the test.
void pump()
{
    MSG m;
    for (int i = 0; i < 100 && PeekMessageA(&m, window(), 0, 0, PM_REMOVE); i++)
        if (m.message != WM_CLOSE)
            DispatchMessageA(&m);
}

// The goal's carousel turns with the clock: every picture compared shows the goal in one frame.
std::vector<char> g_goal;

void hold_goal()
{
    br_pixelmap *goal = Look_Find(TY_T_CEL, 0)->texture;
    char *p = (char *)goal->pixels;
    const size_t n = (size_t)goal->row_bytes * goal->height;
    if (g_goal.empty())
        g_goal.assign(p, p + n);
    else
        std::memcpy(p, g_goal.data(), n);
}

// One frame as the loop draws it, with the goal held.
void frame()
{
    TrShell *s = TrGetShell();
    TrFrameWork();
    hold_goal();
    BrZbSceneRender(s->worlds[0], s->cameras[0], s->view, s->depths[0]);
    TrAfterRender();
}

std::vector<uint16_t> pixels(const br_pixelmap *pm, int x0, int y0, int x1, int y1)
{
    std::vector<uint16_t> out;
    for (int y = y0; y < y1 && y < pm->height; y++)
        for (int x = x0; x < x1 && x < pm->width; x++)
            out.push_back(*(const uint16_t *)((const char *)pm->pixels + (ptrdiff_t)y * pm->row_bytes + 2 * x));
    return out;
}

std::vector<uint16_t> view()
{
    const br_pixelmap *v = TrGetShell()->view;
    return pixels(v, 0, 0, v->width, v->height);
}

uint16_t at(const br_pixelmap *pm, int x, int y)
{
    return *(const uint16_t *)((const char *)pm->pixels + (ptrdiff_t)y * pm->row_bytes + 2 * x);
}

// The fresh level's fly-in and announcement ended, as the player sees them end.
void settle()
{
    g_goal.clear();
    Fx_FlyInFinish();
    TrActionRunAll();
    TrControlGet()->flyInCountdown = 0;
    PlatAdvanceClock(6100);
    for (int i = 0; i < 3; i++)
        frame();
    ASSERT_EQ(TrControlGet()->announceStart, 0u);
}

// A start tile, a block and the goal in a row; a ball on the start with direction `dir` (4: none).
TrElem *row_field(int32_t dir, int32_t ballType = TY_G_FEM)
{
    TrPalya *f = Palya_Current();
    while (f->count > 0)
        Palya_Remove(f->elements[0]);
    Palya_Add(0, 0, 0, 0, TY_T_INDITO, 1, 0);
    Palya_Add(1, 0, 0, 0, TY_T_SIMA, 1, 0);
    Palya_Add(2, 0, 0, 0, TY_T_CEL, 1, 0);
    TrElem *ball = Palya_Add(0, 1, 0, dir, ballType, 1, 0);
    f->ballsNeeded = 1;
    f->flags &= ~PF_MODIFIED;
    return ball;
}

// The player sets the balls' way (a field loaded for play keeps its balls unturned).
void turn_balls(int32_t dir)
{
    const TrPalya *f = Palya_Current();
    for (int32_t i = 0; i < f->count; i++)
        if (f->elements[i]->io->type == TY_G_FEM)
            f->elements[i]->io->direction = dir;
}

bool shown(int32_t which)
{
    const TrButton *b = TrToolbarButton(which);
    return b != nullptr && b->shown;
}

void press(int32_t which)
{
    TrButtonPress(TrToolbarButton(which), TrGetShell()->screenPix);
    TrToolbarWaitIdle(5000);
    pump();
}

class Editor2 : public Game {};

// After Page Up five times and End the frame is the field's first view again: the background copy
// taken for the zoomed view is not drawn under the field.
TEST_F(Game, EndAfterZoomingShowsTheFieldsFirstView)
{
    run(100, field("Ch_Ac.trl"), [] {
        settle();
        ASSERT_TRUE(TrCopiesGet()->backgroundValid) << "the frames start from the hall's copy";
        const std::vector<uint16_t> first = view();
        for (int i = 0; i < 5; i++) {
            TrWndProc(window(), WM_KEYDOWN, VK_PRIOR, 0);
            frame();
            frame();
        }
        frame();
        EXPECT_NE(view(), first) << "zoomed";
        TrWndProc(window(), WM_KEYDOWN, VK_END, 0);
        for (int i = 0; i < 3; i++) {
            frame();
            EXPECT_EQ(view(), first) << "frame " << i << " after End";
        }
    });
}

// A start refused for a ball without direction puts the toggle back: the next press starts.
TEST_F(Editor2, ARefusedStartLeavesTheToggleOffAndOnePressStarts)
{
    run(TR_EDITOR_KIND, "", [] {
        TrElem *ball = row_field(4);
        const TrButton *start = TrToolbarButton(TR_BTN_START);
        press(TR_BTN_START);
        EXPECT_EQ(TrSimGet()->runActive, 0);
        EXPECT_STREQ(TrStatusText(), TrMessage(38));
        EXPECT_EQ(start->state, 0) << "the toggle is back";
        ball->io->direction = 3;
        press(TR_BTN_START);
        EXPECT_EQ(TrSimGet()->runActive, 1) << "one press starts";
        EXPECT_EQ(start->state, 1);
        TrRunKeyStop();
        EXPECT_EQ(start->state, 0);
    });
}

// The arrows change the balls needed and the strip shows it at once: the marker moves.
TEST_F(Editor2, TheArrowsMoveTheBallsNeededMarker)
{
    run(TR_EDITOR_KIND, "", [] {
        const br_pixelmap *screen = TrGetShell()->screenPix;
        // The strip but for the buttons standing on it.
        auto strip = [screen] {
            std::vector<uint16_t> out;
            for (int y = screen->height - TR_STATUS_HEIGHT; y < screen->height; y++)
                for (int x = 0; x < screen->width; x++) {
                    bool under = false;
                    for (const TrButton *b = TrButtonFirst(); b != nullptr && !under; b = b->next)
                        under = b->shown && x >= b->x && x < b->x + b->w && y >= b->y && y < b->y + b->h;
                    out.push_back(under ? 0 : at(screen, x, y));
                }
            return out;
        };
        TrStatusBar(0);
        const std::vector<uint16_t> one = strip();
        const struct {
            int32_t button, needed;
        } presses[] = {{TR_BTN_RIGHT, 2}, {TR_BTN_RIGHT, 3}, {TR_BTN_LEFT, 2}, {TR_BTN_LEFT, 1}};
        for (const auto &p : presses) {
            press(p.button);
            ASSERT_EQ(Palya_BallsNeeded(), p.needed);
            const std::vector<uint16_t> shownStrip = strip();
            TrStatusBar(0);
            EXPECT_EQ(shownStrip, strip()) << "the strip shows " << p.needed;
            EXPECT_EQ(shownStrip == one, p.needed == 1) << p.needed;
        }
    });
}

// A test run is played with the game's toolbar (Back for Quit, no tools, no file menu, no arrows),
// Back greyed while the run goes; the editor's toolbar comes back with the end of the test.
TEST_F(Editor2, ATestRunHasTheGamesToolbar)
{
    run(TR_EDITOR_KIND, "", [] {
        row_field(3);
        ASSERT_EQ(TrStartTest(), 1);
        turn_balls(3);
        for (int32_t w : {TR_BTN_START, TR_BTN_RESET, TR_BTN_REPOS, TR_BTN_HELP, TR_BTN_BACK})
            EXPECT_TRUE(shown(w)) << "shown in the test run: " << w;
        for (int32_t w : {TR_BTN_QUIT, TR_BTN_LEFT, TR_BTN_RIGHT, TR_BTN_FM0_GROUP, TR_BTN_BUILD, TR_BTN_CHANGE,
                          TR_BTN_DELETE, TR_BTN_SUPPLY})
            EXPECT_FALSE(shown(w)) << "hidden in the test run: " << w;
        TrRunKeyStart();
        ASSERT_EQ(TrSimGet()->runActive, 1);
        EXPECT_FALSE(TrToolbarButton(TR_BTN_BACK)->enabled) << "Back waits for the run's end";
        TrRunKeyStop();
        EXPECT_TRUE(TrToolbarButton(TR_BTN_BACK)->enabled);
        TrEndTest();
        for (int32_t w : {TR_BTN_START, TR_BTN_LEFT, TR_BTN_RIGHT, TR_BTN_FM0_GROUP, TR_BTN_BUILD})
            EXPECT_TRUE(shown(w)) << "the editor's again: " << w;
        EXPECT_FALSE(shown(TR_BTN_BACK));
    });
}

// A test run that fails says how many balls were needed and locks the start for 500 ms, as the game
// does; the next frame stops it.
TEST_F(Editor2, AFailedTestRunSaysTheBallsNeededAndLocksTheStart)
{
    static const struct {
        int32_t needed;
        const char *text;
    } cases[] = {{1, "One Ball Needed"}, {3, "3 Balls Needed"}};
    static int32_t index;
    for (index = 0; index < 2; index++) {
        script().closing = false;
        run(TR_EDITOR_KIND, "", [] {
            // The ball rolls off the start towards the near wall, never reaching the goal.
            row_field(2);
            Palya_Current()->ballsNeeded = cases[index].needed;
            ASSERT_EQ(TrStartTest(), 1);
            turn_balls(2);
            TrRunKeyStart();
            ASSERT_EQ(TrSimGet()->runActive, 1) << TrStatusText();
            for (int i = 0; i < 8000 && TrSimGet()->runOver == 0 && TrSimGet()->runActive; i++) {
                PlatAdvanceClock(25);
                TrRunFrame();
            }
            ASSERT_EQ(TrSimGet()->runOver, 20) << "the failure sequence";
            EXPECT_STREQ(TrStatusText(), cases[index].text);
            EXPECT_EQ(TrControlGet()->startLock, 1);
            EXPECT_EQ(TrControlGet()->startLockTime - timeGetTime(), 500u);
            EXPECT_FALSE(TrToolbarButton(TR_BTN_START)->enabled);
            TrRunFrame();
            pump();
            EXPECT_EQ(TrSimGet()->runActive, 0) << "the next frame stops the run";
            EXPECT_EQ(TrControlGet()->testRun, 1) << "the test goes on";
            PlatAdvanceClock(501);
            frame();
            EXPECT_TRUE(TrToolbarButton(TR_BTN_START)->enabled);
            TrEndTest();
        });
    }
}

// A test file that cannot be made is told once, in the language's text.
TEST_F(Editor2, ATestRunWithoutItsFileIsToldOnce)
{
    const char *was = std::getenv("TMPDIR");
    const std::string saved = was != nullptr ? was : "";
    setenv("TMPDIR", (writeRoot_ + "no-such-folder").c_str(), 1);
    run(TR_EDITOR_KIND, "", [] {
        row_field(3);
        press(TR_BTN_FM3);
        EXPECT_EQ(TrControlGet()->testRun, 0);
    });
    if (was != nullptr)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(script().boxes, (std::vector<std::string>{TrMessage(TR_MSG_NO_SAVE_FILE)}));
}

// The game screen's editor choices as the module takes them: kind 103 plays the chosen field, the
// third choice (sub-mode 2) opens the editor with the browser for one of the player's fields.
TEST_F(Game, OwnFieldKindPlaysTheChosenField)
{
    const std::string own = writeRoot_ + "mine.trl";
    std::filesystem::copy_file(field("Ch_Ac.trl"), own);
    run(VOK_KIND_OWN_FIELD, own, [] {
        EXPECT_EQ(TrPlayModeGet()->game, 1);
        EXPECT_TRUE(shown(TR_BTN_QUIT));
        EXPECT_FALSE(shown(TR_BTN_BUILD));
        EXPECT_GT(Palya_Current()->count, 5);
    });
}

// The player's own field, played from the game screen's editor page with a piece he kept on it: the
// catalogue shows the block sample with what is left and the kept block stands, on the first start,
// after a field with a bomb was played in the same loaded module, and when the player clicks or
// presses a key while the loading bar (which pumps the window's queue) is up.
TEST_F(Game, AnOwnFieldKeepsItsPiecesAndShowsItsSupply)
{
    const std::string own = writeRoot_ + "mine.trl";
    std::filesystem::copy_file(field("Ch_Ac.trl"), own);
    static int32_t supply, kept[3];
    static bool shown;
    auto look = [] {
        supply = Supply_Get(TY_T_SIMA, 0);
        shown = TrCatalogueShown(12) != 0;
        ASSERT_EQ(TrCatalogueAt(12)->io->type, TY_T_SIMA);
    };
    run(VOK_KIND_OWN_FIELD, own, [&] {
        look();
        // One block of the supply put on the first floor piece with room above, as a click would.
        TrPalya *f = Palya_Current();
        for (int32_t i = 0; i < f->count; i++) {
            const EIo *io = f->elements[i]->io;
            if (io->y == 0 && Palya_AboveFree(f->elements[i])) {
                kept[0] = io->x, kept[1] = 1, kept[2] = io->z;
                break;
            }
        }
        ASSERT_NE(Palya_Add(kept[0], kept[1], kept[2], 0, TY_T_SIMA, 0, 0), nullptr);
        Supply_Take(TY_T_SIMA, 0);
    });
    ASSERT_GT(supply, 1) << "the field hands out blocks";
    ASSERT_TRUE(shown);
    const int32_t handedOut = supply;
    // Input sent at every step of the loading bar: none, a click on the block sample's place, a click
    // on the start button, Home.
    static int input;
    struct Case {
        const char *before;
        int input;
    } cases[] = {{"", 0}, {"Demo_Si.trl", 0}, {"", 1}, {"", 2}, {"", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " input " + std::to_string(c.input));
        if (c.before[0] != '\0') {
            script() = Script{};
            run(100, field(c.before), [] {});
        }
        script() = Script{};
        input = c.input;
        TrScreenHooks h = scripted();
        h.progress = [](unsigned) {
            const HWND w = TrGetShell()->window;
            if (w == nullptr || input == 0)
                return;
            const LPARAM at = input == 1 ? MAKELPARAM(605, 65) : MAKELPARAM(35, 445);
            if (input == 3) {
                SendMessageA(w, WM_KEYDOWN, VK_HOME, 0);
                return;
            }
            SendMessageA(w, WM_MOUSEMOVE, 0, at);
            SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(w, WM_LBUTTONUP, 0, at);
        };
        TrSetScreenHooks(&h);
        supply = -1;
        run(VOK_KIND_OWN_FIELD, own, [&] {
            look();
            const TrElem *e = Palya_FindCell(Palya_Current(), kept[0], kept[1], kept[2]);
            EXPECT_TRUE(e != nullptr && e->io->type == TY_T_SIMA) << "the kept block stands";
        });
        EXPECT_TRUE(script().boxes.empty()) << script().boxes[0];
        EXPECT_EQ(supply, handedOut - 1) << "the field started and its supply is what was left";
        EXPECT_TRUE(shown) << "the block sample shows beside its count";
    }
}

TEST_F(Editor2, TheEditChoiceOpensAFieldOfThePlayersForEditing)
{
    const std::string own = writeRoot_ + "mine.trl";
    std::filesystem::copy_file(field("Ch_Ac.trl"), own);
    script().browsePath = own;
    face()->subMode = 2;
    static int32_t count, chosen;
    static std::string path;
    path = own;
    run(TR_EDITOR_KIND, "", [] {
        EXPECT_EQ(TrPlayModeGet()->game, 0);
        EXPECT_TRUE(shown(TR_BTN_BUILD));
        count = Palya_Current()->count;
        TrPalya *f = Palya_FOpenLoad(path.c_str());
        ASSERT_NE(f, nullptr);
        chosen = f->count;
        Palya_Free(f);
        EXPECT_STREQ(TrOwnFieldPath(), path.c_str());
    });
    face()->subMode = 0;
    EXPECT_EQ(script().browseTitles, (std::vector<std::string>{TrMessage(TR_MSG_LOAD_LEVEL)}));
    EXPECT_EQ(count, chosen) << "the chosen field is in the editor";
    // The first choice opens a new field without asking.
    script().browseTitles.clear();
    script().closing = false;
    run(TR_EDITOR_KIND, "", [] { count = Palya_Current()->count; });
    EXPECT_TRUE(script().browseTitles.empty());
    EXPECT_NE(count, chosen);
}

// After a solved game, Replay runs the solution again from its position; Try again leaves the
// position to the player.
TEST_F(Game, ReplayRunsTheSolutionAgainAndTryAgainDoesNot)
{
    static const struct {
        uint32_t flags;
        int32_t running;
    } cases[] = {{VOK_GF_RESULT_SEEN | VOK_GF_REPLAY, 1}, {VOK_GF_RESULT_SEEN, 0}};
    static int32_t index;
    for (index = 0; index < 2; index++) {
        script().closing = false;
        run(100, field("Ch_Ac.trl"), [] {
            settle();
            row_field(3);
            script().onPopup = [](unsigned) {
                face()->popupResult = 0;
                face()->gameFlags |= cases[index].flags;
            };
            ASSERT_EQ(TrPauseMenu(), 0);
            pump();
            EXPECT_EQ(TrSimGet()->runActive, cases[index].running) << index;
            EXPECT_EQ(face()->gameFlags & VOK_GF_REPLAY, 0u);
            if (TrSimGet()->runActive)
                TrRunKeyStop();
        });
    }
}

// The tally on the strip: a ball rolls to its slot with nothing of it outside its alpha (no black
// square, no trail), and a run stopped with a ball under way leaves a clean strip behind.
TEST_F(Game, TheTallyDrawsOnlyItsBallsAndLeavesNoBallAfterTheRun)
{
    run(100, field("Ch_Ac.trl"), [] {
        settle();
        TrElem *ball = row_field(3);
        Palya_Current()->ballsNeeded = 2;
        TrStatusBar(0);
        frame();
        const br_pixelmap *screen = TrGetShell()->screenPix;
        // From where a ball drops in to the strip's end.
        const int x0 = 100, x1 = screen->width, y0 = screen->height - TR_STATUS_HEIGHT, y1 = screen->height;
        const std::vector<uint16_t> clean = pixels(screen, x0, y0, x1, y1);
        for (int round = 0; round < 2; round++) {
            TrRunKeyStart();
            ASSERT_EQ(TrSimGet()->runActive, 1);
            TrSetPaused(1);  // the run holds; the tally goes on with the clock
            Tally_AddBall(ball);
            if (round == 1) {
                // Stopped half way: the ball rolls no further, the strip is clean.
                for (int i = 0; i < 6; i++) {
                    PlatAdvanceClock(100);
                    frame();
                }
                TrRunKeyStop();
                for (int i = 0; i < 20; i++) {
                    PlatAdvanceClock(100);
                    frame();
                }
                EXPECT_EQ(pixels(screen, x0, y0, x1, y1), clean) << "no stale ball after the run";
                break;
            }
            for (int i = 0; i < 40 && Tally_Entries() == 0; i++) {
                PlatAdvanceClock(50);
                frame();
            }
            ASSERT_EQ(Tally_Entries(), 1);
            frame();
            int32_t entry[3];
            ASSERT_TRUE(Tally_Entry(0, entry));
            // The ball's own alpha, read from its file as it is.
            const br_pixelmap *colour = Tally_Frame(ball->io->type, entry[2]);
            ASSERT_NE(colour, nullptr);
            char name[300];
            std::snprintf(name, sizeof name, "%s/fem/a_co%04d.bmp", VOK_BIN_DIR,
                          int(entry[2] % Tally_SequenceLength(ball->io->type)));
            br_pixelmap *alpha = BrFmtBMPLoad(name, 0);
            ASSERT_NE(alpha, nullptr) << name;
            std::set<std::pair<int, int>> inside;
            for (int y = 0; y < alpha->height; y++)
                for (int x = 0; x < alpha->width; x++)
                    if (((const uint8_t *)alpha->pixels)[(ptrdiff_t)y * alpha->row_bytes + x] != 0)
                        inside.insert({entry[0] + x, entry[1] + y});
            BrPixelmapFree(alpha);
            const std::vector<uint16_t> now = pixels(screen, x0, y0, x1, y1);
            size_t changed = 0, outside = 0;
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    const size_t i = size_t(y - y0) * size_t(x1 - x0) + size_t(x - x0);
                    if (now[i] == clean[i])
                        continue;
                    changed++;
                    outside += inside.count({x, y}) == 0;
                }
            EXPECT_GT(changed, 20u) << "the ball is in its slot";
            EXPECT_EQ(outside, 0u) << "pixels of the tally outside its ball's alpha";
            TrRunKeyStop();
            frame();
            EXPECT_EQ(pixels(screen, x0, y0, x1, y1), clean) << "the stop leaves the strip clean";
        }
    });
}

// A real run: a ball against the field's wall leaves trace marks in the frames, and the bomb's spark
// lights red pixels about the bomb.
TEST_F(Game, ARealRunShowsTraceMarksAndTheBombsSpark)
{
    run(100, field("Ch_Ac.trl"), [] {
        settle();
        row_field(2);
        Palya_Add(1, 1, 0, 3, TY_G_BOMBA, 1, 0);
        TrRunKeyStart();
        ASSERT_EQ(TrSimGet()->runActive, 1);
        TrShell *s = TrGetShell();
        int marks = 0, reddened = 0;
        for (int i = 0; i < 200 && TrSimGet()->runActive && (marks == 0 || reddened == 0); i++) {
            PlatAdvanceClock(25);
            TrFrameWork();
            marks += TraceMarks_Count();
            BrZbSceneRender(s->worlds[0], s->cameras[0], s->view, s->depths[0]);
            const std::vector<uint16_t> before = view();
            TrAfterRender();
            const std::vector<uint16_t> after = view();
            for (size_t p = 0; p < before.size(); p++)
                reddened += (after[p] >> 11) > (before[p] >> 11) && (after[p] & 0x7FF) == (before[p] & 0x7FF);
            pump();
        }
        EXPECT_GT(marks, 0) << "trace marks in the frames";
        EXPECT_GT(reddened, 0) << "the spark reddens the view";
        if (TrSimGet()->runActive)
            TrRunKeyStop();
    });
}

// Ctrl+F12 puts the game clock on fixed slices: every reading moves 55 ms on, however long the frame
// took; F12 alone gives the real clock back.
TEST_F(Game, CtrlF12CapturesOnTheGameClocksSlices)
{
    run(100, field("Ch_Ac.trl"), [] {
        settle();
        row_field(3);
        TrRunKeyStart();
        ASSERT_EQ(TrSimGet()->runActive, 1);
        TrSetPaused(1);
        TrSetPaused(0);
        auto key = [](bool ctrl) {
            if (ctrl)
                VokKey(window(), VK_CONTROL, TRUE);
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                if (m.message != WM_KEYDOWN)
                    DispatchMessageA(&m);
            TrWndProc(window(), WM_KEYDOWN, VK_F12, 0);
            if (ctrl)
                VokKey(window(), VK_CONTROL, FALSE);
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                if (m.message != WM_KEYUP)
                    DispatchMessageA(&m);
        };
        const struct {
            bool capture;
            uint32_t advance, step;
        } cases[] = {{true, 10, 55}, {true, 300, 55}, {false, 10, 10}, {false, 30, 30}};
        for (const auto &c : cases) {
            key(c.capture);
            EXPECT_EQ(TrSimGet()->capture, c.capture ? 1 : 0);
            const uint32_t t0 = TrGameClock();
            PlatAdvanceClock(c.advance);
            EXPECT_EQ(TrGameClock() - t0, c.step) << "capture " << c.capture << " after " << c.advance;
        }
        TrRunKeyStop();
    });
}

// Save and load with Shift use the field's own file: no browser, the same file.
TEST_F(Editor2, ShiftSavesAndLoadsUnderTheFieldsOwnName)
{
    const std::string own = writeRoot_ + "Fields/own.trl";
    script().browsePath = own;
    static std::string path;
    path = own;
    run(TR_EDITOR_KIND, "", [] {
        auto shift = [](bool down) {
            VokKey(window(), VK_SHIFT, down ? TRUE : FALSE);
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                if (m.message != WM_KEYDOWN && m.message != WM_KEYUP)
                    DispatchMessageA(&m);
        };
        row_field(3);
        // The first save names the file through the browser.
        press(TR_BTN_FM1);
        ASSERT_EQ(script().browseTitles.size(), 1u);
        ASSERT_STREQ(TrOwnFieldPath(), path.c_str());
        const int32_t saved = Palya_Current()->count;
        // Shift + save: the change goes into that file, no browser, and the status line says so.
        Palya_Add(1, 1, 0, 0, TY_T_SIMA, 1, 0);
        TrStatusClear();
        shift(true);
        press(TR_BTN_FM1);
        shift(false);
        EXPECT_EQ(script().browseTitles.size(), 1u) << "no browser";
        EXPECT_STREQ(TrStatusText(), TrMessage(TR_MSG_SAVED));
        EXPECT_EQ(Palya_Current()->flags & PF_MODIFIED, 0u);
        TrPalya *back = Palya_FOpenLoad(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->count, saved + 1);
        Palya_Free(back);
        // Shift + load: the file again, without the piece added since.
        Palya_Add(2, 1, 0, 0, TY_T_SIMA, 1, 0);
        shift(true);
        press(TR_BTN_FM2);
        shift(false);
        EXPECT_EQ(script().browseTitles.size(), 1u) << "no browser";
        EXPECT_EQ(Palya_Current()->count, saved + 1);
    });
}

// A decoration list in the program's fw\mt\ folder dresses the hall in its models instead of the
// hall's own walls.
TEST_F(Game, TheDecorationListsModelsStandInTheHall)
{
    // The program folder as it is, but for a decoration list of one model.
    const std::string root = writeRoot_ + "program/";
    namespace fs = std::filesystem;
    fs::create_directories(root + "fw/mt");
    for (const auto &e : fs::directory_iterator(VOK_BIN_DIR))
        if (e.path().filename() != "fw")
            fs::create_symlink(e.path(), root + e.path().filename().string());
    for (const auto &e : fs::directory_iterator(std::string(VOK_BIN_DIR) + "/fw"))
        fs::create_symlink(e.path(), root + "fw/" + e.path().filename().string());
    {
        std::vector<uint8_t> cube;
        vokpack::Directory *d = vokpack::read_dir((std::string(VOK_BIN_DIR) + "/fw/terrow.pck").c_str());
        ASSERT_NE(d, nullptr);
        vokpack::load_entry(*d, "kocka.mod", cube);
        vokpack::free_dir(d);
        ASSERT_FALSE(cube.empty());
        FILE *f = std::fopen((root + "fw/mt/stone.mod").c_str(), "wb");
        std::fwrite(cube.data(), 1, cube.size(), f);
        std::fclose(f);
        f = std::fopen((root + "fw/mt/mt.lst").c_str(), "wb");
        std::fputs("stone\n", f);
        std::fclose(f);
        fs::copy_file(std::string(VOK_BIN_DIR) + "/fw/aq/1panel.pix", root + "fw/mt/stone.pix");
    }
    std::string readRoot = root;
    char *const savedRead = face()->readRoot;
    face()->readRoot = readRoot.data();
    static std::vector<std::string> materials;
    materials.clear();
    run(100, field("Ch_Ac.trl"), [] {
        const br_actor *hall = TrCopiesGet()->background;
        ASSERT_NE(hall, nullptr);
        for (const br_actor *a = hall->children; a != nullptr; a = a->next)
            materials.push_back(a->material != nullptr && a->material->identifier != nullptr
                                    ? a->material->identifier
                                    : "");
    });
    face()->readRoot = savedRead;
    EXPECT_EQ(materials, (std::vector<std::string>{"stone.pix"})) << "the list's model alone, no walls";
}

}  // namespace

namespace {

// Two starts of one fresh field fly its pieces in differently: the effects' numbers are seeded at each
// start. The module loaded anew starts from the same numbers each time, as the seed stands here.
TEST_F(Game, TwoStartsFlyInDifferently)
{
    static std::vector<std::vector<float>> flights;
    flights.clear();
    for (int start = 0; start < 2; start++) {
        script().closing = false;
        // No saved position: each start is the level's first.
        std::filesystem::remove_all(writeRoot_);
        std::filesystem::create_directories(writeRoot_);
        TrRandSeed(1);
        run(100, field("Ch_Ac.trl"), [] {
            std::vector<float> flight;
            for (TrTimedAction *a = TrActionFirst(); a != nullptr; a = a->next)
                if (a->callback == Fx_FlyInStep)
                    flight.insert(flight.end(), {float(a->steps), a->toMatrix.m[1][0], a->toMatrix.m[0][1]});
            flights.push_back(flight);
        });
    }
    ASSERT_EQ(flights.size(), 2u);
    EXPECT_GT(flights[0].size(), 15u) << "the pieces fly in";
    EXPECT_NE(flights[0], flights[1]) << "the same fly-in twice";
}

}  // namespace
