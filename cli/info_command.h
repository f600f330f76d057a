#pragma once

#include <string>
#include <vector>

#include "cli/picture_report.h"
#include "cli/plugin_host.h"

namespace ce2bp::cli {

// What info says of one file ("-": standard input), without decoding it.
FileReport inspect(const PluginHost& host, const std::string& path);

// Prints a line, or with `json` an array entry, for each file; answers 1
// when any could not be inspected.
int run_info(const PluginHost& host, const std::vector<std::string>& files, bool json);

}  // namespace ce2bp::cli
