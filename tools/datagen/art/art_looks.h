// The looks Mavrel's pictures and the framework's screen pictures share: backgrounds, text looks,
// glossy tiles and the tile floor far below.
#pragma once
#include <cstdint>
#include <string>

#include "canvas.h"
#include "text.h"

namespace datagen::art {

// A background: vertical gradient, a soft light from the top, cloudy noise and dark corners.
void backdrop(Canvas& c, Rgb top, Rgb bottom, uint32_t seed);
// Text in a vertical gradient with a soft drop shadow.
TextLook text_look(uint32_t top, uint32_t bottom, float shadow = 0.6f, int shadow_blur = 2, int shadow_dy = 2);
TextLook gold_text();
TextLook white_text(float shadow = 0.6f);
// The outline of a glossy rounded tile: a filled, bevelled panel with a sheen on its upper half.
void glossy_tile(Canvas& c, const Rect& r, float radius, Rgb top, Rgb bottom, float shadow);
// A board of tiles far below in two colours, its far rows melting into the sky (`fog`).
void tile_floor(Canvas& c, uint32_t light, uint32_t dark, Rgb fog);
// Lower case of ASCII letters only: the same name gives the same picture under any locale.
std::string lower(const std::string& s);

}  // namespace datagen::art
