// What info says of one file: its headers, its size, its colours, and the
// words of text and JSON that say it.
#pragma once

#include <cstdint>
#include <string>

#include "reader/rgb.h"

namespace ce2bp::cli {

// What a 2bp's headers say, as far as the file holds them: also for a file
// that cannot be decoded, whose width and height at the top of a report are
// not given.
struct HeaderFields {
  uint64_t bytes_present = 0;  // a field counts when all its bytes are there
  uint32_t off_bits = 0;
  int32_t width = 0, height = 0;
  uint32_t size_image = 0;
  int32_t x_pixels_per_metre = 0, y_pixels_per_metre = 0;
  uint32_t colours_used = 0, colours_important = 0;
};

// What `ce2bp info` says of one file.
struct FileReport {
  std::string path;
  bool supported = false;
  std::string error;  // empty unless the file could not be inspected
  uint64_t file_size = 0;
  HeaderFields headers;  // when supported
  // When supported and without error:
  int32_t width = 0;
  int32_t height = 0;  // negative: top row first
  Rgb palette[4];
  bool canonical = false;  // headers, length and padding bits as ce2bp writes them
  std::string hash;        // with --hash
};

// One line for a file that could be inspected; errors are reported apart.
std::string report_text(const FileReport& report);
// One JSON object on one line, valid UTF-8 whatever bytes the file's name
// holds: a byte that is not part of a UTF-8 sequence becomes U+FFFD in
// "file", and "file_bytes" then gives the name's bytes in hex.
std::string report_json(const FileReport& report);

}  // namespace ce2bp::cli
