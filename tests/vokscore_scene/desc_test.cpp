// Screen description files: the files the library carries, the text form with every kind of value,
// bad files refused with file and line, and the asset manifest.
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <sys/wait.h>

#include "scene_support.h"

namespace {

using vstest::SceneTest;

// Registered as the key routine "testKeys"; it returns 7 so a parsed keyHandler can be shown to
// point here by calling it.
int key_handler(HWND, UINT, WPARAM, LPARAM)
{
    return 7;
}
// Registered as the session routine "testInit"; the parsed initRoutine is compared with this
// function's address.
int session_init(VokSession *)
{
    return 1;
}

// Registers both routines before each test so descriptions that name them resolve. Because each
// routine carries a kind, naming testInit as a keyHandler is refused.
class DescTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The routine is stored as an untyped pointer together with its kind, and the kind decides
        // which description fields may name it.
        vok::add_routine("testKeys", vok::kRoutineKey, reinterpret_cast<void *>(key_handler));
        vok::add_routine("testInit", vok::kRoutineSession, reinterpret_cast<void *>(session_init));
    }
};

// Every carried screen must parse, and the table entry its header names must then hold a scene
// with the same screen id and session count.
TEST_F(DescTest, CarriedFilesPassAndFillTheTables)
{
    ASSERT_GT(vok::kEmbeddedScreenCount, 0u);
    for (size_t i = 0; i < vok::kEmbeddedScreenCount; i++) {
        std::string error;
        auto d = vok::parse_screen(vok::kEmbeddedScreens[i].name, vok::kEmbeddedScreens[i].text,
                                   vok::kEmbeddedScreens[i].size, error);
        ASSERT_TRUE(d) << error;
        // The header picks the lookup: the interface table, the game table, or otherwise the
        // single backdrop screen.
        VokScene *entry = d->table == vok::kTableInterface ? VokInterfaceScreen(d->entry)
                          : d->table == vok::kTableGame    ? VokGameScreen(d->entry)
                                                           : vok::backdrop_screen();
        ASSERT_NE(entry, nullptr) << vok::kEmbeddedScreens[i].name;
        EXPECT_EQ(entry->screenId, d->scene.screenId);
        EXPECT_EQ(entry->sessionCount, d->scene.sessionCount);
    }
    // The exit confirmation is there; an entry without a file is refused with a text.
    ASSERT_NE(VokInterfaceScreen(30), nullptr);
    EXPECT_EQ(VokInterfaceScreen(30)->screenId, 22);
    EXPECT_EQ(VokInterfaceScreen(67), nullptr);
    EXPECT_STREQ(GetLastMsgError(), "No screen description for interface screen 67");
}

