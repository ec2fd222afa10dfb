// Texts and clips of the help, story, credits and movie screens.
#include "help_data.h"

#include <stdint.h>

#include <algorithm>
#include <cmath>

#include "mzi/mziwriter.h"

namespace datagen {

const char *const kCreditClips[5] = {"crpage.dat", "cr1.dat", "cr2.dat", "cr3.dat", "cr4.dat"};

namespace {

// Turns each LF into CR LF and adds one more CR LF at the end, so "a\nb" becomes "a\r\nb\r\n".
std::string crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out + "\r\n";
}

// Stored as mainhelp.txt after crlf. Paragraphs are split by blank lines, and list items start
// with "- ".
const char kMainHelp[] =
    "Welcome to Velmo's Games\n"
    "\n"
    "Two puzzle games are in this collection: Terrow and Kelpa. In the main menu, click a game's picture "
    "to open its screen. The button at the top left leaves the program (Esc asks the same), the one at "
    "the top right changes the player.\n"
    "\n"
    "In every game\n"
    "- Esc goes back one screen. In a game it leaves the level at once; only Terrow's field editor asks "
    "first when the field has changes that are not saved.\n"
    "- F1 opens the help of the game you are playing.\n"
    "- The Options button sets the music, the sound effects and the keys.\n"
    "- Your name is asked when you first start a game; the best times are kept under it.\n"
    "\n"
    "The games\n"
    "- Terrow: build the missing track and bring the balls into the goal.\n"
    "- Kelpa: lead the worm across the board and match its colours.\n"
    "\n"
    "Help pages\n"
    "Pick a game below to read its rules. On a game's pages the buttons show the rules, the controls, "
    "the tips (Up and Down turn the pages) and a short movie of the game in play.\n"
    "\n"
    "Long pages scroll: use the arrow buttons on the right, the Up and Down keys, Page Up and Page Down, "
    "or Home and End.\n"
    "\n"
    "Levels\n"
    "Each game has groups of levels from easy to extra hard. A level you solve is marked in the list; "
    "the next unsolved level opens with Next.\n"
    "\n"
    "Replays\n"
    "After a level the results screen can show your game again, and save the replay to show it to a friend.\n"
    "\n"
    "Have fun!";

// Stored as story.txt after crlf. Each section opens with a line that starts with '#', followed by
// its paragraphs.
const char kStory[] =
    "#The Workshop\n"
    "Long ago, in a narrow street of an old harbour town, there was a workshop with a green door. Velmo, "
    "a puzzle maker, lived above it. Every morning he opened the shutters and laid out his tools: small "
    "saws, brass hinges, coloured lacquers and a box of glass marbles. Sailors brought him wood from far "
    "countries; children brought him questions. He answered the questions with puzzles.\n"
    "\n"
    "A cube whose faces could be turned, so that no two colours met where they should. A frame of "
    "sliding tiles that hid a picture of the harbour. A track of wooden rails that a marble would "
    "follow, if only the last pieces were set right.\n"
    "\n"
    "#The Games\n"
    "The town loved them. Fishermen played them on the quay while the nets dried; the baker kept one "
    "under the counter. Every puzzle had a name, and every name was written in Velmo's book. Varnel was "
    "the cube. Mossik was the frame of tiles. Terrow was the track of marbles. Kelpa was a worm of "
    "painted beads that had to find its way across a board of colours. And Dunmar was a game for two, "
    "played on a board of squares by the light of the workshop lamp.\n"
    "\n"
    "Years went by. Velmo grew old, and one winter the green door stayed shut. In the spring the "
    "townspeople found the workshop empty, the tools in their places, and the book open on the table. On "
    "the last page he had written:\n"
    "\n"
    "\"Whoever solves them all may keep them.\"\n"
    "\n"
    "#Your Turn\n"
    "The puzzles travelled. They were copied, lost and found again, and now they have come to you. Every "
    "level you solve is written in the book under your name, with the time it took you. Solve them all "
    "to earn your place among the best players, and perhaps, one day, to make puzzles of your own.\n"
    "\n"
    "Good luck!";

const char kCredits[] =
    "Velmo's Games\n"
    "\n"
    "Design and programming\n"
    "the Velmo's Games team\n"
    "\n"
    "Pictures and movies\n"
    "the Velmo's Games team\n"
    "\n"
    "Sounds and music\n"
    "the Velmo's Games team\n"
    "\n"
    "Thank you for playing!";

}  // namespace

