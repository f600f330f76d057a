// Widening of stored bytes: each byte of four 2-bit pixels becomes two bytes
// of two 4-bit pixels, the left pixel in the high half.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp {

enum class WideningPath { Scalar, Sse2 };

// Writes 2 * count bytes to `out`.
using WideningFunction = void (*)(const uint8_t* in, size_t count, uint8_t* out);

// By a table of the two bytes of every stored byte; runs anywhere.
void widen_bytes_scalar(const uint8_t* in, size_t count, uint8_t* out);

// The widening for `path`: SSE2 only where the target is x86 and the caller
// found the processor to have it, the table elsewhere.
WideningFunction widening_function(WideningPath path);

}  // namespace ce2bp
