// The writing direction's work for one input file: read it, whatever kind
// it is, and build its 2bp in memory, so that nothing is written before the
// whole picture is known to have one.
#pragma once

#include <string>

#include "cli/reading/input_file.h"
#include "cli/reading/plugin_host.h"
#include "cli/writing/palette_choice.h"
#include "cli/writing/two_bit_writer.h"

namespace ce2bp::cli {

// Empty with `picture` whole, else why the file has no 2bp, in words.
std::string make_2bp(const PluginHost& host, const InputFile& input, const PaletteChoice& choice,
                     TwoBitPicture* picture);

}  // namespace ce2bp::cli
