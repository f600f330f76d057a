// The colours a written 2bp gets: what --palette, --palette-from, --dither
// and --background say.
#pragma once

#include <array>
#include <string>

#include "reader/rgb.h"

namespace ce2bp::cli {

struct PaletteChoice {
  enum class Kind { Auto, Given, Choose };
  Kind kind = Kind::Auto;
  // For Given: the colours, written in this order; pixels take the nearest
  // of the first `entries`, the others are written as they are.
  std::array<Rgb, 4> colours = {};
  int entries = 4;
  bool dither = false;
  Rgb background{255, 255, 255};
};

// Reads "auto", "choose", "gray" or "C1,C2,C3,C4" into `choice`. Empty on
// success, else the usage mistake in words.
std::string parse_palette(const std::string& text, PaletteChoice* choice);
// Reads one colour as people type it: RRGGBB or RGB in hexadecimal digits
// of either case, with or without a # before them. False when `text` is
// not one.
bool parse_colour(const std::string& text, Rgb* colour);

}  // namespace ce2bp::cli
