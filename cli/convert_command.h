#pragma once

#include <string>
#include <vector>

#include "cli/palette_choice.h"
#include "cli/plugin_host.h"

namespace ce2bp::cli {

struct ConvertRequest {
  std::vector<std::string> inputs;  // "-": standard input
  std::string output;               // IN OUT form: OUT, "-" for standard output
  std::string output_directory;     // FILE... -o DIR form
  std::string format;               // "bmp", "png", "2bp", or empty to follow each input
  PaletteChoice two_bit;            // for 2bp outputs
  bool force = false;
  bool recursive = false;           // folders among the inputs are walked
  unsigned jobs = 1;
};

// Converts as asked; answers the exit status: 0, or 1 when any file failed.
int run_convert(const PluginHost& host, const ConvertRequest& request);

}  // namespace ce2bp::cli
