// Taking a picture in, as convert and show do: open the input, let the
// plug-in say whether it reads it, and decode it.
#pragma once

#include <string>

#include "cli/decoded_picture.h"
#include "cli/input_file.h"
#include "cli/plugin_host.h"

namespace ce2bp::cli {

// What a file is called that the plug-in does not read.
extern const char* const kNotTwoBitBitmap;

// Opens `path` and has the plug-in look at its first bytes. Empty when the
// plug-in reads it, else why not.
std::string open_picture(const PluginHost& host, const std::string& path, InputFile* input);

// The same, then the plug-in decodes it.
std::string load_picture(const PluginHost& host, const std::string& path, InputFile* input,
                         DecodedPicture* picture);

}  // namespace ce2bp::cli
