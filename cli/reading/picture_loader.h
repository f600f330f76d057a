// Taking a picture in, as convert and show do: open the input, let the
// plug-in say whether it reads it, and decode it.
#pragma once

#include <string>

#include "cli/reading/decoded_picture.h"
#include "cli/reading/input_file.h"
#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

// How much of standard input to keep for a 2bp: the plug-in tells a 2bp
// by its first bytes, and its headers give the end of its rows.
StreamRule two_bit_stream_rule(const PluginHost& host);

// Opens `path`, standard input under that rule. Empty when it could be
// opened, else why not.
std::string open_input(const PluginHost& host, const std::string& path, InputFile* input);

// The same, and empty only when the plug-in reads it.
std::string open_picture(const PluginHost& host, const std::string& path, InputFile* input);

// The same, then the plug-in decodes it.
std::string load_picture(const PluginHost& host, const std::string& path, InputFile* input,
                         DecodedPicture* picture);

}  // namespace ce2bp::cli
