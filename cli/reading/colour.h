// A colour in the command's words: "#rrggbb", as info and the JSON show
// colours.
#pragma once

#include <string>

#include "reader/rgb.h"

namespace ce2bp::cli {

std::string hex_colour(Rgb colour);

}  // namespace ce2bp::cli
