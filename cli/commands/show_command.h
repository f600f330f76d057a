// `ce2bp show`: pictures drawn in the terminal.
#pragma once

#include <string>
#include <vector>

#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

struct ShowRequest {
  std::vector<std::string> files;
  int width = 0;   // columns to fit; 0: the terminal's, else COLUMNS, else 80
  int height = 0;  // lines to fit, caption included; 0: the terminal's, else LINES, else no limit
  int scale = 0;   // above 0: each pixel that many cells wide and half-cells tall
  bool no_color = false;
};

// Draws each picture with upper half blocks in 24-bit colour, two pixel rows
// to a line of cells; with colour off, prints info's line instead. Answers
// 1 when any file could not be shown.
int run_show(const PluginHost& host, const ShowRequest& request);

}  // namespace ce2bp::cli
