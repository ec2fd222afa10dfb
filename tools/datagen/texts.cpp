// The text files of the language pack "mnutext": the menu texts (the framework's built-in English
// texts first, as they stand in its code), the key names and the help, rules, tip and demo texts.
#include <stdio.h>

#include "demo_plan.h"
#include "gen.h"
#include "help_data.h"
#include "texts.h"

namespace datagen {
namespace {

// Produces the files of an English language pack as a map from file name to contents.
// language_texts fills the map only for "US" or "UK". It adds the menu texts taken from vok's
// built-in strings, the key names built from vok's key codes through key_name, and fixed main
// help, story and credits texts. For each game in kGames it adds rules, controls, three tips and a
// demo subtitle script, then hands the map to help_texts. Line ends are always kEol (CRLF), which
// lines() puts in place of each '\n'.
const char *const kEol = "\r\n";

// The prefix starts every file name of the game, so "vn" gives "vnrules.txt", "vnctrl.txt",
// "vntip1.txt" and "vndemo.txt".
struct GameText {
    const char *prefix, *name, *goal, *controls;
    const char *tips[3];
};

// Each game's demo caption is found by its position here, so this table and kDemoCaptions must
// list the games in the same order; both hold five entries.
const GameText kGames[] = {
    {"vn", "Varnel", "Turn the layers of the cube until every face shows one colour.",
     "Drag a layer with the left mouse button to turn it.\nThe arrow keys turn the whole cube.",
     {"Solve one face first, then the layer below it.", "Keep the centre pieces in mind: they never move.",
      "Use Undo freely; the clock keeps running."}},
    {"mk", "Mossik", "Slide the tiles until the picture is whole again.",
     "Click a tile next to the gap to move it.\nThe arrow keys move the tile into the gap.",
     {"Finish the top row before anything else.", "Corners are easiest placed two at a time.",
      "A tile in the wrong row costs more moves than it seems."}},
    {"fw", "Terrow", "Build the missing part of the track: take slopes, corners and blocks from the supply, "
     "set each ball on its way and start the run. Get enough balls into the glowing goal to finish the field.",
     "Click a piece in the supply, then click where it goes on the field.\nClick the small arrow on a ball, "
     "then one of the four arrows around it, to choose the ball's direction. The Start button runs the balls; "
     "press it again to stop the run and set the field back.\nArrow keys and Page Up/Down "
     "move the camera, Home resets the field, F1 opens help.",
     {"Iron balls are heavy and roll far; plastic balls are light.", "Turn the camera while the balls run to watch them from another side.",
      "Bombs blow up what they hit: keep them away from the pieces you need."}},
    {"kp", "Kelpa",
     "Steer a worm of five coloured cubes across the board of eleven by eleven squares. Where the worm stops, "
     "a worm cube that lines up with two or more cubes of its own colour clears them away. Reach every exit "
     "square with the worm's head to win the level.",
     "Right turns the worm along one side of the board, Left along the other; hold the key to hurry.\n"
     "Space moves the worm's colours on by one place.\nThe bindings can be changed in the options.",
     {"Turn the colours before the worm stops: the head's match is played first.",
      "A worm that stops with nothing to clear stays on the board as a wall.",
      "Build your own boards and patterns in the level editor."}},
    {"dm", "Dunmar", "Fill the grid so that every row and column holds each sign once.",
     "Click a cell and type a sign.\nDelete clears the cell.",
     {"Start with the rows that are nearly full.", "A sign that fits one cell only goes there.",
      "Mark your guesses and check them often."}},
};

// The demo movie's middle subtitle: one line, so that it shows whole in the band under the clip.
const char *const kDemoCaptions[] = {
    "Turn the layers until every face shows one colour.", "Slide the tiles until the picture is whole.",
    "Build the track and roll the balls into the goal.", "Steer the worm and clear cubes of its colours.",
    "Fill the grid: each sign once in every row and column."};

// Writes one "~text" line. Unlike lines(), it does not turn a '\n' inside the text into kEol.
void entry(std::string &out, const std::string &text)
{
    out += "~" + text + kEol;
}

// "\n" inside a text becomes the file's line end.
std::string lines(const std::string &text)
{
    // Example: "a\nb" becomes "a\r\nb\r\n".
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += kEol;
        else
            out += c;
    }
    // A line end is always appended, so an empty text still yields a single "\r\n".
    return out + kEol;
}

// The built-in texts are written in index order, so their position in the file follows vok's
// numbering.
std::string mnutext()
{
    std::string out;
    for (int i = 0; i < vok::kBuiltinCount; i++)
        entry(out, vok::text(i));
    return out;
}

// Short names, as keyboards print them: a key field shows them after "Ctrl+Shift+".
std::string key_name(int code)
{
    // Each punctuation key is matched by the single byte of its first string, with "\xC0" standing
    // for 0xC0 and printing as "`".
    static const char *const kNamed[][2] = {
        {"\xC0", "`"}, {"\xBD", "-"}, {"\xBB", "="}, {"\xDB", "["}, {"\xDD", "]"}, {"\xBA", ";"},
        {"\xDE", "'"}, {"\xBC", ","}, {"\xBE", "."}, {"\xBF", "/"}, {"\xDC", "\\"},
    };
    // Digits and capital letters are their own key codes, so code 65 gives "A". This check runs
    // first, so codes 0x30–0x39 and 0x41–0x5A never reach the tables below.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return std::string(1, char(code));
    // The byte is read as uint8_t because a plain char may be signed. "\xC0" would then be -64,
    // while the cast gives 192 and matches code 0xC0.
    for (auto &n : kNamed)
        if (uint8_t(n[0][0]) == code)
            return n[1];
    static const char *const kMouse[] = {"Mouse L", "Mouse R", "Break", "Mouse M"};
    // Codes 1 to 4 index kMouse directly, so code 3 gives "Break".
    if (code >= 1 && code <= 4)
        return kMouse[code - 1];
    static const char *const kControl[][2] = {{"\x08", "Bksp"}, {"\x09", "Tab"},   {"\x0C", "Clear"},
                                              {"\x0D", "Enter"}, {"\x10", "Shift"}, {"\x11", "Ctrl"},
                                              {"\x12", "Alt"},   {"\x13", "Pause"}, {"\x14", "Caps"},
                                              {"\x1B", "Esc"}};
    // Same byte match as for kNamed; for example 0x1B gives "Esc".
    for (auto &n : kControl)
        if (uint8_t(n[0][0]) == code)
            return n[1];
    static const char *const kMove[] = {"Space", "PgUp",  "PgDn", "End",  "Home", "Left", "Up",  "Right",
                                        "Down",  "Select", "Print", "Exec", "PrtSc", "Ins", "Del", "Help"};
    // Sixteen names cover 0x20–0x2F, so 0x25 gives kMove[5], "Left".
    if (code >= 0x20 && code <= 0x2F)
        return kMove[code - 0x20];
    if (code >= 0x5B && code <= 0x5D)
    {
        static const char *const kWin[] = {"L Win", "R Win", "Menu"};
        return kWin[code - 0x5B];
    }
    // 0x60 gives "Num 0" and 0x69 gives "Num 9".
    if (code >= 0x60 && code <= 0x69)
        return "Num " + std::to_string(code - 0x60);
    static const char *const kPad[] = {"Num *", "Num +", "Sep", "Num -", "Num .", "Num /"};
    // 0x6A gives "Num *" and 0x6F gives "Num /".
    if (code >= 0x6A && code <= 0x6F)
        return kPad[code - 0x6A];
    // 0x70 gives "F1" and 0x87 gives "F24".
    if (code >= 0x70 && code <= 0x87)
        return "F" + std::to_string(code - 0x70 + 1);
    if (code == 0x90)
        return "NumLk";
    if (code == 0x91)
        return "ScrLk";
    static const char *const kSides[] = {"L Shift", "R Shift", "L Ctrl", "R Ctrl", "L Alt", "R Alt"};
    if (code >= 0xA0 && code <= 0xA5)
        return kSides[code - 0xA0];
    // Extra codes are counted from one, so 0x1000 gives "Extra 1" and 0x1002 gives "Extra 3".
    if (code >= 0x1000)
        return "Extra " + std::to_string(code - 0x1000 + 1);
    // Any code no rule above matches gets "?", including 0, negative codes and codes between 0xA6
    // and 0xFFF that have no entry.
    return "?";
}

}  // namespace

