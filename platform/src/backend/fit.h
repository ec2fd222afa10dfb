// Where a display mode's screen goes in a real window: the largest size that keeps its aspect
// (any scale, not only whole factors: a 640x480 mode fills a 1024x768 desktop as a monitor
// switched to that mode would), centred, with black borders on the other axis. The picture is
// drawn nearest-pixel, and mouse positions map back through the same rule, so a click lands on
// the pixel under the pointer.
#pragma once

#include <algorithm>
#include <cstdint>

namespace plat {

struct Fit {
    int x = 0, y = 0, w = 0, h = 0;  // the mode's screen in window pixels
};

inline Fit fit_mode(int win_w, int win_h, int mode_w, int mode_h)
{
    Fit f;
    if (win_w <= 0 || win_h <= 0 || mode_w <= 0 || mode_h <= 0) return f;
    // Rounded to the nearest pixel: the exact size is never above the window's, so neither is this.
    if (int64_t(win_w) * mode_h <= int64_t(win_h) * mode_w) {
        f.w = win_w;
        f.h = int(std::clamp<int64_t>((int64_t(mode_h) * win_w * 2 + mode_w) / (2 * int64_t(mode_w)), 1, win_h));
    } else {
        f.h = win_h;
        f.w = int(std::clamp<int64_t>((int64_t(mode_w) * win_h * 2 + mode_h) / (2 * int64_t(mode_h)), 1, win_w));
    }
    f.x = (win_w - f.w) / 2;
    f.y = (win_h - f.h) / 2;
    return f;
}

// A window position -> the mode's screen (the point whose pixel shows there). Positions on the
// borders around the picture go to its nearest edge, as the pointer stops at a real screen's edge.
inline void window_to_mode(const Fit& f, int mode_w, int mode_h, int wx, int wy, int& mx, int& my)
{
    if (f.w <= 0 || f.h <= 0) {
        mx = wx;
        my = wy;
        return;
    }
    auto one = [](int v, int origin, int size, int mode) {
        int64_t d = int64_t(v) - origin;
        if (d < 0) return 0;
        return int(std::min<int64_t>(d * mode / size, mode - 1));
    };
    mx = one(wx, f.x, f.w, mode_w);
    my = one(wy, f.y, f.h, mode_h);
}

// A point of the mode's screen -> the window pixel in the middle of those showing it (shrunk, where
// a point may have none of its own, the one nearest to where it would be).
inline void mode_to_window(const Fit& f, int mode_w, int mode_h, int mx, int my, int& wx, int& wy)
{
    if (f.w <= 0 || f.h <= 0 || mode_w <= 0 || mode_h <= 0) {
        wx = mx;
        wy = my;
        return;
    }
    // Window pixel c shows point c * mode / size (rounded down): point m owns the pixels from
    // ceil(m * size / mode) to ceil((m + 1) * size / mode) - 1.
    auto one = [](int m, int origin, int size, int mode) {
        m = std::clamp(m, 0, mode - 1);
        const int64_t first = (int64_t(m) * size + mode - 1) / mode;
        const int64_t last = std::max(first, (int64_t(m + 1) * size + mode - 1) / mode - 1);
        return origin + int(std::min<int64_t>((first + last) / 2, size - 1));
    };
    wx = one(mx, f.x, f.w, mode_w);
    wy = one(my, f.y, f.h, mode_h);
}

// A rectangle of the mode's screen (the client area on it) -> the window pixels that show its points
// (by the rule of window_to_mode, so the picture and the mouse agree to the pixel).
inline Fit mode_rect(const Fit& f, int mode_w, int mode_h, int x, int y, int w, int h)
{
    Fit r;
    if (mode_w <= 0 || mode_h <= 0) return r;
    auto first = [](int m, int size, int mode) {  // the first window pixel showing point m or later
        return int((int64_t(m) * size + (m > 0 ? mode - 1 : 0)) / mode);
    };
    r.x = f.x + first(x, f.w, mode_w);
    r.y = f.y + first(y, f.h, mode_h);
    r.w = f.x + first(x + w, f.w, mode_w) - r.x;
    r.h = f.y + first(y + h, f.h, mode_h) - r.y;
    return r;
}

}  // namespace plat
