/*
 * Formats each channel as two lowercase hex digits: 255, 128, 0 gives #ff8000.
 */
#include "cli/reading/colour.h"

#include <cstdio>

namespace ce2bp::cli {

std::string hex_colour(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

}  // namespace ce2bp::cli
