#pragma once

#include <string>
#include <vector>

#include "cli/plugin_host.h"

namespace ce2bp::cli {

// What `ce2bp info` says of one file.
struct FileReport {
  std::string path;
  bool supported = false;
  std::string error;  // empty unless the file could not be inspected
  Picture picture;    // filled when supported and decoded
};

// One line for a file that could be inspected; errors are reported apart.
std::string report_text(const FileReport& report);
std::string report_json(const std::vector<FileReport>& reports);

}  // namespace ce2bp::cli
