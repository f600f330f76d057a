// Turning a stored 2-bit picture into a 4-bit DIB, in stages: plan the
// sizes from the headers and the bytes present, let the caller allocate,
// then fill the caller's blocks, each checked against the plan. Nothing
// here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/bitmap_layout.h"
#include "reader/byte_span.h"
#include "reader/decode_status.h"
#include "reader/widening.h"

namespace ce2bp {

// The header block the host receives: a 40-byte info header and 16 colour
// entries.
constexpr size_t kHeaderBlockBytes = 104;

// Both headers and the palette as they lie at the start of the picture.
using HeadersAndPalette = uint8_t[layout::kHeadersAndPaletteBytes];

struct DecodePlan {
  uint32_t rows;                 // |biHeight|
  uint32_t pixel_offset;         // bfOffBits, from the start of the file header
  uint32_t src_stride;           // bytes of a stored row, padding included
  uint32_t dst_stride;           // bytes of a DIB row, padding included
  uint32_t pixel_bytes_per_row;  // stored bytes of a row that hold pixels
  uint32_t scratch_bytes;        // src_stride * rows
  uint32_t bits_bytes;           // dst_stride * rows
  uint32_t bytes_to_read;        // pixel bytes to fetch: all rows, less any
                                 // padding that the file's end cuts off
};

// Plans the decode from the picture's first 70 bytes and the bytes the file
// holds from the picture's start. Every size is checked against 32 bits and
// against the bytes present before the caller allocates anything, so a
// tiny file cannot ask for large blocks. When fewer than 70 bytes are
// present the buffer's tail is not read.
DecodeStatus plan_decode(const HeadersAndPalette& headers_and_palette, uint64_t bytes_present,
                         DecodePlan* plan);

// The bytes the picture occupies from its start, up to the end of its last
// stored row with its padding: what a decode can ever read of it. For
// headers that give no valid size, only the headers and palette.
uint64_t stored_extent(const HeadersAndPalette& headers_and_palette);

// Fills the 104-byte header block: the info header as read with biBitCount
// set to 4, the file's four colours, and colour entries 4 to 15 zeroed.
// False, writing nothing, when the block is shorter than that.
bool fill_header_block(const HeadersAndPalette& headers_and_palette, MutableByteSpan block);

// Widens every stored row of `scratch` into the DIB rows of `bits`, in the
// order stored: each 2-bit pixel becomes the same 4-bit value, two to a
// byte. The bytes of each DIB row past the widened ones are zeroed. False,
// writing nothing, when either buffer is shorter than the plan says.
bool widen_rows(const DecodePlan& plan, ByteSpan scratch, MutableByteSpan bits, WideningPath path);

}  // namespace ce2bp