std::string key_names()
{
    std::string out;
    for (int i = 0; i < vok::kKeyNameCount; i++)
        out += key_name(vok::key_code(i)) + kEol;
    return out;
}

std::map<std::string, std::string> language_texts(const std::string &lang)
{
    std::map<std::string, std::string> files;
    // Any other language code returns an empty map, and help_texts is not called for it.
    if (lang != "US" && lang != "UK")
        return files;
    files["mnutext.txt"] = mnutext();
    files["keys.txt"] = key_names();
    files["mainhelp.txt"] = lines(
        "Velmo's Games\n\nClick a game's picture in the main menu to open it.\n"
        "Each game has its own help pages: rules, controls and tips.\n\nEsc goes back one screen; F1 opens help.");
    files["story.txt"] = lines(
        "Long ago, in the workshop of Velmo, every puzzle was made by hand.\n"
        "Now the puzzles wait for you. Solve them all to earn your place among the best players.");
    files["credits.txt"] = lines("Velmo's Games\n\nProgramming, pictures, sounds and music:\nthe Velmo's Games team\n\n"
                                 "Thank you for playing!");
    files["vnunscr.txt"] = lines("Unscramble: the cube is mixed for you. Bring every face back to one colour.");
    files["vnlearn.txt"] = lines("Learn: the cube shows you one step at a time. Follow the marked layer.");
    files["vnstudy.txt"] = lines("Study: make any moves you like and watch how the pieces travel.");
    files["vnfree.txt"] = lines("Free Play: no clock and no score. Turn the cube as you please.");
    files["fwepito.txt"] = lines("Fenlow, the field builder: put elements on any free side of others, mark each one fixed "
                                 "or supplied, set the balls' directions, and try the field with a test run.");
    // For each game this writes its rules, controls, three tips and demo files, with names built
    // from the game's prefix.
    for (const GameText &g : kGames) {
        const std::string p = g.prefix;
        // The pointer difference is the game's index, so Terrow, the third entry, takes
        // kDemoCaptions[2], "Build the track and roll the balls into the goal."
        const char *caption = kDemoCaptions[&g - kGames];
        // The rules file starts with the game's name, then a blank line, then the goal. For Varnel
        // it begins "Varnel\r\n\r\nTurn the layers…".
        files[p + "rules.txt"] = lines(std::string(g.name) + "\n\n" + g.goal);
        files[p + "ctrl.txt"] = lines(g.controls);
        // The tip files are numbered from one, giving tip1.txt to tip3.txt.
        for (int i = 0; i < 3; i++)
            files[p + "tip" + std::to_string(i + 1) + ".txt"] = lines(g.tips[i]);
        // Demo script: "~start,end" then the text shown from start to end (milliseconds of the movie).
        // A clip made from the game names what its frames show (demo_plan.cpp).
        std::string demo;
        // Cue times are counted in frames and multiplied by kDemoFrameMs to give milliseconds. A
        // cue from frame 10 to frame 40 is written as "~" followed by 10*kDemoFrameMs, a comma and
        // 40*kDemoFrameMs.
        const std::vector<DemoCue> cues = demo_cues(p);
        for (const DemoCue &c : cues)
            demo += "~" + std::to_string(c.start * kDemoFrameMs) + "," + std::to_string(c.end * kDemoFrameMs) + kEol +
                    c.text + kEol;
        // With no cues for the prefix, three fixed subtitles are used instead: the game's name
        // from 0.5 to 3.5 s, its caption from 4 to 8 s, and a closing line from 8.5 to 12 s.
        if (cues.empty()) {
            demo += std::string("~500,3500") + kEol + "This is " + g.name + "." + kEol;
            demo += std::string("~4000,8000") + kEol + caption + kEol;
            demo += std::string("~8500,12000") + kEol + "Now it is your turn!" + kEol;
        }
        files[p + "demo.txt"] = demo;
    }
    // Runs after every file above is already in the map.
    help_texts(files);
    return files;
}

}  // namespace datagen
