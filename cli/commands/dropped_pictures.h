// Pictures and folders dropped on ce2bp.exe in Explorer: it is started with
// their full names and no command, and converts each beside itself.
#pragma once

#include <string>
#include <vector>

#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

// Whether `arguments` (after the program's name) are files dropped on the
// program: on a system where dropped files arrive so, every argument an
// absolute path to an existing file or folder. A command line always
// names its command, which no absolute path is, so a file called `info`
// in the current folder never turns `ce2bp info` into a drop.
bool are_dropped_files(const std::vector<std::string>& arguments);

// Converts as `convert` takes each picture, beside it: a 2bp to a PNG, a
// PNG or a BMP to a 2bp with its own colours (--palette auto); the 2bp
// files of a dropped folder and its sub-folders to PNGs. A file that is no
// picture is named and left alone; an output that exists is kept, with a
// line saying to delete it to convert again. When Explorer started the
// program, waits for a key before its window closes, whatever came of it
// (a plug-in that cannot be loaded too).
int convert_dropped_files(const PluginHost& host, const std::vector<std::string>& dropped);

}  // namespace ce2bp::cli
