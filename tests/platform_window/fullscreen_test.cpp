// Full screen: where a display mode's screen goes on displays of every size (the largest size that
// keeps the aspect, any scale, centred), and mouse positions mapped back to the mode's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "backend/fit.h"
#include "vokplat/window.h"
#include "win/pixels.h"

namespace {

using plat::Fit;

std::string size_name(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

struct FitCase {
    int ww, wh, mw, mh;
    Fit want;
};

const FitCase kFits[] = {
    {640, 480, 640, 480, {0, 0, 640, 480}},          // the display is the mode
    {800, 600, 640, 480, {0, 0, 800, 600}},          // 1.25: fills, no borders
    {1024, 768, 640, 480, {0, 0, 1024, 768}},        // 1.6: fills, no borders
    {1280, 1024, 640, 480, {0, 32, 1280, 960}},      // 5:4: bars above and below
    {1920, 1080, 640, 480, {240, 0, 1440, 1080}},    // 2.25, bars at the sides
    {1366, 768, 640, 480, {171, 0, 1024, 768}},
    {3840, 2160, 640, 480, {480, 0, 2880, 2160}},    // 4.5
    {2560, 1440, 640, 480, {320, 0, 1920, 1440}},
    {1366, 768, 800, 600, {171, 0, 1024, 768}},
    {1280, 800, 800, 600, {106, 0, 1067, 800}},      // 1066.67 rounds up, still inside
    {333, 250, 640, 480, {0, 0, 333, 250}},          // 249.75 rounds to the whole height
    {321, 241, 640, 480, {0, 0, 321, 241}},          // 240.75
    {641, 481, 640, 480, {0, 0, 641, 481}},          // a pixel more each way: fills
    {641, 480, 640, 480, {0, 0, 640, 480}},          // wider by one: 1:1, the extra column black
    {320, 240, 640, 480, {0, 0, 320, 240}},          // smaller than the mode: shrunk
    {500, 480, 640, 480, {0, 52, 500, 375}},
    {640, 300, 640, 480, {120, 0, 400, 300}},
    {3, 1, 640, 480, {1, 0, 1, 1}},                  // never nothing
    {1, 1000, 640, 480, {0, 499, 1, 1}},
    {0, 480, 640, 480, {0, 0, 0, 0}},                // no window yet
    {640, 480, 0, 0, {0, 0, 0, 0}},                  // no mode
};

TEST(FullScreen, ModeFillsTheDisplayWithItsAspectKept) {
    for (const FitCase& c : kFits) {
        SCOPED_TRACE(size_name(c.mw, c.mh) + " on " + size_name(c.ww, c.wh));
        const Fit f = plat::fit_mode(c.ww, c.wh, c.mw, c.mh);
        EXPECT_EQ(f.x, c.want.x);
        EXPECT_EQ(f.y, c.want.y);
        EXPECT_EQ(f.w, c.want.w);
        EXPECT_EQ(f.h, c.want.h);
        if (f.w == 0) continue;
        // Inside, centred to a pixel, touching two opposite edges, the aspect kept to half a pixel.
        EXPECT_GE(f.x, 0);
        EXPECT_GE(f.y, 0);
        EXPECT_LE(f.x + f.w, c.ww);
        EXPECT_LE(f.y + f.h, c.wh);
        EXPECT_LE(std::abs(c.ww - f.w - 2 * f.x), 1);
        EXPECT_LE(std::abs(c.wh - f.h - 2 * f.y), 1);
        EXPECT_TRUE(f.w == c.ww || f.h == c.wh);
        if (f.w > 1 && f.h > 1) {
            EXPECT_LE(std::abs(2 * (int64_t(f.w) * c.mh - int64_t(f.h) * c.mw)), int64_t(std::max(c.mw, c.mh)));
        }
    }
}

TEST(FullScreen, EveryPointOfTheModeShowsAndMapsBack) {
    for (const FitCase& c : kFits) {
        const Fit f = plat::fit_mode(c.ww, c.wh, c.mw, c.mh);
        if (f.w < 2 || f.h < 2) continue;
        SCOPED_TRACE(size_name(c.mw, c.mh) + " on " + size_name(c.ww, c.wh));
        for (int my = 0; my < c.mh; ++my)
            for (int mx = 0; mx < c.mw; ++mx) {
                int wx, wy, bx, by;
                plat::mode_to_window(f, c.mw, c.mh, mx, my, wx, wy);
                ASSERT_TRUE(wx >= f.x && wx < f.x + f.w && wy >= f.y && wy < f.y + f.h) << mx << "," << my;
                plat::window_to_mode(f, c.mw, c.mh, wx, wy, bx, by);
                if (f.w >= c.mw && f.h >= c.mh) {
                    // Each point has pixels of its own: the pointer put there clicks the point.
                    ASSERT_EQ(bx, mx);
                    ASSERT_EQ(by, my);
                } else {
                    // Shrunk, some points show nowhere: the nearest pixel's point is within a scale step.
                    ASSERT_LE(std::abs(bx - mx), (c.mw + f.w - 1) / f.w);
                    ASSERT_LE(std::abs(by - my), (c.mh + f.h - 1) / f.h);
                }
            }
    }
}

// The pointer at window pixels -> the mode's point; the borders give the nearest edge.
TEST(FullScreen, MouseMapsBackClampedToTheEdges) {
    struct Case {
        int ww, wh, px, py, mx, my;
    } cases[] = {
        {1024, 768, 0, 0, 0, 0},
        {1024, 768, 1023, 767, 639, 479},
        {1024, 768, 1, 1, 0, 0},            // 1.6 pixels a point
        {1024, 768, 2, 2, 1, 1},
        {1024, 768, 512, 384, 320, 240},
        {1024, 768, 608, 640, 380, 400},
        {1024, 768, 1022, 766, 638, 478},
        {1920, 1080, 239, 500, 0, 222},     // left bar -> left edge
        {1920, 1080, 0, 0, 0, 0},
        {1920, 1080, 240, 0, 0, 0},
        {1920, 1080, 1679, 1079, 639, 479},
        {1920, 1080, 1680, 540, 639, 240},  // right bar -> right edge
        {1920, 1080, 1919, 1079, 639, 479},
        {1280, 1024, 640, 31, 320, 0},      // bar above -> top edge
        {1280, 1024, 640, 32, 320, 0},
        {1280, 1024, 640, 991, 320, 479},
        {1280, 1024, 640, 992, 320, 479},   // bar below -> bottom edge
        {1280, 1024, -5, 2000, 0, 479},     // outside the window (a grabbed pointer)
        {640, 480, 639, 479, 639, 479},
        {320, 240, 319, 239, 638, 478},     // shrunk: every other point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(size_name(c.ww, c.wh) + " at " + std::to_string(c.px) + "," + std::to_string(c.py));
        const Fit f = plat::fit_mode(c.ww, c.wh, 640, 480);
        int mx, my;
        plat::window_to_mode(f, 640, 480, c.px, c.py, mx, my);
        EXPECT_EQ(mx, c.mx);
        EXPECT_EQ(my, c.my);
    }
}

TEST(FullScreen, ClientAreaOnTheModesScreen) {
    struct Case {
        int ww, wh, x, y, w, h;
        Fit want;
    } cases[] = {
        {1280, 1024, 0, 0, 640, 480, {0, 32, 1280, 960}},
        {1280, 1024, 100, 50, 200, 100, {200, 132, 400, 200}},  // a smaller window on the mode's screen
        {1024, 768, 0, 0, 640, 480, {0, 0, 1024, 768}},
        {1024, 768, 1, 1, 10, 10, {2, 2, 16, 16}},              // from the first pixel showing point 1
        {1920, 1080, 0, 0, 640, 480, {240, 0, 1440, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(size_name(c.ww, c.wh));
        const Fit f = plat::fit_mode(c.ww, c.wh, 640, 480);
        const Fit r = plat::mode_rect(f, 640, 480, c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.w, c.want.w);
        EXPECT_EQ(r.h, c.want.h);
        // Exactly the pixels whose pointer positions fall in the rectangle.
        int mx, my;
        plat::window_to_mode(f, 640, 480, r.x, r.y, mx, my);
        EXPECT_EQ(mx, c.x);
        EXPECT_EQ(my, c.y);
        plat::window_to_mode(f, 640, 480, r.x + r.w - 1, r.y + r.h - 1, mx, my);
        EXPECT_EQ(mx, c.x + c.w - 1);
        EXPECT_EQ(my, c.y + c.h - 1);
        if (c.x > 0) {
            plat::window_to_mode(f, 640, 480, r.x - 1, r.y, mx, my);
            EXPECT_EQ(mx, c.x - 1);
        }
    }
}

// A full-screen picture's rows widened on every path the processor has give the plain loop's
// pixels: the columns each display of the table shows a 640-pixel row through (and a client area
// placed inside the mode's screen, clamped at its sides), and rows too short for a wide step.
TEST(FullScreen, WidenedRowsAreTheSameOnEveryPath) {
    uint32_t seed = 99;
    std::vector<uint32_t> row(640);
    for (uint32_t& p : row) p = (seed = seed * 1664525u + 1013904223u) >> 8;
    struct Source {
        int w, ox;  // the row's length and where it starts on the mode's screen
    } sources[] = {{640, 0}, {200, 100}, {7, 3}, {8, 0}, {9, 630}};
    const int widest = VokPixelPath(-1);
    for (const FitCase& c : kFits)
        for (const Source& src : sources) {
            const Fit f = plat::fit_mode(c.ww, c.wh, c.mw, c.mh);
            if (f.w <= 0) continue;
            SCOPED_TRACE(size_name(c.ww, c.wh) + " from " + std::to_string(src.w) + " at " + std::to_string(src.ox));
            std::vector<int> cols(size_t(f.w));
            for (int x = 0; x < f.w; ++x)
                cols[size_t(x)] = std::clamp(int(int64_t(x) * c.mw / f.w) - src.ox, 0, src.w - 1);
            std::vector<uint32_t> want(cols.size()), got(cols.size());
            plat::widen_row_plain(row.data(), cols.data(), want.data(), f.w);
            for (int path = plat::PixelSse2; path <= widest; ++path) {
                std::fill(got.begin(), got.end(), 0u);
                plat::widen_row(row.data(), src.w, cols.data(), got.data(), f.w, path);
                EXPECT_EQ(got, want) << "path " << path;
            }
        }
}

}  // namespace
