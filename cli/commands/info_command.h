// `ce2bp info`: what each file is, as a line, a JSON array or JSON lines.
#pragma once

#include <string>
#include <vector>

#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

enum class InfoFormat { Text, JsonArray, JsonLines };

struct InfoRequest {
  std::vector<std::string> files;  // "-": standard input
  bool recursive = false;          // folders among the files are walked
  InfoFormat format = InfoFormat::Text;
  bool hash = false;               // decode each picture and give its SHA-256
  bool verbose = false;            // also name each walked file left alone
  unsigned jobs_at_once = 1;
};

// A line, an array entry or a JSON line for each file, in the order given
// (a walked folder's files in name order), each as soon as it and those
// before it are done; answers 1 when any could not be inspected.
int run_info(const PluginHost& host, const InfoRequest& request);

}  // namespace ce2bp::cli