// Sets the three texts, replacing any entries of the same names. It then rewrites every demo
// script already in the map, so those scripts must be added before this call.
void help_texts(std::map<std::string, std::string> &files)
{
    files["mainhelp.txt"] = crlf(kMainHelp);
    files["story.txt"] = crlf(kStory);
    files["credits.txt"] = crlf(kCredits);
    // The demo scripts count the clip's frames (10 a second), not milliseconds.
    for (auto &[name, text] : files) {
        // Matches only names of ten characters that end in "demo.txt": two characters of prefix,
        // then "demo.txt".
        if (name.size() != 10 || name.compare(2, 8, "demo.txt") != 0)
            continue;
        std::string out;
        size_t at = 0;
        // Splits on CR LF, keeping a last piece that has none. Each line gets CR LF back, so "a"
        // becomes "a\r\n" and "a\r\n" stays as it is.
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 2;
            int start = 0, stop = 0;
            // A line such as "~1500,3000" becomes "~15,30": integer division by 100 turns
            // milliseconds into frames at 10 a second. A line with a negative start is kept
            // unchanged, and any text after the two numbers is dropped.
            if (line.size() > 1 && line[0] == '~' && sscanf(line.c_str() + 1, "%d,%d", &start, &stop) == 2 && start >= 0)
                line = "~" + std::to_string(start / 100) + "," + std::to_string(stop / 100);
            out += line + "\r\n";
        }
        text = out;
    }
}

// Builds a clip of `frames` frames at 10 a second, with a tone of `hz` and a square piece circling
// over `base`. The argb array of `base` must hold width times height pixels.
std::vector<uint8_t> demo_clip(const art::Image &base, int frames, double hz, unsigned seed)
{
    mziw::Options options;
    options.fps = 10;
    options.per_frame_flag = 1;  // frames of their own sizes
    mziw::Writer writer(options);
    mziw::Track track;
    // The length given is frames * 100. For example, 50 frames give 5000, which is the clip's
    // length in milliseconds at 10 frames a second.
    track.data = mziw::tone(hz, uint32_t(frames * 100), track.rate, 1);
    writer.add_track(track);
    // The piece's side is a sixth of the shorter side, but never under 8. A 320x240 picture gives
    // 40, and a 30x20 picture gives 8.
    const int w = base.width, h = base.height, block = std::max(8, std::min(w, h) / 6);
    // The piece's colour and path: a loop over the picture, its own for each clip.
    const uint32_t colours[] = {0xFFF2C14E, 0xFF5FD47E, 0xFF3FA8E0, 0xFFE0503C, 0xFFB07FE0};
    const uint32_t piece = colours[seed % 5];
    auto where = [&](int f, int &x, int &y) {
        // t makes one full turn over the frames; max(1, frames) keeps zero frames from dividing by
        // zero. x follows cos t and y follows sin 2t, tracing a figure of eight. Because the range
        // is 0.08 to 0.92 of (size - block), the piece stays inside the picture.
        double t = 2 * M_PI * f / std::max(1, frames) + seed;
        x = int((w - block) * (0.5 + 0.42 * std::cos(t)));
        y = int((h - block) * (0.5 + 0.42 * std::sin(2 * t)));
    };
    auto pixel = [&](int x, int y, int px, int py) {
        bool inside = x >= px && x < px + block && y >= py && y < py + block;
        // Edge pixels are the piece's outer two rows and columns on each side, drawn white.
        bool edge = inside && (x - px < 2 || y - py < 2 || px + block - x <= 2 || py + block - y <= 2);
        return inside ? (edge ? 0xFFFFFFFFu : piece) : base.argb[size_t(y) * size_t(w) + size_t(x)];
    };
    int lastX = 0, lastY = 0;
    for (int f = 0; f < frames; f++) {
        int px, py;
        where(f, px, py);
        // The first frame whole, then the rectangle over the piece's old and new places.
        int x0 = 0, y0 = 0, x1 = w, y1 = h;
        if (f > 0) {
            // The update covers both places. For example, a 40-pixel piece moving from (10,10) to
            // (14,12) gives x 10..54 and y 10..52, a 44x42 rectangle.
            x0 = std::min(px, lastX), y0 = std::min(py, lastY);
            x1 = std::max(px, lastX) + block, y1 = std::max(py, lastY) + block;
        }
        const int rw = x1 - x0, rh = y1 - y0;
        std::vector<uint8_t> pixels(size_t(rw) * size_t(rh) * 2);
        for (int y = 0; y < rh; y++)  // bottom row first
            for (int x = 0; x < rw; x++) {
                // Buffer row y takes picture row y0 + rh - 1 - y, which flips the rectangle
                // vertically.
                const uint32_t c = pixel(x0 + x, y0 + rh - 1 - y, px, py);
                // Pixel type 5 with alpha 255 writes two bytes a pixel, matching the buffer's size
                // of rw * rh * 2.
                mziw::put_pixel(5, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255,
                                pixels.data() + (size_t(y) * size_t(rw) + size_t(x)) * 2);
            }
        // The rectangle is placed by its top edge y0 and left edge x0, passed in that order.
        writer.add_frame(5, uint16_t(rw), uint16_t(rh), pixels, y0, x0);
        lastX = px, lastY = py;
    }
    return writer.bytes();
}

}  // namespace datagen
