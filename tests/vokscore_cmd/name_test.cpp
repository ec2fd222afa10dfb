// The player-name entry: its rules (characters, tidying, slide) and the screen run with keys over
// the generated name packs.
#include <fstream>
#include <sstream>

#include "controls.h"
#include "help.h"
#include "namescreen.h"
#include "runner.h"
#include "scene_support.h"

namespace {

// Tests the player-name rules directly (which bytes name_char_ok admits, how tidy_name trims,
// recases and cuts, and the panel's slide), then runs name screen 28 through VokPopupIFScreen with
// posted Windows messages. The NameScreen fixture copies the fonts and name packs from the data
// tree, gives the interface a 640x480 RGB 565 screen and starts each test with the name "Old".
// Tests that must act while the screen runs either swap the scene's key handler for
// clicking_name_keys or install a window timer. That timer reads sessions 91 (the list) and 92
// (the panel) and then posts the closing key. File-level globals carry results from those
// callbacks to the test bodies, so each test resets the ones it reads.
TEST(NameRules, CharactersTaken)
{
    for (int c : std::initializer_list<int>{'a', 'Z', '5', ' ', '!', '@', '#', '$', '%', '^', '&', '(', ')', '_', '-', '{', '}', '\'', '~',
                  0xE9, 0xC0, 0xFF})
        EXPECT_TRUE(vok::name_char_ok(c)) << c;
    // Refused: the punctuation shown, some bytes above 0x7F, NUL and tab, while the Latin-1
    // letters above are taken.
    for (int c : std::initializer_list<int>{'.', '/', '\\', ':', '*', '?', '"', '<', '>', '|', 0xD7, 0xF7, 0xA9, 0, '\t'})
        EXPECT_FALSE(vok::name_char_ok(c)) << c;
}

TEST(NameRules, TypedNamesTidied)
{
    struct Case {
        std::string typed, stored;
    };
    // Trailing spaces and tabs go, leading ones stay, the first letter is raised and the rest
    // lowered, and bytes above 0x7F stay as typed. In the last case, 30 x, a space, a tab and yyyy
    // make 36 bytes; the cut to 31 leaves 30 x and a space, and dropping that blank stores 30
    // characters.
    const Case cases[] = {{"aNNa  ", "Anna"},
                          {" bob", " bob"},
                          {"JOHN\t \t", "John"},
                          {"\xC9va", "\xC9va"}, // Latin-1 stays as typed
                          {"1ST", "1st"},
                          {std::string(40, 'x'), "X" + std::string(30, 'x')},
                          // The cut leaves no blank at the end.
                          {std::string(30, 'x') + " \tyyyy", "X" + std::string(29, 'x')}};
    for (const Case &c : cases) {
        // One byte over kNameCapacity so a full 31-character name still has room for its
        // terminator.
        char out[vok::kNameCapacity + 1];
        ASSERT_TRUE(vok::tidy_name(c.typed.c_str(), out)) << c.typed;
        EXPECT_EQ(std::string(out), c.stored);
    }
    char out[vok::kNameCapacity + 1];
    // Nothing is left once the blanks are trimmed, so tidy_name reports failure instead of storing
    // an empty name.
    EXPECT_FALSE(vok::tidy_name("  \t", out));
    EXPECT_FALSE(vok::tidy_name("", out));
}

TEST(NameRules, PanelSlidesInInTwentySteps)
{
    double angle = 0;
    int steps = 0;
    // Each step adds π/40, so twenty steps make a quarter turn; the cap of 100 keeps the loop
    // finite if the panel never reaches kNameSlideEnd.
    while (vok::name_slide_x(angle) > vok::kNameSlideEnd && steps < 100) {
        angle += 0.07853981633974483;
        steps++;
    }
    EXPECT_EQ(steps, 20);
    EXPECT_LE(vok::name_slide_x(angle), 457);
}

// A missing file reads as an empty string, which the fixture's ASSERT_FALSE turns into a failure
// naming the file.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class NameScreen : public vstest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        for (const char *file : {"Data/gn.fnp", "Data/name.fpk", "Data/US/name.fpk"}) {
            std::string bytes = read_file(std::string(VOK_DATA_TREE) + "/" + file);
            ASSERT_FALSE(bytes.empty()) << file;
            write(file, bytes);
        }
        screen = PxAllocPix(BR_PMT_RGB_565, 640, 480, nullptr, 0);
        face->screenPix = screen;
        // A known starting name lets the tests tell whether the screen wrote the name or kept it.
        strcpy(face->playerName, "Old");
    }
    void TearDown() override
    {
        face->screenPix = nullptr;
        PxFreePix(screen);
        SceneTest::TearDown();
    }
    // Bytes go through unsigned char so those above 0x7F post as 0x80 to 0xFF rather than as
    // negative WPARAMs.
    void type(const std::string &text)
    {
        for (unsigned char c : text)
            PostMessageA(window, WM_CHAR, c, 0);
    }
    // Only the key-down is posted; messages queue before VokPopupIFScreen starts and the screen
    // takes them in order.
    void key(int k) { PostMessageA(window, WM_KEYDOWN, WPARAM(k), 0); }
    br_pixelmap *screen = nullptr;
};