// The screens that name games (the general options, the help screens, the progress pages and the
// best-times tabs) name only those this collection holds: no tab, button, row or word of Varnel,
// Mossik or Dunmar.
TEST_F(DescTest, OnlyTheGamesOfThisCollectionAreOffered)
{
    // Matches a string case-insensitively against the three names. A null picture or text counts
    // as no match, since ikons may leave either unset.
    const char *const absent[] = {"varnel", "mossik", "dunmar"};
    auto names_absent = [&](const char *s) {
        if (!s)
            return false;
        for (const char *a : absent)
            if (strcasecmp(s, a) == 0)
                return true;
        return false;
    };
    int checked = 0, present = 0, tabs = 0;
    for (size_t i = 0; i < vok::kEmbeddedScreenCount; i++) {
        const vok::EmbeddedScreen &e = vok::kEmbeddedScreens[i];
        std::string error;
        auto d = vok::parse_screen(e.name, e.text, e.size, error);
        ASSERT_TRUE(d) << error;
        // Interface entries 35 and 38 to 42 are the six help screens, and entry 60 is the general
        // options. Any other screen is checked only if an ikon with id 3333 marks a progress page.
        bool help = d->table == vok::kTableInterface && (d->entry == 35 || (d->entry >= 38 && d->entry <= 42));
        bool options = d->table == vok::kTableInterface && d->entry == 60;
        bool progress = false;
        for (const VokSession &s : d->sessions)
            for (int k = 0; k < s.ikonCount; k++)
                progress = progress || s.ikons[k].id == 3333;
        if (!help && !options && !progress)
            continue;
        checked++;
        for (const VokSession &s : d->sessions) {
            // Of a screen with a progress page: that page, and the general screen's best-times tabs (101).
            if (progress && !help && !options && s.id != 101 &&
                !std::any_of(s.ikons, s.ikons + s.ikonCount, [](const VokIkon &k) { return k.id == 3333; }))
                continue;
            // Counts the best-times tab sessions actually inspected; exactly one is expected.
            tabs += s.id == 101;
            for (int k = 0; k < s.ikonCount; k++) {
                const VokIkon &ik = s.ikons[k];
                EXPECT_FALSE(names_absent(ik.picture) || names_absent(ik.text.string))
                    << e.name << ": ikon " << k << " of session " << s.id;
                // The subtraction is done unsigned, so an id below VOK_GAME_BASE wraps to a value
                // that cannot equal 0, 1 or 4.
                int game = int(uint32_t(ik.id) - VOK_GAME_BASE);
                EXPECT_FALSE(game == 0 || game == 1 || game == 4) << e.name << ": the tab of game " << game;
                // Both the picture name and the text string of every inspected ikon count towards
                // the games that must be present.
                for (const char *name : {ik.picture, ik.text.string})
                    present += name && (strcasecmp(name, "terrow") == 0 || strcasecmp(name, "kelpa") == 0);
            }
        }
    }
    EXPECT_EQ(checked, 6 + 1 + 7) << "six help screens, the general options, six results screens and the general screen";
    // Each checked screen must name both games at least once, hence two per screen.
    EXPECT_GE(present, 2 * checked) << "Terrow and Kelpa on each";
    EXPECT_EQ(tabs, 1) << "the general screen's best-times tabs were looked at";
}

