// A run of bytes and its length, so that a stage can check the buffers it
// is given against its plan instead of trusting them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp {

struct ByteSpan {
  const uint8_t* data;
  size_t size;
};

struct MutableByteSpan {
  uint8_t* data;
  size_t size;
};

}  // namespace ce2bp
