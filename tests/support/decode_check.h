// Calls GetPicture the way a host does and checks what it hands back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/entry_points.h"

namespace ce2bp::test {

constexpr int32_t kOk = 0;
constexpr int32_t kNotImplemented = -1;
constexpr int32_t kBrokenData = 3;
constexpr int32_t kOutOfMemory = 4;
constexpr int32_t kFileError = 6;
constexpr int32_t kUnsupportedSource = 8;

struct Decoded {
  int32_t result;
  std::vector<uint8_t> header;  // the header block's bytes, on success
  std::vector<uint8_t> bits;    // the bits block's bytes, on success
  unsigned header_locks;
  unsigned bits_locks;
  bool slots_untouched;         // on failure: both slots kept their contents
};

// Decodes and frees the blocks again, whatever the outcome.
Decoded decode(const char* source, int32_t offset_or_length, uint32_t flags = 0);

}  // namespace ce2bp::test
