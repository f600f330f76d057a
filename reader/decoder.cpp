#include "reader/decoder.h"

#include <cstring>

#include "reader/byte_order.h"
#include "reader/picture_size.h"

namespace ce2bp {

namespace {

constexpr uint16_t kDeliveredBitCount = 4;

}  // namespace

DecodeStatus plan_decode(const HeadersAndPalette& headers_and_palette, uint64_t bytes_present,
                         DecodePlan* plan) {
  if (bytes_present < layout::kFileAndInfoHeaderBytes) return DecodeStatus::HeadersTruncated;
  if (bytes_present < layout::kHeadersAndPaletteBytes) return DecodeStatus::PaletteTruncated;
  int64_t width = load_i32le(headers_and_palette + layout::kWidthOffset);
  int64_t height = load_i32le(headers_and_palette + layout::kHeightOffset);
  DecodeStatus size = check_picture_size(width, height);
  if (size != DecodeStatus::Ok) return size;
  int64_t rows = height < 0 ? -height : height;

  int64_t src_stride = layout::src_stride(width);
  int64_t dst_stride = layout::dst_stride(width);
  int64_t scratch_bytes = src_stride * rows;
  int64_t pixel_bytes_per_row = layout::stored_pixel_bytes(width);

  // The last row's padding may be missing from the file; its pixels may not.
  uint64_t pixel_offset = load_u32le(headers_and_palette + layout::kOffBitsOffset);
  uint64_t required = static_cast<uint64_t>(src_stride * (rows - 1) + pixel_bytes_per_row);
  if (pixel_offset > bytes_present || bytes_present - pixel_offset < required) {
    return DecodeStatus::PixelsTruncated;
  }
  uint64_t after_offset = bytes_present - pixel_offset;

  plan->rows = static_cast<uint32_t>(rows);
  plan->pixel_offset = static_cast<uint32_t>(pixel_offset);
  plan->src_stride = static_cast<uint32_t>(src_stride);
  plan->dst_stride = static_cast<uint32_t>(dst_stride);
  plan->pixel_bytes_per_row = static_cast<uint32_t>(pixel_bytes_per_row);
  plan->scratch_bytes = static_cast<uint32_t>(scratch_bytes);
  plan->bits_bytes = static_cast<uint32_t>(dst_stride * rows);
  plan->bytes_to_read = static_cast<uint32_t>(
      after_offset < static_cast<uint64_t>(scratch_bytes) ? after_offset : scratch_bytes);
  return DecodeStatus::Ok;
}

uint64_t stored_extent(const HeadersAndPalette& headers_and_palette) {
  int64_t width = load_i32le(headers_and_palette + layout::kWidthOffset);
  int32_t height = load_i32le(headers_and_palette + layout::kHeightOffset);
  // A picture the size rule refuses is refused from its headers alone, and
  // its rows are never read.
  if (check_picture_size(width, height) != DecodeStatus::Ok) return layout::kHeadersAndPaletteBytes;
  uint64_t rows_bytes = static_cast<uint64_t>(layout::src_stride(width)) * layout::row_count(height);
  return uint64_t{load_u32le(headers_and_palette + layout::kOffBitsOffset)} + rows_bytes;
}

bool fill_header_block(const HeadersAndPalette& headers_and_palette, MutableByteSpan block) {
  if (block.size < kHeaderBlockBytes) return false;
  constexpr size_t kCopied = layout::kInfoHeaderBytes + layout::kPaletteBytes;
  std::memcpy(block.data, headers_and_palette + layout::kInfoHeaderOffset, kCopied);
  store_u16le(block.data + layout::in_info_header(layout::kBitCountOffset), kDeliveredBitCount);
  // Entries 4 to 15 are never used by a pixel; zero them so that no stale
  // heap bytes reach the host.
  std::memset(block.data + kCopied, 0, kHeaderBlockBytes - kCopied);
  return true;
}

bool widen_rows(const DecodePlan& plan, ByteSpan scratch, MutableByteSpan bits, WideningPath path) {
  // A plan that does not match the buffers would read or write past them.
  if (scratch.size < plan.scratch_bytes || bits.size < plan.bits_bytes ||
      plan.src_stride < plan.pixel_bytes_per_row || plan.dst_stride < 2 * size_t{plan.pixel_bytes_per_row}) {
    return false;
  }
  WideningFunction widen = widening_function(path);
  size_t widened = 2 * static_cast<size_t>(plan.pixel_bytes_per_row);
  // Rows without padding in either block lie end to end in both, so they
  // are one run of bytes, widened in one call: a 240-pixel screen's rows of
  // 60 bytes would otherwise each end in a tail too short for the vector
  // step.
  if (plan.src_stride == plan.pixel_bytes_per_row && plan.dst_stride == widened) {
    widen(scratch.data, plan.scratch_bytes, bits.data);
    return true;
  }
  size_t padding = plan.dst_stride - widened;
  for (uint32_t row = 0; row < plan.rows; ++row) {
    const uint8_t* in = scratch.data + static_cast<size_t>(row) * plan.src_stride;
    uint8_t* out = bits.data + static_cast<size_t>(row) * plan.dst_stride;
    widen(in, plan.pixel_bytes_per_row, out);
    if (padding != 0) std::memset(out + widened, 0, padding);
  }
  return true;
}

}  // namespace ce2bp
