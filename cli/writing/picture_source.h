// The rows of an input file, whatever kind of picture it is: a 2bp through
// the plug-in, a PNG or BMP through the readers. A file may be read more
// than once, as choosing its colours does.
#pragma once

#include <string>

#include "cli/reading/input_file.h"
#include "cli/reading/plugin_host.h"
#include "cli/writing/picture_rows.h"

namespace ce2bp::cli {

// Empty when every row reached `sink`, else why not in words; the sink's
// own refusals come back as they are.
std::string read_picture_rows(const PluginHost& host, const InputFile& input, Rgb background, RowSink& sink);

}  // namespace ce2bp::cli
