// Pictures dropped on ce2bp.exe in Explorer: it is started with their names
// and no command, and each is converted to a PNG beside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

// Whether `arguments` (after the program's name) are files dropped on the
// program: on a system where dropped files arrive so, a first argument that
// is an existing file and no command's name (a command always wins over a
// file of that name; wildcards are not expanded here).
bool are_dropped_files(const std::vector<std::string>& arguments);

// Converts each, when every one is a picture that the plug-in reads, to a
// PNG beside it, never replacing a file; else says which is not, as a
// mistake (2). When Explorer started the program, waits for a key before
// its window closes, whatever came of it.
int convert_dropped_files(const PluginHost& host, const std::vector<std::string>& files);

}  // namespace ce2bp::cli
