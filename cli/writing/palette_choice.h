// The colours a written 2bp gets: what --palette, --dither and
// --background say.
#pragma once

#include <array>
#include <string>

#include "reader/rgb.h"

namespace ce2bp::cli {

struct PaletteChoice {
  enum class Kind { Auto, Given };
  Kind kind = Kind::Auto;
  // For Given: the four colours, written in this order.
  std::array<Rgb, 4> colours = {};
  bool dither = false;
  Rgb background{255, 255, 255};
};

// Reads "auto", "gray" or "C1,C2,C3,C4" (each #RRGGBB) into `choice`.
// Empty on success, else the usage mistake in words.
std::string parse_palette(const std::string& text, PaletteChoice* choice);
// Reads one #RRGGBB colour. False when `text` is not one.
bool parse_colour(const std::string& text, Rgb* colour);

}  // namespace ce2bp::cli