// One description exercises every value form: plain and negative numbers, hex, flag lists with or
// without spaces around '|', quoted strings with escapes, key names, routine names, alignment
// words, and the control and movie sub-forms.
TEST_F(DescTest, EveryKindOfValueReadsIntoTheRecords)
{
    VokScene *s = parse(R"(# a comment
game 5
screenId 20
flags copy | keeplook | 0x01
focusSessionId 2
dataPack "t"
langPack "tl"
keyHandler testKeys

session 1
  background "bg"
session 2
  flags hcentre|notshown|0x100000
  rect 10 -20 200 100
  input 1 2 3 4
  content 300 0
  focusId 7
  background "*"
  initRoutine testInit
  fillColour 0xF800
  ikon list
    id 7
    flags act1|dblclick   # a comment after values
    rect 0 0 -5 0
    text "Say \"hi\"\n"
    textAlign centre
    key DOWN
    control list 32 10 4
  ikon 3
    id 8
    text 511
    picture "anim.tmz"
    movie flags range|rate fps 25 loop 2 9
    focusPicture "?"
    key Q
    linkId 7
)");
    ASSERT_NE(s, nullptr);
    // descs holds the descriptions the fixture parsed; "game 5" files this one in the game table
    // at entry 5.
    EXPECT_EQ(descs.back()->table, vok::kTableGame);
    EXPECT_EQ(descs.back()->entry, 5);
    // A hex number in a flag list is combined with the named flags as raw bits.
    EXPECT_EQ(s->flags, uint32_t(VOK_SCENE_COPY | VOK_SCENE_KEEPLOOK | VOK_SCENE_OWNWINDOW));
    // The scene gives no rect or depth, so it takes 640 wide and depth 16.
    EXPECT_EQ(s->width, 640);
    EXPECT_EQ(s->depth, 16);
    EXPECT_STREQ(s->dataPack, "t");
    EXPECT_EQ(s->keyHandler(nullptr, 0, 0, 0), 7);
    ASSERT_EQ(s->sessionCount, 2);
    VokSession &b = s->sessions[1];
    EXPECT_EQ(b.flags, uint32_t(VOK_SES_HCENTRE | VOK_SES_NOTSHOWN | VOK_SES_PLAIN));
    EXPECT_EQ(b.y, -20);
    EXPECT_EQ(b.inputHeight, 4);
    EXPECT_EQ(b.contentWidth, 300);
    EXPECT_EQ(b.initRoutine, session_init);
    ASSERT_EQ(b.ikonCount, 2);
    VokIkon &l = b.ikons[0], &m = b.ikons[1];
    EXPECT_EQ(l.type, VOK_IKON_LIST);
    EXPECT_EQ(l.flags, uint32_t(VOK_IK_ACT1 | VOK_IK_DBLCLICK));
    // A negative ikon width is kept as written; it is resolved only when the scene is built.
    EXPECT_EQ(l.width, -5);
    EXPECT_STREQ(l.text.string, "Say \"hi\"\n");
    // The single word "centre" sets both the horizontal and the vertical centring bits.
    EXPECT_EQ(l.textAlign, uint32_t(VOK_ALIGN_HCENTRE | VOK_ALIGN_VCENTRE));
    EXPECT_EQ(l.key, VK_DOWN);
    // The control line becomes a VokControlDesc attached to the ikon, and its third number lands
    // in c.
    auto *c = static_cast<VokControlDesc *>(l.control);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, VOK_CTL_LIST);
    EXPECT_EQ(c->c, 4);
    // A numeric ikon type is kept as the number itself.
    EXPECT_EQ(m.type, 3);
    // A numeric text is stored as a number with a null string; the refusal cases limit it to
    // 1..511.
    EXPECT_EQ(m.text.string, nullptr);
    EXPECT_EQ(m.text.number, 511);
    EXPECT_EQ(m.key, 'Q');
    ASSERT_NE(m.movie, nullptr);
    EXPECT_EQ(m.movie->flags, uint32_t(VOK_MOVIE_LOOP | VOK_MOVIE_RATE));
    EXPECT_EQ(m.movie->fps, 25);
    // The second number of "loop 2 9" is the loop end.
    EXPECT_EQ(m.movie->loopEnd, 9);
}