TEST_F(NameScreen, EnterStoresTheTidiedName)
{
    // The line starts with the current name: clear it first.
    for (int i = 0; i < 3; i++)
        key(VK_BACK);
    type("aNNa  ");
    key(VK_RETURN);
    // A value the screen never writes, so the check proves the screen set the result.
    face->popupResult = 77;
    EXPECT_EQ(VokPopupIFScreen(28), 1) << GetLastMsgError();
    EXPECT_EQ(face->popupResult, 1);
    EXPECT_STREQ(face->playerName, "Anna");
    // Refused characters never reach the line; a name too long is cut.
    for (int i = 0; i < 4; i++)
        key(VK_BACK);
    // The dot, slash and 0xD7 are refused, so the line holds "abc" and 40 z; the cut to 31
    // characters stores "Abc" and 28 z.
    type("a.b/c\xD7" + std::string(40, 'z'));
    key(VK_RETURN);
    EXPECT_EQ(VokPopupIFScreen(28), 1);
    EXPECT_EQ(std::string(face->playerName), "Abc" + std::string(28, 'z'));
}

TEST_F(NameScreen, ANewNameStartsEveryGamesHelpFromItsFirstPage)
{
    struct Case {
        int closing;
        bool cleared;
    };
    for (const Case c : {Case{VK_ESCAPE, false}, Case{VK_RETURN, true}}) {
        for (int g = 0; g < VOK_GAME_COUNT; g++)
            vok::help_position(g) = g + 2;
        key(c.closing);
        ASSERT_EQ(VokPopupIFScreen(28), 1);
        for (int g = 0; g < VOK_GAME_COUNT; g++)
            EXPECT_EQ(vok::help_position(g), c.cleared ? 0 : g + 2) << "game " << g << ", key " << c.closing;
    }
}

// Clicks on the list of known names, posted one at a time from inside the running screen (F9).
std::vector<std::pair<int, bool>> g_nameClicks; // row, twice
size_t g_nameClickAt = 0;
std::vector<std::string> g_lines;
std::vector<int> g_scrolls; // the name line's sideways scroll at each look
VokKeyHandler g_nameKeys = nullptr;

// Every message but an F9 key-down goes to the scene's own handler. Each F9 first records the edit
// line's text and scroll, so g_lines[0] is the line before any click and g_lines[n] the line after
// click n. It then posts the next click and a fresh F9 behind it, so the next look comes after the
// click is handled; it stops once the clicks run out.
int clicking_name_keys(HWND window, UINT msg, WPARAM key, LPARAM l)
{
    if (msg != WM_KEYDOWN || key != VK_F9)
        return g_nameKeys(window, msg, key, l);
    VokSession *s = FindSession(91);
    VokIkon *k = s ? FindIkon(s, 2) : nullptr;
    vok::VokList *list = vok::list_of(k);
    VokSession *panel = FindSession(92);
    vok::VokEdit *e = panel ? vok::edit_of(FindIkon(panel, 1)) : nullptr;
    if (e) {
        g_lines.push_back(e->text);
        g_scrolls.push_back(e->scroll);
    }
    if (!list || g_nameClickAt >= g_nameClicks.size())
        return 0;
    auto [row, twice] = g_nameClicks[g_nameClickAt++];
    int h = vok::list_row_height(k);
    // The row's vertical middle, counted from list->first, the first row shown, and 20 pixels in
    // from the list's left edge.
    LPARAM at = MAKELPARAM(s->place.x + k->drawnRect.x + 20, s->place.y + k->drawnRect.y + (row - list->first) * h + h / 2);
    for (int i = 0; i < (twice ? 2 : 1); i++) {
        PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(window, WM_LBUTTONUP, 0, at);
    }
    PostMessageA(window, WM_KEYDOWN, VK_F9, 0);
    return 0;
}

