/*
 * Works out once which bits of a row are padding, then tests those bits in each piece fed, placing
 * every byte by its file offset alone.
 */
#include "cli/writing/padding_check.h"

#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

// Width 5 takes 10 bits: first_padded_ is 1 and the mask 0x3F. Width 4 fills its byte, so byte 1
// is padding whole, mask 0xFF.
PaddingCheck::PaddingCheck(uint32_t width, uint32_t height)
    : stride_(static_cast<uint64_t>(layout::src_stride(width))),
      rows_end_(layout::kHeadersAndPaletteBytes + stride_ * height),
      first_padded_(uint64_t{width} * 2 / 8),
      partial_mask_(static_cast<uint8_t>(0xFF >> (uint64_t{width} * 2 % 8))) {}

void PaddingCheck::feed(uint64_t offset, const uint8_t* data, size_t count) {
  // Headers and anything after the last row are clipped off; a piece wholly outside leaves nothing
  // to loop over.
  uint64_t from = offset < layout::kHeadersAndPaletteBytes ? layout::kHeadersAndPaletteBytes : offset;
  uint64_t to = offset + count < rows_end_ ? offset + count : rows_end_;
  for (uint64_t at = from; at < to && clear_; ++at) {
    uint64_t in_row = (at - layout::kHeadersAndPaletteBytes) % stride_;
    if (in_row < first_padded_) continue;
    // Where a row's pixels end inside a byte, only its low bits are padding.
    uint8_t padding = in_row == first_padded_ ? partial_mask_ : 0xFF;
    if ((data[at - offset] & padding) != 0) clear_ = false;
  }
}

}  // namespace ce2bp::cli
