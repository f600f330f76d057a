#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ce2bp::cli {

// Writes `bytes` to a temporary file beside `path` and renames it into
// place, so that `path` never holds a half-written picture. An existing
// `path` is replaced only when `overwrite` is set. Answers an empty string
// on success, else what went wrong; no temporary file is left behind.
std::string write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                  bool overwrite);

}  // namespace ce2bp::cli
