// `ce2bp plugin`: what the loaded plug-in says of itself.
#pragma once

#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

// Prints the plug-in's four information strings, one a line.
void run_plugin(const PluginHost& host);

}  // namespace ce2bp::cli
