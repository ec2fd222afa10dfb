// The recipes of Mavrel's pictures: the start-up logos and the main menu with its four hot areas
// and their lit looks.
#include "art.h"
#include "art_looks.h"

#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "scene3d.h"
#include "text.h"

namespace datagen::art {
namespace {

// ---------------------------------------------------------------------------------------------
// Mavrel's main menu: the hot areas and their lit looks.

// The lit look of a hot area: a golden rim just inside the area and a warm light over it.
void lit_rim(Canvas& c, const Rect& r, float radius) {
  Mask outer = rrect_mask(r, radius), inner = rrect_mask({r.x + 2, r.y + 2, r.w - 4, r.h - 4}, radius - 2);
  for (size_t i = 0; i < outer.a.size(); ++i) {
    int x = outer.ox + int(i % size_t(outer.w)), y = outer.oy + int(i / size_t(outer.w));
    float ring = clamp01(outer.a[i] - inner.at(x, y));
    c.blend(x, y, hex(0xFFD87A), ring * 0.95f);
  }
  // Warm light inside the rim only: nothing outside the area may change.
  Mask warm = blur(inner, 3);
  for (int y = warm.oy; y < warm.oy + warm.h; ++y)
    for (int x = warm.ox; x < warm.ox + warm.w; ++x)
      warm.a[size_t(y - warm.oy) * size_t(warm.w) + size_t(x - warm.ox)] *= outer.at(x, y);
  c.add(warm, hex(0x302010), 1.0f);
}

// Labels of the hot areas: the lit look changes the colour only, so the shadow stays the same.
TextLook spot_text(bool lit) {
  return lit ? text_look(0xFFF1B8, 0xF2B233) : white_text();
}

// A shaded ball, lit from the top left, with a highlight and a soft shadow under it.
void ball(Canvas& c, float cx, float cy, float radius, Rgb colour) {
  Mask shade = ellipse_mask({cx - radius * 0.9f, cy + radius * 0.7f, radius * 1.8f, radius * 0.5f});
  c.fill(blur(shade, std::max(1, int(radius / 5))), Rgb{0, 0, 0}, 0.5f);
  Mask disc = ellipse_mask({cx - radius, cy - radius, 2 * radius, 2 * radius});
  c.fill(disc, [&](int x, int y) {
    float nx = (float(x) + 0.5f - cx) / radius, ny = (float(y) + 0.5f - cy) / radius;
    float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
    float lx = -0.45f, ly = -0.6f, lz = 0.66f;
    float diffuse = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    float rz = 2 * diffuse * nz - lz;  // reflection towards the viewer
    float spec = std::pow(std::max(0.0f, rz), 28.0f);
    Rgb base = scale(colour, 0.22f + 0.85f * diffuse);
    return mix(base, Rgb{1, 1, 1}, clamp01(spec));
  });
}

struct Spot {
  int x, y, w, h;
  const char* highlight;
};

// Where the menu looks for its four hot areas; each highlight is copied to the area's corner.
const Spot kSpots[4] = {
    {355, 380, 58, 58, "fwA.pix"},  // Terrow
    {220, 370, 82, 82, "kpA.pix"},  // Kelpa
    {0, 0, 75, 40, "exA.pix"},      // exit
    {555, 0, 85, 50, "plA.pix"},    // player name
};

constexpr int kHighlight = 128;

// The background of the menu without its four areas: night sky, floating lit cubes, the title
// and the stand the two games sit on.
Canvas menu_base() {
  Canvas c(640, 480);
  backdrop(c, hex(0x1A2450), hex(0x07081A), 0xA1A9u);
  tile_floor(c, 0x2B3F8Cu, 0x1B2660u, hex(0x0D1236));
  Scene3 s;
  s.camera(-12, 0, 0, 0.6f, 6.5f, 60);
  Canvas scene;
  Mask cover;
  // Cubes floating over the board, in the clear air.
  const struct {
    float x, y, z, size, turn;
    uint32_t colour;
  } floating[] = {{-5.2f, 2.3f, -4.0f, 0.42f, 25, 0xE0503Cu}, {-3.2f, 0.2f, -1.0f, 0.3f, 50, 0xF2C14Eu},
                  {5.0f, 2.0f, -3.5f, 0.45f, 15, 0x3FB07Au},   {3.1f, -0.1f, -0.5f, 0.28f, 60, 0x4C8DF0u},
                  {-1.9f, 2.6f, -6.0f, 0.35f, 35, 0xA45BE0u}, {2.2f, 2.7f, -6.5f, 0.32f, 70, 0x30C0C0u}};
  s.cubes.clear();
  for (const auto& f : floating) {
    Cube k;
    k.x = f.x;
    k.y = f.y;
    k.z = f.z;
    k.sx = k.sy = k.sz = f.size;
    k.turn = f.turn;
    k.tilt = 20 + f.turn * 0.5f;
    k.colour = f.colour;
    k.shine = 0.6f;
    s.cubes.push_back(k);
  }
  s.lamps = {{-2, 6, 5, 0xFFFFFFu}, {6, 2, 0, 0x5060A0u}};
  if (render_scene(s, 640, 480, scene, cover)) {
    c.shadow(cover, 6, 14, 6, 0.35f);
    c.fill(cover, [&](int x, int y) { return scene.at(x, y); });
  }

  TextLook t = gold_text();
  t.glow = scale(hex(0xF2A93B), 0.35f);
  t.glow_blur = 8;
  draw_text(c, "Velmo's Games", Face::SerifBold, 62, 320, 118, t);
  TextLook sub = text_look(0xDDE6FF, 0x9FB2E6, 0.7f);
  draw_text(c, "D  E  M  O", Face::SansBold, 18, 320, 172, sub);
  Mask rule = rrect_mask({200, 194, 240, 2}, 1);
  c.fill(rule, hex(0xF2C14E), 0.6f);

  // The stand under the two games.
  Rect stand{196, 352, 248, 122};
  Mask sm = rrect_mask(stand, 18, 1);
  c.shadow(sm, 0, 6, 8, 0.6f);
  c.fill(sm, [&](int, int y) { return mix(hex(0x263366), hex(0x0E1230), clamp01((float(y) - stand.y) / stand.h)); }, 0.82f);
  c.bevel(stand, 18, 4, 0.35f);
  TextLook cap = text_look(0xAAB6DA, 0xAAB6DA, 0.5f);
  draw_text(c, "choose a game", Face::Sans, 12, 320, 342, cap);
  return c;
}

// One area of the menu, plain or lit. Everything a lit look changes stays inside the area's
// 128 x 128 highlight box from its corner, so the highlight fits the menu around it.
void menu_spot(Canvas& c, int index, bool lit) {
  const Spot& s = kSpots[index];
  Rect r{float(s.x) + 2, float(s.y) + 2, float(s.w) - 4, float(s.h) - 4};
  switch (index) {
    case 0: {  // Terrow: a ball on a blue tile
      // The caption sits on the tile's foot, inside the area the pointer lights.
      glossy_tile(c, r, 10, lit ? hex(0x4FA8FF) : hex(0x2F6FC8), lit ? hex(0x15438F) : hex(0x102A66), 0.6f);
      Mask ramp = rrect_mask({r.x + 8, r.y + r.h - 22, r.w - 16, 3}, 1.5f);
      c.fill(ramp, lit ? hex(0xFFE08A) : hex(0xC9A24A));
      ball(c, r.x + r.w * 0.5f, r.y + r.h * 0.34f, 11, lit ? hex(0xFF6A4A) : hex(0xD8452E));
      if (lit) lit_rim(c, r, 10);
      TextLook t = spot_text(lit);
      draw_text(c, "Terrow", Face::SansBold, fit_text("Terrow", Face::SansBold, 12, r.w - 8), r.x + r.w * 0.5f,
                r.y + r.h - 9, t);
      break;
    }
    case 1: {  // Kelpa: a worm of cubes on a green tile
      glossy_tile(c, r, 12, lit ? hex(0x5FD47E) : hex(0x2F9950), lit ? hex(0x165A2C) : hex(0x0C3A1C), 0.6f);
      Scene3 w;
      const float path[6][2] = {{-1.5f, 0.8f}, {-0.5f, 0.8f}, {0.5f, 0.8f}, {0.5f, -0.2f}, {0.5f, -1.2f}, {1.5f, -1.2f}};
      for (int k = 0; k < 6; ++k) {
        Cube q;
        q.x = path[k][0] * 0.6f;
        q.z = path[k][1] * 0.6f;
        q.sx = q.sy = q.sz = k == 5 ? 0.3f : 0.26f;
        q.turn = 0;
        q.colour = k == 5 ? (lit ? 0xFFD84Au : 0xE0B030u) : (lit ? 0xB8FF6Au : 0x8CD84Au);
        q.shine = 0.6f;
        w.cubes.push_back(q);
      }
      w.lamps = {{-2, 4, 3, lit ? 0xFFFFFFu : 0xE8E8E8u}, {3, 1, 2, 0x406080u}};
      w.camera(-50, 18, 0.9f, 2.9f, 2.4f, 40);
      int iw = int(r.w) - 8, ih = int(r.h) - 22;
      Canvas img;
      Mask cover;
      if (render_scene(w, iw, ih, img, cover)) {
        Mask placed = moved(cover, int(r.x) + 4, int(r.y) + 4);
        c.shadow(placed, 2, 3, 2, 0.45f);
        c.fill(placed, [&](int x, int y) { return img.at(x - placed.ox, y - placed.oy); });
      }
      if (lit) lit_rim(c, r, 12);
      TextLook t = spot_text(lit);
      draw_text(c, "Kelpa", Face::SansBold, 13, r.x + r.w * 0.5f, r.y + r.h - 10, t);
      break;
    }
    case 2:  // exit
    case 3: {  // player name
      bool exit = index == 2;
      Rgb top = exit ? (lit ? hex(0xFF7A5C) : hex(0xB83A2E)) : (lit ? hex(0x6CD8FF) : hex(0x2D7FB8));
      Rgb bottom = exit ? (lit ? hex(0xA8201A) : hex(0x5E1610)) : (lit ? hex(0x1A5C9A) : hex(0x10365E));
      Rect b{r.x + 3, r.y + 3, r.w - 6, r.h - 6};
      glossy_tile(c, b, 8, top, bottom, 0.6f);
      if (lit) lit_rim(c, b, 8);
      TextLook t = spot_text(lit);
      if (exit) {
        draw_text(c, "Exit", Face::SansBold, 15, b.x + b.w * 0.5f, b.y + b.h * 0.5f, t);
      } else {
        float hx = b.x + 13, hy = b.y + b.h * 0.5f;
        Rgb fig = lit ? hex(0xFFF1B8) : hex(0xE8F0FF);
        c.fill(ellipse_mask({hx - 4.5f, hy - 11, 9, 9}), fig);
        c.fill(rrect_mask({hx - 8, hy, 16, 10}, 5), fig);
        draw_text(c, "Player", Face::SansBold, fit_text("Player", Face::SansBold, 13, b.w - 28), b.x + 24 + (b.w - 26) * 0.5f,
                  b.y + b.h * 0.5f, t);
      }
      break;
    }
  }
}

Canvas menu_canvas(int lit) {
  // The menu and its four highlights share one background; it is made once.
  static const Canvas base = menu_base();
  Canvas c = base;
  for (int i = 0; i < 4; ++i) menu_spot(c, i, i == lit);
  return c;
}

// ---------------------------------------------------------------------------------------------
// Logos

Canvas logo_zuvo() {
  Canvas c(640, 480);
  backdrop(c, hex(0x05202A), hex(0x010608), 0x2001u);
  // The mark: a bevelled teal disc with a "Z" cut in gold.
  Rect disc{250, 80, 140, 140};
  Mask d = ellipse_mask(disc, 2);
  c.shadow(d, 4, 8, 10, 0.7f);
  c.fill(d, [&](int x, int y) {
    float t = clamp01((float(y) - disc.y) / disc.h), u = clamp01((float(x) - disc.x) / disc.w);
    return mix(hex(0x3FE0D0), hex(0x0B5058), 0.6f * t + 0.4f * u);
  });
  Mask ring = ellipse_mask({disc.x + 10, disc.y + 10, disc.w - 20, disc.h - 20}, 1);
  c.fill(ring, [&](int, int y) { return mix(hex(0x0E3C44), hex(0x1F8A8C), clamp01((float(y) - disc.y) / disc.h)); });
  TextLook z = gold_text();
  z.glow = scale(hex(0xF2C14E), 0.3f);
  draw_text(c, "Z", Face::SerifBold, 100, 320, 152, z);
  // The name, with a fading reflection under it.
  TextLook name = text_look(0xFFFFFF, 0x8FB8C0, 0.8f, 4, 4);
  Mask word = draw_text(c, "ZUVO", Face::SansBold, 92, 320, 300, name);
  for (int y = 0; y < word.h; ++y) {
    float fade = 0.28f * (1 - float(y) / float(std::max(word.h, 1) * 0.6f));
    if (fade <= 0) break;
    for (int x = 0; x < word.w; ++x) {
      float a = word.a[size_t(word.h - 1 - y) * size_t(word.w) + size_t(x)];
      c.blend(word.ox + x, word.oy + word.h - 8 + y, hex(0x8FB8C0), a * fade);
    }
  }
  TextLook tag = text_look(0x7FD8D0, 0x7FD8D0, 0.5f);
  draw_text(c, "I N T E R A C T I V E", Face::Sans, 16, 320, 410, tag);
  return c;
}

Canvas logo_logonolt() {
  Canvas c(640, 480);
  // Warm paper with a fine fibre.
  c.vertical_gradient(hex(0xF6F0E4), hex(0xE2D6C0));
  c.grain(0.05f, 0x7070u);
  c.vignette(0.3f);
  // The mark: three stacked bevelled bars in the company colours.
  const uint32_t colours[3][2] = {{0xE8553D, 0xA82A1A}, {0xF2B233, 0xB87808}, {0x3A78C8, 0x1A3F80}};
  for (int i = 0; i < 3; ++i) {
    Rect bar{220.0f + float(i) * 20, 110.0f + float(i) * 38, 200 - float(i) * 40 + 40, 28};
    bar.x = 320 - bar.w * 0.5f;
    c.panel(bar, 10, hex(colours[i][0]), hex(colours[i][1]), 3, 0.35f);
  }
  TextLook name = text_look(0x3A2A1C, 0x1A120A, 0.3f, 3, 3);
  draw_text(c, "Logonolt", Face::SerifBold, 76, 320, 300, name);
  Mask rule = rrect_mask({170, 352, 300, 2}, 1);
  c.fill(rule, hex(0xA8804A));
  TextLook tag = text_look(0x6A5440, 0x6A5440, 0);
  draw_text(c, "p r e s e n t s", Face::Serif, 20, 320, 386, tag);
  return c;
}

Canvas logo_brondel() {
  Canvas c(640, 480);
  backdrop(c, hex(0x1C1030), hex(0x05030A), 0xB0D1u);
  // A pyramid of lit cubes, a little apart: the library drawing itself.
  Scene3 s;
  const uint32_t colours[] = {0xE0503C, 0xF2A93B, 0xF2D64E, 0x5FD47E, 0x3FA8E0, 0x8A5BE0};
  int n = 0;
  for (int layer = 0; layer < 3; ++layer) {
    int side = 3 - layer;
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j) {
        Cube k;
        float off = -float(side - 1) * 0.5f;
        k.x = (off + float(i)) * 1.08f;
        k.z = (off + float(j)) * 1.08f;
        k.y = float(layer) * 1.08f;
        k.sx = k.sy = k.sz = 0.5f;
        k.colour = colours[(n++ + layer) % 6];
        k.shine = 0.8f;
        s.cubes.push_back(k);
      }
  }
  s.lamps = {{4, 7, 6, 0xFFF0E0u}, {-6, 2, 1, 0x5060C0u}};
  s.camera(-28, 38, 4.6f, 4.8f, 5.6f, 42);
  Mask pool = ellipse_mask({170, 230, 300, 70});
  c.add(blur(pool, 18), hex(0x4A3A8A), 0.6f);
  Canvas scene;
  Mask cover;
  if (render_scene(s, 640, 330, scene, cover)) {
    c.shadow(cover, 0, 10, 14, 0.5f);
    c.fill(cover, [&](int x, int y) { return scene.at(x, y); });
  }
  TextLook name = text_look(0xFFFFFF, 0xB8A8E0, 0.8f, 4, 3);
  name.glow = scale(hex(0x8A5BE0), 0.35f);
  name.glow_blur = 8;
  draw_text(c, "BRONDEL", Face::SansBold, 72, 320, 370, name);
  TextLook tag = text_look(0xC8B8F0, 0xC8B8F0, 0.5f);
  draw_text(c, "real-time 3D technology", Face::Sans, 18, 320, 428, tag);
  return c;
}

}  // namespace

Image mavrel_logo(const std::string& name) {
  std::string key = lower(name);
  if (key == "logonolt.pix") return logo_logonolt().image();
  if (key == "brondel.pix") return logo_brondel().image();
  return logo_zuvo().image();
}

Image mavrel_menu() { return menu_canvas(-1).image(); }

Image mavrel_highlight(const std::string& name) {
  for (int i = 0; i < 4; ++i)
    if (lower(name) == lower(kSpots[i].highlight))
      return menu_canvas(i).crop(kSpots[i].x, kSpots[i].y, kHighlight, kHighlight).image();
  return Canvas(kHighlight, kHighlight).image();
}

}  // namespace datagen::art
