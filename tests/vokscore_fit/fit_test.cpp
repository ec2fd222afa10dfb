// Every text the carried screens draw, over the generated data and measured with the font that draws
// it, lies inside its box: labels and buttons, list rows, tabs, the key names an options screen can
// show (every key, with Ctrl and Shift), best-times lines of a player with a long name, titles.
#include <string.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls.h"
#include "runner.h"
#include "scene_support.h"
#include "scores.h"
#include "texts.h"

namespace fs = std::filesystem;

namespace {

// The widest name a best-times entry holds (31 characters and its end).
const std::string kLongName(31, 'W');
constexpr WPARAM kMeasureKey = VK_F11;
constexpr int kFrameMargin = 2;

struct Measure {
    std::string screen;               // "entry 60", "game 2"
    bool done = false;
    int texts = 0;                    // texts measured
    int keyNames = 0;                 // key names measured in key fields
    int bestLines = 0;                // best-times name lines measured
    std::vector<std::string> faults;  // what does not fit, and where
};
Measure g_measure;
VokKeyHandler g_forward = nullptr;
bool g_escape = false;                // game screens end by their back key

const char *text_of(const VokIkon *k)
{
    if (k->shownText)
        return k->shownText;
    if (k->text.string)
        return k->text.string;
    return k->text.number > 0 ? vok::text(k->text.number) : nullptr;
}

// `text` in font `font` against `box`: a fault when it is wider or taller. Inside a frame (a picture
// or a border) the text keeps clear of its edges.
void check(VokSession *s, const VokIkon *k, const char *text, int font, VokRect box, const char *what)
{
    const int margin = k->pix || k->focusPix || (k->flags & (VOK_IK_BORDER | VOK_IK_FOCUSBORDER)) ? kFrameMargin : 0;
    PXFONTSET *fonts = vok::engine().fonts;
    if (!text || !*text || !fonts || !PxSelectFont(fonts, font))
        return;
    int32_t w = 0, h = 0;
    PxGetTextWHMl(text, &w, &h);
    g_measure.texts++;
    // A box that reaches out of its session's picture is cut there.
    VokRect shown = box;
    shown.width = std::min(box.x + box.width, s->pixWidth) - std::max(box.x, 0);
    shown.height = std::min(box.y + box.height, s->pixHeight) - std::max(box.y, 0);
    if (w <= shown.width - 2 * margin && h <= shown.height)
        return;
    char line[512];
    snprintf(line, sizeof line, "%s, session %d, ikon %d: %s \"%s\" in font %d is %dx%d, its box %dx%d at %d,%d",
             g_measure.screen.c_str(), s->id, k->id, what, text, font, w, h, shown.width, shown.height, box.x, box.y);
    g_measure.faults.push_back(line);
}

bool key_field(const VokIkon *k)
{
    return k->id >= 80 && k->id <= 98 && k->type == VOK_IKON_PLAIN;
}

void measure_scene(VokScene *scene)
{
    for (int i = 0; scene && i < scene->sessionCount; i++) {
        VokSession *s = &scene->sessions[i];
        if (!(s->state & VOK_SST_BUILT))
            continue;
        for (int j = 0; j < s->ikonCount; j++) {
            VokIkon *k = &s->ikons[j];
            bool background = (k->flags & VOK_IK_INBACKGROUND) != 0;
            if (!background && (!(k->state & VOK_IST_SETUP) || (k->state & (VOK_IST_INACTIVE | VOK_IST_HIDDEN))))
                continue;
            VokRect r = k->placeRect;
            if (vok::VokList *list = k->type == VOK_IKON_LIST ? vok::list_of(k) : nullptr) {
                // A row is drawn as it fits the list's width (a long one ends in "...").
                int width = std::min(r.x + r.width, s->pixWidth) - std::max(r.x, 0);
                for (int row = 0; row < list->count; row++) {
                    const char *t = list->rows + size_t(row) * size_t(list->rowSize);
                    size_t n = strnlen(t, size_t(list->rowSize));
                    std::string text(t + std::min(size_t(std::max(list->offset, 0)), n), t + n);
                    for (int font : {k->font, k->focusFont}) {
                        if (!PxSelectFont(vok::engine().fonts, font))
                            continue;
                        std::string shown = vok::fit_to_width(text, width);
                        if (!text.empty() && shown.empty())
                            g_measure.faults.push_back(g_measure.screen + ": a row shows nothing of \"" + text + "\"");
                        check(s, k, shown.c_str(), font, VokRect{r.x, r.y, r.width, 1 << 20}, "row");
                    }
                }
                continue;
            }
            if (vok::VokEdit *edit = k->type == VOK_IKON_EDIT ? vok::edit_of(k) : nullptr) {
                // The line scrolls sideways; its height must fit.
                check(s, k, "Ag", edit->font, VokRect{r.x, r.y, r.width, r.height}, "edit line");
                continue;
            }
            if (k->type == VOK_IKON_SCROLL)
                continue;
            const char *text = text_of(k);
            check(s, k, text, k->font, r, background ? "label" : "text");
            if ((k->flags & (VOK_IK_ACT1 | VOK_IK_ACT2)) && k->focusFont != k->font)
                check(s, k, text, k->focusFont, r, "focused text");
            // The options' key fields: every key's name, with both modifiers in front.
            if (key_field(k)) {
                for (int n = 0; n < vok::kKeyNameCount; n++) {
                    int code = vok::key_code(n);
                    const char *name = code >= 0 && code < 256 ? vok::key_name(code) : nullptr;
                    if (!name || !*name)
                        continue;
                    // Mouse buttons are bound without the modifiers.
                    bool mouse = code == VK_LBUTTON || code == VK_RBUTTON || code == VK_MBUTTON;
                    std::string bound = (mouse ? std::string() : std::string("Ctrl+Shift+")) + name;
                    check(s, k, bound.c_str(), k->font, r, "key name");
                    if (k->focusFont != k->font)
                        check(s, k, bound.c_str(), k->focusFont, r, "focused key name");
                    g_measure.keyNames++;
                }
            }
            // "1. " and the name: a best-times line of the long name.
            if (text && strlen(text) > 3 && text[0] >= '1' && text[0] <= '6' && text[1] == '.' && text[3] == 'W')
                g_measure.bestLines++;
        }
    }
}

int measuring_keys(HWND window, UINT msg, WPARAM key, LPARAM l)
{
    if (msg == WM_KEYDOWN && key == kMeasureKey) {
        VokScene *scene = VokGetCurScene();
        if (scene)
            MnuPaintScreen(scene, 0);
        measure_scene(scene);
        g_measure.done = true;
        if (g_escape)
            PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
        else
            vok::engine().alive = true;
        return 0;
    }
    return g_forward ? g_forward(window, msg, key, l) : 0;
}

class Fit : public vstest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        fs::create_directory_symlink(fs::path(VOK_DATA_TREE) / "Data", dir / "Data");
        ASSERT_EQ(VokLoadTextFiles(), 1);
        ASSERT_EQ(VokSetPlayerName(kLongName.c_str()), 1);
        screen = PxAllocPix(BR_PMT_RGB_565, 640, 480, nullptr, 0);
        PxFillPix(screen, vstest::kBlue);
        face->screenPix = screen;
        face->inGame = 0;
        face->gameFlags = 0;
        face->gameId = VOK_GAME_KELPA;
        face->gameKind = VOK_KIND_CHALLENGE;
        // A full best-times list of the long name: six times of Kelpa's third challenge.
        for (int i = 0; i < 6; i++)
            VokUpdateScores(VOK_KIND_CHALLENGE, VOK_GAME_KELPA, 2, 1000 + 37 * i, 0);
    }
    void TearDown() override
    {
        // The generated tree is only lent: the link goes before the folder is cleared.
        fs::remove(dir / "Data");
        face->screenPix = nullptr;
        SceneTest::TearDown();
        PxFreePix(screen);
    }
    // Runs the screen `run` starts with the measuring key handler in front of `desc`'s own.
    Measure measure(const std::string &name, VokScene *desc, const std::function<int()> &run,
                    const std::vector<std::pair<UINT, LPARAM>> &before = {})
    {
        g_measure = Measure{};
        g_measure.screen = name;
        g_forward = desc->keyHandler;
        desc->keyHandler = measuring_keys;
        for (auto [msg, lp] : before)
            PostMessageA(window, msg, 0, lp);
        PostMessageA(window, WM_KEYDOWN, kMeasureKey, 0);
        run();
        desc->keyHandler = g_forward;
        g_forward = nullptr;
        MSG m;
        while (PeekMessageA(&m, window, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        return g_measure;
    }

    br_pixelmap *screen = nullptr;
};

TEST_F(Fit, EveryTextOfEveryInterfaceScreenLiesInsideItsBox)
{
    std::vector<std::string> faults, unmeasured;
    int texts = 0, keyNames = 0, bestLines = 0, screens = 0;
    for (int entry = 0; entry < VOK_INTERFACE_SCREENS; entry++) {
        VokScene *desc = VokInterfaceScreen(entry);
        if (!desc)
            continue;
        screens++;
        face->gameId = VOK_GAME_KELPA;
        face->gameKind = VOK_KIND_CHALLENGE;
        face->levelFamily = 2;
        face->levelNumber = 0;
        // The results screens read the block of the level last loaded.
        VokLoadStatistic(VOK_KIND_CHALLENGE, VOK_GAME_KELPA, 2, nullptr);
        g_escape = false;
        Measure m = measure("entry " + std::to_string(entry), desc, [&] { return vok::run_screen(entry); });
        if (!m.done)
            unmeasured.push_back(m.screen);
        faults.insert(faults.end(), m.faults.begin(), m.faults.end());
        texts += m.texts, keyNames += m.keyNames, bestLines += m.bestLines;
    }
    EXPECT_EQ(screens, 64);
    EXPECT_TRUE(unmeasured.empty()) << ::testing::PrintToString(unmeasured);
    EXPECT_GT(texts, 500);
    EXPECT_GT(keyNames, 1000) << "every options screen's key fields";
    EXPECT_GE(bestLines, 6) << "the results' best times of the long name";
    for (const std::string &f : faults)
        ADD_FAILURE() << f;
}

TEST_F(Fit, EveryTextOfEveryGameScreenLiesInsideItsBox)
{
    // The general screen's statistics page: Kelpa's third level shows its best-times list.
    const std::vector<std::pair<UINT, LPARAM>> statistics = {
        {WM_MOUSEMOVE, MAKELPARAM(125, 110 + 44 * 5 + 18)},
        {WM_MOUSEMOVE, MAKELPARAM(240 + 258 + 56, 110 + 28)},
        {WM_MOUSEMOVE, MAKELPARAM(240 + 60, 176 + 8 + 84 + 18)},
    };
    std::vector<std::string> faults;
    int bestLines = 0;
    for (int game = 0; game <= VOK_GAME_COUNT; game++)
        for (int kind : {VOK_KIND_FREE, VOK_KIND_CHALLENGE}) {
            VokScene *desc = VokGameScreen(game);
            ASSERT_NE(desc, nullptr) << game;
            face->gameKind = kind;
            face->levelFamily = face->levelNumber = 0;
            g_escape = true;
            Measure m = measure("game " + std::to_string(game) + " kind " + std::to_string(kind), desc,
                                [&] { return VokPopupIFScreen(unsigned(15 + game)); },
                                game == VOK_GAME_COUNT ? statistics : std::vector<std::pair<UINT, LPARAM>>{});
            EXPECT_TRUE(m.done) << m.screen;
            EXPECT_GT(m.texts, 3) << m.screen;
            faults.insert(faults.end(), m.faults.begin(), m.faults.end());
            bestLines += m.bestLines;
        }
    EXPECT_GE(bestLines, 6) << "the statistics page's best times of the long name";
    for (const std::string &f : faults)
        ADD_FAILURE() << f;
}

}  // namespace