TEST_F(DescTest, BadFilesAreRefusedWithFileAndLine)
{
    const std::string head = "screen 1\nsession 1\n";
    struct Case {
        std::string text;
        const char *error;
    } cases[] = {
        {"", "t.scr:0: empty description"},
        {"session 1\n", "t.scr:1: the file must start with 'screen N', 'game N' or 'backdrop 0'"},
        {"screen 67\nsession 1\n", "t.scr:1: 67 out of range 0..66"},
        {"game 6\nsession 1\n", "t.scr:1: 6 out of range 0..5"},
        {head + "  colour 3\n", "t.scr:3: unknown session field 'colour'"},
        {head + "  flags plain|shiny\n", "t.scr:3: unknown flag 'shiny'"},
        {head + "  flags plain|\n", "t.scr:3: flag expected"},
        {head + "  background \"bg\n", "t.scr:3: unterminated string"},
        {head + "  ikon 0\n  text 512\n", "t.scr:4: 512 out of range 1..511"},
        {head + "  ikon 0\n  key CLEAR\n", "t.scr:4: unknown key 'CLEAR'"},
        {head + "  ikon 0\n  rect 1 2 3\n", "t.scr:4: number expected"},
        {head + "  ikon 0\n  id 1 2\n", "t.scr:4: unexpected '2'"},
        {head + "  initRoutine nosuch\n", "t.scr:3: unknown routine 'nosuch'"},
        {"screen 1\nkeyHandler testInit\nsession 1\n", "t.scr:2: unknown routine 'testInit'"},
        {"screen 1\nikon 0\n", "t.scr:2: ikon outside a session"},
        {"screen 1\n", "t.scr:0: no session"},
        {head + "  background \"*\"\n", "t.scr:2: session 1: the first session cannot cut its background"},
        {head + "session 2\n  background \"*\"\n", "t.scr:3: session 2: a \"*\" background needs a width"},
        {head + "  ikon 0\n  id 3\n  linkId 9\n", "t.scr:3: ikon 3: linkId 9 names no ikon"},
        {head + "  ikon 0\n  flags afterprev\n", "t.scr:3: ikon 0: \"afterprev\" on the first ikon"},
        {head + "  ikon 0\n  focusPicture \"*\"\n", "t.scr:3: ikon 0: focus picture \"*\" without a focus"},
        {head + "  ikon 0\n  picture \"a\"\n  movie fps 5\n", "t.scr:3: ikon 0: movie settings for a picture"},
        {head + "  ikon 0\n  control list 8 2 2\n", "t.scr:3: ikon 0: the control does not fit"},
        {"screen 1\nfocusSessionId 4\nsession 1\n", "t.scr:2: focusSessionId 4 names no session"},
        {"screen 1\ndepth 8\nsession 1\n", "t.scr:2: depth must be 16"},
        {head + "  rect 1 2 3 99999999999\n", "t.scr:3: number out of range"},
        {head + "  rect 0 0 65535 65535\n", "t.scr:3: 65535 out of range -4096..4096"},
        {head + "  ikon 0\n  rect 0 0 -90000 4\n", "t.scr:4: -90000 out of range -4096..4096"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(vok::parse_screen("t.scr", c.text.data(), c.text.size(), error), nullptr) << c.text;
        // rfind with position 0 is a starts-with test, so the error may carry more text after the
        // expected part.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << "\n -> " << error;
    }
    // A zero byte inside the text ends nothing early and is refused in a string.
    std::string zero = head + "  background \"a";
    // The size is passed explicitly, so the zero byte stays inside the parsed text instead of
    // ending it.
    zero += '\0';
    zero += "b\"\n";
    std::string error;
    EXPECT_EQ(vok::parse_screen("t.scr", zero.data(), zero.size(), error), nullptr);
    EXPECT_EQ(error, "t.scr:3: zero byte in a string");
    // A zero byte outside a string is refused on its own, with a different message.
    std::string bare = head + "  focusId 1";
    bare += '\0';
    EXPECT_EQ(vok::parse_screen("t.scr", bare.data(), bare.size(), error), nullptr);
    // error is reused from the previous call; the exact match shows parse_screen replaces its
    // contents.
    EXPECT_EQ(error, "t.scr:3: zero byte");
}

// list_assets records, in description order, each pack, language pack, font, picture and movie
// with the size it will be drawn at.
TEST_F(DescTest, ManifestNamesPacksPicturesMoviesAndFontsWithSizes)
{
    VokScene *s = parse(R"(screen 2
dataPack "sure"
langPack "surel"
session 1
  background "bg"
  fontFile "gn"
session 2
  rect 0 0 200 100
  content 0 300
  background "panel"
  focusBackground "*"
  ikon 0
    rect 0 0 30 10
    picture "b.flc"
    focusPicture "?"
  ikon 0
    rect 0 0 -2 -2
    picture "btn"
    focusPicture "btnf"
)");
    ASSERT_NE(s, nullptr);
    std::vector<vok::AssetUse> uses;
    vok::list_assets(*descs.back(), uses);
    std::vector<std::string> lines;
    for (auto &u : uses)
        lines.push_back(u.kind + " " + u.pack + " " + u.name + " " + std::to_string(u.width) + "x" +
                        std::to_string(u.height));
    // Worked sizes: the first session's background spans the 640x480 scene. "panel" gets width 200
    // from the rect, because content width 0 falls back to it, and height 300 from the content.
    // "b.flc" is listed as a movie at its rect of 30x10. The negative ikon sizes give 0x0. The "*"
    // and "?" names give no entries. Fonts and language packs have an empty pack column.
    std::vector<std::string> want = {"pack  sure 0x0",          "langpack  surel 0x0",   "picture sure bg 640x480",
                                     "font  gn 0x0",            "picture sure panel 200x300", "movie sure b.flc 30x10",
                                     "picture sure btn 0x0",    "picture sure btnf 0x0"};
    EXPECT_EQ(lines, want);
}

}  // namespace

