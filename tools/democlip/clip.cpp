/*
 * Converts between PNG files and 0xRRGGBB pictures, reduces pictures to 5-6-5 clip frames, and
 * packs frames and an optional mono track into an .mzi movie through mziw::Writer. decode_clip
 * reads such a movie back through media::mzi::parse. encode_clip stores the first frame whole and
 * each later frame as the bounding rectangle of pixels that differ from the frame before, bottom
 * row first. decode_clip paints those rectangles onto one running canvas, so the two must agree on
 * row order and on every frame being width by height. record_kelpa plays a level with scripted
 * keys through a RecordingHost that pins the seed and forwards frames and worm rows into the
 * replay files, then assembles the replay.
 */
#include "clip.h"

#include <png.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "mzi/mziwriter.h"
#include "mzifile.h"

namespace democlip {

// Uses libpng's simplified API: the header is read first, then rows are written tightly packed
// (stride 0), top row first, into an RGB buffer. On any failure `out` is left unchanged and
// `error` names the file.
bool read_png(const std::string &path, Picture &out, std::string &error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    // The format must be set after the header is read and before PNG_IMAGE_SIZE, which sizes the
    // buffer from it, so libpng delivers three bytes a pixel whatever the file's own colour type.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgb.resize(size_t(out.width) * size_t(out.height));
    // Three bytes become one pixel, red highest: 0x12, 0x34, 0x56 becomes 0x123456.
    for (size_t i = 0; i < out.rgb.size(); i++)
        out.rgb[i] = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}

// Unpacks each pixel to three bytes and writes to `path.part`, renaming it over `path` only once
// the whole file is written, so a failed write never leaves a partial file at `path`.
bool write_png(const std::string &path, const Picture &picture, std::string &error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(picture.rgb.size() * 3);
    for (size_t i = 0; i < picture.rgb.size(); i++) {
        rgb[i * 3] = uint8_t(picture.rgb[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(picture.rgb[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(picture.rgb[i]);
    }
    const std::string temporary = path + ".part";
    if (!png_image_write_to_file(&image, temporary.c_str(), 0, rgb.data(), 0, nullptr) ||
        rename(temporary.c_str(), path.c_str()) != 0) {
        // `image` starts zeroed, so the message is empty when only the rename failed; libpng's
        // reason is appended only when it set one.
        error = "cannot write " + path + (image.message[0] ? std::string(": ") + image.message : std::string());
        remove(temporary.c_str());
        return false;
    }
    return true;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue. Example: 0xFF8040 gives 0xF800 | 0x400 |
// 0x08 = 0xFC08.
uint16_t rgb565(uint32_t rgb)
{
    return uint16_t(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x001F));
}

// Copying the high bits into the low ones maps 31 to 255 and 0 to 0, so black and white round-trip
// exactly. Example: 0xFC08 gives 0xFF8242.
uint32_t rgb_of(uint16_t v)
{
    const uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

std::vector<uint16_t> clip_frame(const Picture &picture, int width, int height)
{
    std::vector<uint16_t> out;
    if (picture.width == width && picture.height == height) {
        out.reserve(picture.rgb.size());
        for (uint32_t c : picture.rgb)
            out.push_back(rgb565(c));
        return out;
    }
    // Any size other than equal or exactly double gives an empty vector, which the callers treat
    // as an error.
    if (picture.width != 2 * width || picture.height != 2 * height)
        return out;
    out.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t sum[3] = {};
            // The two bits of d pick the column (d & 1) and the row (d >> 1), so d = 0..3 covers
            // the 2 x 2 block. A channel of 10, 11, 12, 13 averages to 46 / 4 = 11.
            for (int d = 0; d < 4; d++) {
                const uint32_t c = picture.at(2 * x + (d & 1), 2 * y + (d >> 1));
                sum[0] += c >> 16 & 0xFF, sum[1] += c >> 8 & 0xFF, sum[2] += c & 0xFF;
            }
            out[size_t(y) * size_t(width) + size_t(x)] = rgb565(sum[0] / 4 << 16 | sum[1] / 4 << 8 | sum[2] / 4);
        }
    return out;
}

std::vector<uint8_t> encode_clip(const std::vector<std::vector<uint16_t>> &frames, int width, int height, int fps,
                                 const std::vector<int16_t> &track, uint32_t rate)
{
    mziw::Options options;
    options.fps = uint16_t(fps);
    options.per_frame_flag = 1;  // frames of their own sizes
    mziw::Writer writer(options);
    // Each sample is stored low byte first: -2 (0xFFFE) becomes FE FF.
    if (!track.empty()) {
        mziw::Track t;
        t.rate = rate;
        t.channels = 1;
        t.data.reserve(track.size() * 2);
        for (int16_t s : track)
            t.data.push_back(uint8_t(s)), t.data.push_back(uint8_t(uint16_t(s) >> 8));
        writer.add_track(t);
    }
    // Points into `frames`, which is never modified here, so each frame is compared with the
    // previous whole frame without copying it.
    const std::vector<uint16_t> *last = nullptr;
    for (const std::vector<uint16_t> &f : frames) {
        int x0 = 0, y0 = 0, x1 = width, y1 = height;
        if (last != nullptr) {
            // The box starts inverted so that the first differing pixel sets all four edges. If
            // only pixel (3, 7) differs, the box is x 3..4, y 7..8, one pixel.
            x0 = width, y0 = height, x1 = 0, y1 = 0;
            for (int y = 0; y < height; y++)
                for (int x = 0; x < width; x++) {
                    const size_t i = size_t(y) * size_t(width) + size_t(x);
                    if (f[i] != (*last)[i])
                        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                }
            // x1 stays 0 only when no pixel differs; forcing one pixel keeps a zero-sized
            // rectangle from reaching add_frame.
            if (x1 == 0)
                x0 = 0, y0 = 0, x1 = 1, y1 = 1;  // a still frame: one pixel drawn again
        }
        const int rw = x1 - x0, rh = y1 - y0;
        std::vector<uint8_t> pixels(size_t(rw) * size_t(rh) * 2);
        for (int y = 0; y < rh; y++)  // bottom row first
            for (int x = 0; x < rw; x++) {
                // Buffer row y takes source row y0 + rh - 1 - y: with y0 = 10 and rh = 3, rows 0,
                // 1, 2 take 12, 11, 10. decode_clip undoes this mapping.
                const uint16_t v = f[size_t(y0 + rh - 1 - y) * size_t(width) + size_t(x0 + x)];
                uint8_t *p = pixels.data() + (size_t(y) * size_t(rw) + size_t(x)) * 2;
                p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
            }
        writer.add_frame(5, uint16_t(rw), uint16_t(rh), pixels, y0, x0);
        last = &f;
    }
    return writer.bytes();
}

// Frame.pixels and Track.data_offset are used as offsets into `bytes`, so the buffer must be the
// one that was parsed. Only the first frame's format is checked, and the movie must start at 0, 0.
bool decode_clip(const std::vector<uint8_t> &bytes, std::vector<std::vector<uint16_t>> &frames, int &width,
                 int &height, int &fps, std::vector<int16_t> &track, std::string &error)
{
    using namespace media::mzi;
    Movie movie;
    if (!parse(bytes.data(), bytes.size(), movie, error))
        return false;
    if (movie.frames.empty() || movie.frames[0].format != kRgb565 || movie.left != 0 || movie.top != 0) {
        error = "not a clip of 5-6-5 frames from 0, 0";
        return false;
    }
    width = movie.right, height = movie.bottom, fps = movie.fps;
    track.clear();
    if (!movie.tracks.empty()) {
        const Track &t = movie.tracks[0];
        // Samples are read two bytes at a time from the track's offset; an odd last byte is
        // skipped.
        for (uint32_t i = 0; i + 1 < t.length; i += 2)
            track.push_back(int16_t(get16(bytes.data() + t.data_offset + i)));
    }
    frames.clear();
    // A single zeroed canvas persists across frames, so each pushed frame is the one before with
    // this frame's rectangle drawn over it.
    std::vector<uint16_t> canvas(size_t(width) * size_t(height));
    for (const Frame &f : movie.frames) {
        for (int y = 0; y < f.height; y++)
            for (int x = 0; x < f.width; x++) {
                // row_bytes is used as the row stride, so rows may be longer than width * 2.
                const uint8_t *p = bytes.data() + f.pixels + size_t(y) * size_t(f.row_bytes) + size_t(x) * 2;
                canvas[size_t(f.top + f.height - 1 - y) * size_t(width) + size_t(f.left + x)] = get16(p);
            }
        frames.push_back(canvas);
    }
    return true;
}

namespace {

// The set-up generator takes the level's seed; frames and worm rows go to the recording files.
struct RecordingHost : KpSeededHost {
    // Set by record_kelpa before set-up; the three write/read overrides dereference it.
    KpReplayFiles *files = nullptr;
    uint32_t fixed = 1;
    // Stays -1 until the frame loop sets it, so sounds played during set-up and arming are not
    // recorded.
    int frame = -1;
    std::vector<std::pair<int, int>> *sounds = nullptr;
    void sound(int id) override
    {
        if (frame >= 0)
            sounds->push_back({frame, id});
    }
    // Ignores the level's own seed and loads `fixed`, making set-up depend only on record_kelpa's
    // `seed` argument.
    void seed(uint32_t) override { state = fixed; }
    void recordFrame(const uint8_t frame[5], bool overwrite) override { KpReplayFrameWrite(*files, frame, overwrite); }
    void wormRowWrite(const uint8_t row[5], bool first) override { KpReplayWormWrite(*files, row, first); }
    bool wormRowRead(uint8_t row[5]) override { return KpReplayNextWormRow(*files, row); }
};

}  // namespace

bool record_kelpa(const KpLevelFile &level, uint32_t seed, const char *keyText, int speed, const std::string &folder,
                  KelpaRecording &out, std::string &error)
{
    std::vector<KpKeyEvent> keys;
    if (!KpParseKeys(keyText, keys, error))
        return false;
    auto files = std::make_unique<KpReplayFiles>();
    // The folder is given a trailing slash; snprintf truncates a path longer than files->folder.
    snprintf(files->folder, sizeof files->folder, "%s/", folder.c_str());
    KpReplaySetPlayer(*files, "Demo");
    files->gameKind = 100;
    KpMemoryCubes cubes;
    RecordingHost host;
    host.files = files.get();
    host.fixed = seed;
    out.sounds.clear();
    // Sounds are appended to the caller's vector as frame and index pairs; it is cleared first so
    // a second call starts empty.
    host.sounds = &out.sounds;
    auto r = std::make_unique<KpRules>();
    r->cubes = &cubes;
    r->host = &host;
    for (int i = 0; i < kKpGameCubes; i++) {
        r->queue[i].cube = i + 1;
        r->queue[i].x = r->queue[i].z = 5;
    }
    memcpy(r->header, level.header, sizeof r->header);
    memcpy(r->board, level.board, sizeof r->board);
    r->gameKind = 100;
    r->speed = r->newSpeed = r->speedIndex = speed;
    files->recordingOn = 1;  // as every set-up does
    KpLevelSetup(*r);
    // KpReplayBegin receives the header and colourGrid as they stand after KpLevelSetup, so set-up
    // must come first.
    if (!KpReplayBegin(*files, r->header, r->colourGrid)) {
        error = "the recording cannot be made in " + folder;
        return false;
    }
    r->levelRunning = 1;
    KpArmTurn(*r);
    KpDriveState d;
    size_t next = 0;
    out.steps.clear();
    out.wonAt = -1;
    // Key changes between two frames, then the frame, as `kplevel play` and `solve` run a level (no
    // early turn: the frames written are what playback applies, so it follows the same game).
    for (int frame = 0; frame < 20000 && out.wonAt < 0; frame++) {
        // Set before the keys and the drive, so sounds from either are tagged with this frame.
        host.frame = frame;
        // Keys must be sorted by frame: the loop only advances while the next event's frame equals
        // the current one, so an event with an earlier frame would stall every later one.
        for (; next < keys.size() && keys[next].frame == frame; next++) {
            switch (keys[next].key) {
            // 'l' and 'r' press sides 0 and 1, 'L' and 'R' release them; any other character is a
            // step press.
            case 'l': KpKeyDown(*r, 0); break;
            case 'r': KpKeyDown(*r, 1); break;
            case 'L': KpKeyUp(*r, 0); break;
            case 'R': KpKeyUp(*r, 1); break;
            default:
                // A press the game refuses would be captioned as a step that never happens.
                if (!KpStepKey(*r)) {
                    error = "the demo's step at frame " + std::to_string(frame) + " is refused by the game";
                    KpReplayClose(*files);
                    return false;
                }
                out.steps.push_back(frame);
                break;
            }
        }
        // The game's clock at this frame (frames 25 ms apart), which each recorded frame carries:
        // the replay's clock reads it back.
        r->elapsedTenths = uint32_t(frame) * 25 / 100;
        const int outcome = KpDriveFrame(*r, d, nullptr);
        if (outcome == KP_FRAME_LOST) {
            error = "the demo level is lost with its keys";
            KpReplayClose(*files);
            return false;
        }
        if (outcome == KP_FRAME_WON)
            out.wonAt = frame;
    }
    // The loop ends on a win or after 20000 frames (500 s of game time); only an assemble result
    // of 1 counts as written.
    if (out.wonAt < 0 || KpReplayAssemble(*files, false, nullptr) != 1) {
        error = out.wonAt < 0 ? "the demo level is not won with its keys" : "the demo replay cannot be written";
        KpReplayClose(*files);
        return false;
    }
    out.replay = KpReplayPath(*files, KpReplayName(*files).c_str());
    return true;
}

}  // namespace democlip
