#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ce2bp::cli {

// What `ce2bp info` says of one file.
struct FileReport {
  std::string path;
  bool supported = false;
  std::string error;  // empty unless the file could not be inspected
  // When supported and without error:
  int32_t width = 0;
  int32_t height = 0;          // negative: top row first
  uint8_t palette[16] = {};    // four entries of blue, green, red, reserved
  bool canonical = false;      // headers and length as ce2bp writes them
};

// One line for a file that could be inspected; errors are reported apart.
std::string report_text(const FileReport& report);
// A JSON array, valid UTF-8 whatever bytes the file names hold: a byte that
// is not part of a UTF-8 sequence becomes U+FFFD.
std::string report_json(const std::vector<FileReport>& reports);

}  // namespace ce2bp::cli