namespace {

// Runs the command through the shell with stderr merged into stdout and collects all output. The
// pclose status becomes the exit code, or -1 if popen failed or the process did not exit normally.
std::string run(const std::string &command, int *status)
{
    std::string out;
    FILE *p = popen((command + " 2>&1").c_str(), "r");
    char buf[512];
    // fgets reads at most 511 characters per call; longer lines arrive in pieces and are appended
    // all the same.
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    int rc = p ? pclose(p) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

TEST_F(DescTest, ScrtoolChecksListsAndShows)
{
    const std::string tool = std::string(VOK_BIN_DIR) + "/scrtool";
    // Writes the fixture's pack files into dir, which "show" later reads through --data.
    write_data();
    write("bad.scr", "screen 1\nsession 1\n  ikon 0\n    key NOPE\n");
    write("good.scr", "screen 3\ndataPack \"t\"\nsession 1\n  background \"bg\"\nsession 2\n  flags plain\n"
                      "  rect 100 50 200 100\n  background \"nothere\"\n  ikon 0\n    rect 10 10 30 10\n"
                      "    picture \"red40\"\n");
    write("twice.scr", "screen 3\nsession 1\n");
    int status;
    std::string out = run(tool + " check " + path("good.scr") + " " + path("bad.scr"), &status);
    // check exits 1 if any file fails and prints only the failing file's error, under its base
    // name; good.scr prints nothing.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "bad.scr:4: unknown key 'NOPE'\n");
    out = run(tool + " check " + path("good.scr") + " " + path("twice.scr"), &status);
    EXPECT_EQ(status, 1);
    // Each file parses alone, but describing the same screen number twice is refused.
    EXPECT_EQ(out, "twice.scr: screen 3 is described twice\n");
    out = run(tool + " manifest " + path("good.scr"), &status);
    EXPECT_EQ(status, 0);
    // The manifest is tab-separated as kind, pack, name, width and height, with "-" for no pack.
    // good.scr names no langPack, yet a langpack line still appears.
    EXPECT_NE(out.find("picture\tt\tnothere\t200\t100\n"), std::string::npos) << out;
    EXPECT_NE(out.find("langpack\t-\tmnutext\t0\t0\n"), std::string::npos) << out;
    // Shown over the fixture's data: the pack's pictures, a placeholder for the missing one.
    out = run(tool + " show " + path("good.scr") + " --data " + dir.string() + " --out " + path("s.png"), &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(exists("s.png"));
    // Read back by ImageMagick: grey background, the red ikon, the placeholder's white border.
    out = run("convert " + path("s.png") + " -depth 8 rgb:" + path("s.rgb"), &status);
    ASSERT_EQ(status, 0) << out;
    std::string rgb = read("s.rgb");
    // The raw output must be exactly 640x480 pixels at 3 bytes each.
    ASSERT_EQ(rgb.size(), 640u * 480 * 3);
    auto px = [&](int x, int y) {
        // Row-major offset with 3 bytes per pixel, packed as 0xRRGGBB to compare with rgb_of.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(rgb.data()) + (y * 640 + x) * 3;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(px(5, 5), vstest::rgb_of(vstest::kGrey));
    // The session is at 100,50 and the ikon at 10,10 inside it with size 30x10, so it covers x
    // 110..139 and y 60..69; 115,65 falls inside.
    EXPECT_EQ(px(115, 65), vstest::rgb_of(vstest::kRed));
    // The session's corner, where the placeholder for the missing "nothere" draws its white
    // border.
    EXPECT_EQ(px(100, 50), 0xFFFFFFu);
    // A point inside the 200x100 session that is not grey, so the placeholder covers it.
    EXPECT_NE(px(150, 90), vstest::rgb_of(vstest::kGrey));
}

}  // namespace
