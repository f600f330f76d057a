/*
 * Prints the plug-in's four information strings in a single write, behind labels padded to one
 * width so that the values line up.
 */
#include "cli/commands/plugin_command.h"

#include <string>
#include <vector>

#include "cli/system/standard_streams.h"

namespace ce2bp::cli {

void run_plugin(const PluginHost& host) {
  std::vector<std::string> strings = host.info_strings();
  print_standard_output("interface:   " + strings[0] + "\nplug-in:     " + strings[1] + "\nfiles:       " +
                        strings[2] + "\nformat name: " + strings[3] + "\n");
}

}  // namespace ce2bp::cli
