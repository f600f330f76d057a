// --palette-from: the palette of a file, in its own order, so that a 2bp
// edited as an RGB picture comes back with its original palette and
// indexes.
#pragma once

#include <string>

#include "cli/reading/plugin_host.h"
#include "cli/writing/palette_choice.h"

namespace ce2bp::cli {

// Reads the palette of `path` (a 2bp, or an indexed PNG or BMP of at most
// four entries, composited over `choice`'s background) into `choice` as a
// given palette. Empty on success, else why the file gives none, in words.
std::string read_palette_file(const PluginHost& host, const std::string& path, PaletteChoice* choice);

}  // namespace ce2bp::cli
