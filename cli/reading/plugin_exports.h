// The four exports the command calls, however the plug-in was reached.
#pragma once

#include "cli/reading/plugin_host.h"
#include "plugin/entry_points.h"

namespace ce2bp::cli {

struct PluginHost::Exports {
  decltype(&GetPluginInfo) get_plugin_info;
  decltype(&IsSupported) is_supported;
  decltype(&GetPictureInfo) get_picture_info;
  decltype(&GetPicture) get_picture;
};

}  // namespace ce2bp::cli
