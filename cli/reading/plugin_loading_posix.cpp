// Natively the plug-in is linked in: its exports are the library's own.
#include "cli/reading/plugin_exports.h"
#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

PluginHost::PluginHost(const std::string&) {
  static const Exports exports{&GetPluginInfo, &IsSupported, &GetPictureInfo, &GetPicture};
  exports_ = &exports;
}

PluginHost::~PluginHost() = default;

bool plugin_is_loaded_from_a_file() { return false; }

std::string default_plugin_path() { return std::string(); }

}  // namespace ce2bp::cli
