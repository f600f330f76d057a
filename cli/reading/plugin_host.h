// The command-line host's side of the plug-in interface. It reaches the
// plug-in only through its exports: natively those of the static library,
// on Windows those of a .spi loaded with LoadLibrary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/reading/decoded_picture.h"
#include "cli/system/system.h"

namespace ce2bp::cli {

class PluginHost {
 public:
  // Natively `plugin_file` is ignored: the plug-in is linked in.
  explicit PluginHost(const std::string& plugin_file);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Empty when the plug-in is ready, else why it is not.
  const std::string& load_error() const { return load_error_; }

  // The plug-in's four information strings, by GetPluginInfo.
  std::vector<std::string> info_strings() const;

  // IsSupported, given the file's leading bytes as a host buffer.
  bool supports(const uint8_t* leading) const;

  // GetPictureInfo's width and height of the file `plugin_name` names.
  // Empty on success, else why not.
  std::string picture_size(const std::string& plugin_name, const InputProbe& probe, int32_t* width,
                           int32_t* height) const;

  // GetPicture. Empty on success, else what is wrong with the file in words,
  // worked out from the same bytes the plug-in plans with.
  std::string decode(const std::string& plugin_name, const InputProbe& probe, DecodedPicture* picture) const;

 private:
  std::string refusal(int32_t result, const std::string& plugin_name, const InputProbe& probe) const;

  void* module_ = nullptr;  // the loaded .spi on Windows
  std::string load_error_;
  struct Exports;
  const Exports* exports_ = nullptr;
};

// Why the plug-in refuses to decode a file, from its first bytes and size;
// empty when nothing in them stands in the way.
std::string decode_refusal(const InputProbe& probe);

// Whether the plug-in is a file the command loads (on Windows, ce2bp.spi
// beside the program by default) rather than linked in.
bool plugin_is_loaded_from_a_file();
std::string default_plugin_path();

}  // namespace ce2bp::cli
