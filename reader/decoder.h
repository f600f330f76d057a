// Turning a stored 2-bit picture into a 4-bit DIB, in stages: plan the
// sizes from the headers and the bytes present, let the caller allocate,
// then fill the caller's blocks. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/decode_status.h"

namespace ce2bp {

// The header block the host receives: a 40-byte info header and 16 colour
// entries.
constexpr size_t kHeaderBlockBytes = 104;

struct DecodePlan {
  uint32_t rows;            // |biHeight|
  uint32_t pixel_offset;    // bfOffBits, from the start of the file header
  uint32_t src_stride;      // bytes of a stored row
  uint32_t dst_stride;      // bytes of a DIB row
  uint32_t row_bytes;       // stored bytes of a row that hold pixels
  uint32_t scratch_bytes;   // src_stride * rows
  uint32_t bits_bytes;      // dst_stride * rows
  uint32_t bytes_to_read;   // pixel bytes to fetch: all rows, less any
                            // padding that the file's end cuts off
};

// Plans the decode from the first 70 bytes of the picture (file header,
// info header, palette) and the bytes the file holds from the picture's
// start. Every size is checked against 32 bits and against the bytes
// present before the caller allocates anything, so a tiny file cannot ask
// for large blocks.
DecodeStatus plan_decode(const uint8_t* headers, uint64_t bytes_present, DecodePlan* plan);

// Fills the 104-byte header block: the info header as read with biBitCount
// set to 4, the file's four colours, and colour entries 4 to 15 zeroed.
void fill_header_block(const uint8_t* headers, uint8_t* block);

enum class WideningPath { Scalar, Sse2 };

// Widens every stored row of `scratch` into the DIB rows of `bits`, in the
// order stored: each 2-bit pixel becomes the same 4-bit value, two to a
// byte. The bytes of each DIB row past the widened ones are zeroed.
void widen_rows(const DecodePlan& plan, const uint8_t* scratch, uint8_t* bits, WideningPath path);

}  // namespace ce2bp
