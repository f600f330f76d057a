/*
 * Each function builds on the one before it: opening, then the plug-in's check of the leading
 * bytes, then decoding. The first error ends the chain and is returned.
 */
#include "cli/reading/picture_loader.h"

#include "cli/terminal/refusal_words.h"

namespace ce2bp::cli {

StreamRule two_bit_stream_rule(const PluginHost& host) {
  // The rule holds a reference, so the host must outlive it.
  return [&host](const uint8_t (&leading)[layout::kHeadersAndPaletteBytes]) -> std::optional<StreamKeeping> {
    if (!host.supports(leading)) return std::nullopt;
    return two_bit_keeping(leading);
  };
}

std::string open_input(const PluginHost& host, const std::string& path, InputFile* input) {
  return input->open(path, two_bit_stream_rule(host));
}

std::string open_picture(const PluginHost& host, const std::string& path, InputFile* input) {
  std::string error = open_input(host, path, input);
  // A stream the rule turned down still opens without an error, so it is refused here.
  if (error.empty() && !host.supports(input->probe().leading)) error = kNotTwoBitBitmap;
  return error;
}

std::string load_picture(const PluginHost& host, const std::string& path, InputFile* input,
                         DecodedPicture* picture) {
  std::string error = open_picture(host, path, input);
  return error.empty() ? host.decode(input->plugin_name(), input->probe(), picture) : error;
}

}  // namespace ce2bp::cli