TEST_F(NameScreen, AClickPicksAKnownNameAndADoubleClickTakesIt)
{
    for (const char *n : {"Bea", "Carl", "Dora"})
        ASSERT_EQ(VokSetPlayerName(n), 1);
    strcpy(face->playerName, "Old");
    // The scene's key handler is swapped before the run and put back after it, so later tests get
    // the original.
    VokScene *desc = VokInterfaceScreen(33);
    ASSERT_NE(desc, nullptr);
    g_nameKeys = desc->keyHandler;
    desc->keyHandler = clicking_name_keys;
    g_lines.clear();
    g_nameClickAt = 0;
    // Down opens the list; a click on a name puts it in the line; a double click on another takes it.
    key(VK_DOWN);
    g_nameClicks = {{2, false}, {1, true}};
    key(VK_F9);
    int shown = VokPopupIFScreen(28);
    desc->keyHandler = g_nameKeys;
    ASSERT_EQ(shown, 1);
    ASSERT_GE(g_lines.size(), 2u);
    // Three 256-byte slots; the checks take slot n as the name on row n.
    char buffer[3 * 256] = {};
    ASSERT_EQ(VokReadPlayerNames(buffer, 256, 3), 3);
    EXPECT_EQ(g_lines[1], std::string(buffer + 2 * 256)) << "the clicked row's name in the line";
    EXPECT_EQ(face->popupResult, 1);
    EXPECT_STREQ(face->playerName, buffer + 256) << "the double-clicked name";
}

// A short name picked after a long one shows from its first character; the line takes no more than a
// name keeps (31 characters).
TEST_F(NameScreen, TheLineShowsAShortNameFromItsStartAfterALongOne)
{
    // Thirty-one characters, the most a name keeps.
    const std::string longest = "W" + std::string(30, 'w'); // as the name screen tidies it
    for (const char *n : {"J\xF6rg wei\xDF", longest.c_str()})
        ASSERT_EQ(VokSetPlayerName(n), 1);
    strcpy(face->playerName, "Old");
    VokScene *desc = VokInterfaceScreen(33);
    ASSERT_NE(desc, nullptr);
    g_nameKeys = desc->keyHandler;
    desc->keyHandler = clicking_name_keys;
    g_lines.clear();
    g_scrolls.clear();
    g_nameClickAt = 0;
    key(VK_DOWN);
    // The long name, then the short one, then a double click on the long one; g_lines[1] and
    // g_lines[2] are the lines after the first two clicks.
    g_nameClicks = {{1, false}, {0, false}, {1, true}};
    key(VK_F9);
    int shown = VokPopupIFScreen(28);
    desc->keyHandler = g_nameKeys;
    ASSERT_EQ(shown, 1);
    ASSERT_GE(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[1], longest);
    EXPECT_GT(g_scrolls[1], 0) << "the long name is scrolled to its end";
    EXPECT_EQ(g_lines[2], "J\xF6rg wei\xDF");
    EXPECT_EQ(g_scrolls[2], 0) << "the short one from its start";
    EXPECT_EQ(std::string(face->playerName), longest) << "the double-clicked name";

    // Typed past what a name keeps: the line stops at 31 characters.
    key(VK_END);
    type("xyz");
    key(VK_RETURN);
    ASSERT_EQ(VokPopupIFScreen(28), 1);
    EXPECT_EQ(std::string(face->playerName), longest);
}

// Once the panel has slid in, the pointer is on the name line (the settings' pointer-to-focus).
POINT g_pointer{-1, -1};
VokRect g_line{0, 0, 0, 0};

