// Widening of stored bytes: each byte of four 2-bit pixels becomes two bytes
// of two 4-bit pixels, the left pixel in the high half.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp {

// Writes 2 * count bytes to `out`.
void widen_bytes_scalar(const uint8_t* in, size_t count, uint8_t* out);

// The same result, sixteen stored bytes at a time. Only to be called where
// the processor has SSE2; the caller checks.
void widen_bytes_sse2(const uint8_t* in, size_t count, uint8_t* out);

}  // namespace ce2bp
