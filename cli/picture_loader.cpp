/*
 * Opens an input, checks it against the plug-in and decodes it, stopping at the first step that
 * answers with an error text.
 */
#include "cli/picture_loader.h"

namespace ce2bp::cli {

const char* const kNotTwoBitBitmap = "not a 2-bit bitmap";

std::string open_picture(const PluginHost& host, const std::string& path, InputFile* input) {
  std::string error = input->open(path, [&host](const uint8_t* leading) { return host.supports(leading); });
  // An input may open without error and still not be readable by the plug-in, so its leading bytes
  // are checked again here.
  if (error.empty() && !host.supports(input->probe().leading)) error = kNotTwoBitBitmap;
  return error;
}

std::string load_picture(const PluginHost& host, const std::string& path, InputFile* input,
                         DecodedPicture* picture) {
  std::string error = open_picture(host, path, input);
  return error.empty() ? host.decode(input->plugin_name(), input->probe(), picture) : error;
}

}  // namespace ce2bp::cli
