// Pictures dropped on ce2bp.exe in Explorer: it is started with their names
// and no command, and each is converted to a PNG beside it.
#pragma once

#include <string>
#include <vector>

#include "cli/plugin_host.h"

namespace ce2bp::cli {

// Whether `arguments` (after the program's name) are all files that the
// plug-in reads, on a system where dropped files arrive so. A command's
// name always wins over a file of that name; wildcards are not expanded.
bool are_dropped_pictures(const PluginHost& host, const std::vector<std::string>& arguments);

// Converts each to a PNG beside it, never replacing a file; when Explorer
// started the program, waits for a key before its window closes.
int convert_dropped_pictures(const PluginHost& host, const std::vector<std::string>& files);

}  // namespace ce2bp::cli
