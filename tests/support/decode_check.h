// Calls GetPicture the way a host does and checks what it hands back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/host_abi.h"
#include "tests/support/expected_codes.h"

namespace ce2bp::test {

struct Decoded {
  int32_t result;
  std::vector<uint8_t> header;  // the header block's bytes, on success
  std::vector<uint8_t> bits;    // the bits block's bytes, on success
  unsigned header_locks;
  unsigned bits_locks;
  // Locked once by the host: a moveable block counts that lock.
  unsigned header_locks_held;
  unsigned bits_locks_held;
  bool slots_untouched;         // on failure: both slots kept their contents
};

// Decodes and frees the blocks again, whatever the outcome.
Decoded decode(const char* source, int32_t offset_or_length, uint32_t flags = 0);

}  // namespace ce2bp::test