TEST_F(NameScreen, PointerGoesToTheNameLineOnceThePanelIsIn)
{
    // The cursor starts away from the line, so the check proves the screen moved it. After 1.5 s
    // the timer fires once: it notes the line's rectangle in window coordinates and the cursor in
    // client coordinates, then posts Escape.
    SetCursorPos(5, 5);
    SetTimer(window, 0x7705, 1500, [](HWND w, UINT, UINT_PTR id, DWORD) {
        KillTimer(w, id);
        VokSession *s = FindSession(92);
        VokIkon *k = s ? FindIkon(s, 1) : nullptr;
        if (k)
            g_line = {s->place.x + k->drawnRect.x, s->place.y + k->drawnRect.y, k->drawnRect.width, k->drawnRect.height};
        GetCursorPos(&g_pointer);
        ScreenToClient(w, &g_pointer);
        PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    ASSERT_EQ(VokPopupIFScreen(28), 1);
    EXPECT_EQ(g_pointer.x, g_line.x + g_line.width / 2);
    EXPECT_EQ(g_pointer.y, g_line.y + g_line.height / 2);
}

TEST_F(NameScreen, EscapeKeepsTheName)
{
    type("Someone");
    key(VK_ESCAPE);
    face->popupResult = 77;
    EXPECT_EQ(VokPopupIFScreen(28), 1);
    // Escape writes result 0 and keeps "Old", although "Someone" was typed.
    EXPECT_EQ(face->popupResult, 0);
    EXPECT_STREQ(face->playerName, "Old");
    // Built and ended a second time in the same process.
    key(VK_ESCAPE);
    EXPECT_EQ(VokPopupIFScreen(28), 1);
    EXPECT_EQ(face->popupResult, 0);
}

// Down unrolls the list of known names over about 20 steps of 33 ms; Enter then takes the picked name.
int g_tick = 0;
std::vector<int> g_heights;

TEST_F(NameScreen, ListUnrollsDownwards)
{
    ASSERT_EQ(VokSetPlayerName("Bea"), 1);
    ASSERT_EQ(VokSetPlayerName("Carl"), 1);
    g_tick = 0;
    g_heights.clear();
    // The first tick posts Down, ticks 1 to 9 record the list height and tick 9 also posts Enter.
    // That gives 9 heights, the last two near 800 and 900 ms, past the 20 steps of 33 ms.
    SetTimer(window, 0x7703, 100, [](HWND w, UINT, UINT_PTR id, DWORD) {
        VokSession *list = FindSession(91);
        if (g_tick == 0)
            PostMessageA(w, WM_KEYDOWN, VK_DOWN, 0);
        else if (list)
            g_heights.push_back(list->place.height);
        if (++g_tick == 10) {
            KillTimer(w, id);
            PostMessageA(w, WM_KEYDOWN, VK_RETURN, 0);
        }
    });
    EXPECT_EQ(VokPopupIFScreen(28), 1) << GetLastMsgError();
    ASSERT_EQ(g_heights.size(), 9u);
    EXPECT_GT(g_heights[0], 0);
    EXPECT_LT(g_heights[0], g_heights[2]) << "still unrolling";
    EXPECT_GT(g_heights[7], g_heights[2]);
    EXPECT_EQ(g_heights[7], g_heights[8]) << "the whole list after 20 steps";
    EXPECT_EQ(face->popupResult, 1);
    EXPECT_STREQ(face->playerName, "Carl");
}

// Left alone, the edit line shows its caret blinking.
std::vector<bool> g_carets;

TEST_F(NameScreen, CaretBlinksWhileIdle)
{
    g_carets.clear();
    SetTimer(window, 0x7704, 100, [](HWND w, UINT, UINT_PTR id, DWORD) {
        VokSession *s = FindSession(92);
        vok::VokEdit *e = s ? vok::edit_of(FindIkon(s, 1)) : nullptr;
        g_carets.push_back(e && e->caretShown);
        // Sixteen looks 100 ms apart; at least three changes show the caret blinking rather than
        // merely lit.
        if (g_carets.size() == 16) {
            KillTimer(w, id);
            PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 0);
        }
    });
    EXPECT_EQ(VokPopupIFScreen(28), 1) << GetLastMsgError();
    int changes = 0, lit = 0;
    for (size_t i = 0; i < g_carets.size(); i++) {
        lit += g_carets[i];
        changes += i > 0 && g_carets[i] != g_carets[i - 1];
    }
    EXPECT_GT(lit, 0);
    EXPECT_GE(changes, 3);
}

}  // namespace
