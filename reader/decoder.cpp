#include "reader/decoder.h"

#include <cstring>

#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"
#include "reader/widening.h"

namespace ce2bp {

namespace {

constexpr int64_t kLargestBlock = 0x7FFFFFFF;
constexpr size_t kBitCountInInfo = layout::kBitCountOffset - layout::kInfoHeaderOffset;
constexpr uint16_t kDeliveredBitCount = 4;

}  // namespace

DecodeStatus plan_decode(const uint8_t* headers, uint64_t bytes_present, DecodePlan* plan) {
  if (bytes_present < layout::kHeaderBytes) return DecodeStatus::HeadersTruncated;
  if (bytes_present < layout::kHeaderAndPaletteBytes) return DecodeStatus::PaletteTruncated;
  int64_t width = load_i32le(headers + layout::kWidthOffset);
  int64_t height = load_i32le(headers + layout::kHeightOffset);
  if (width <= 0) return DecodeStatus::WidthNotPositive;
  if (height == 0) return DecodeStatus::HeightZero;
  // A negative height is a top-down picture with |height| rows, but -2^31
  // has no positive counterpart in 32 bits.
  if (height == INT32_MIN) return DecodeStatus::HeightWithoutMagnitude;
  int64_t rows = height < 0 ? -height : height;

  int64_t src_stride = layout::src_stride(width);
  int64_t dst_stride = layout::dst_stride(width);
  // Products checked by division so that no intermediate can wrap.
  if (src_stride > kLargestBlock / rows || dst_stride > kLargestBlock / rows) {
    return DecodeStatus::BlockTooLarge;
  }
  int64_t scratch_bytes = src_stride * rows;
  int64_t row_bytes = layout::stored_pixel_bytes(width);

  // The last row's padding may be missing from the file; its pixels may not.
  uint64_t pixel_offset = load_u32le(headers + layout::kOffBitsOffset);
  uint64_t required = static_cast<uint64_t>(src_stride * (rows - 1) + row_bytes);
  if (pixel_offset > bytes_present || bytes_present - pixel_offset < required) {
    return DecodeStatus::PixelsTruncated;
  }
  uint64_t after_offset = bytes_present - pixel_offset;

  plan->rows = static_cast<uint32_t>(rows);
  plan->pixel_offset = static_cast<uint32_t>(pixel_offset);
  plan->src_stride = static_cast<uint32_t>(src_stride);
  plan->dst_stride = static_cast<uint32_t>(dst_stride);
  plan->row_bytes = static_cast<uint32_t>(row_bytes);
  plan->scratch_bytes = static_cast<uint32_t>(scratch_bytes);
  plan->bits_bytes = static_cast<uint32_t>(dst_stride * rows);
  plan->bytes_to_read = static_cast<uint32_t>(
      after_offset < static_cast<uint64_t>(scratch_bytes) ? after_offset : scratch_bytes);
  return DecodeStatus::Ok;
}

void fill_header_block(const uint8_t* headers, uint8_t* block) {
  std::memcpy(block, headers + layout::kInfoHeaderOffset,
              layout::kInfoHeaderBytes + layout::kPaletteBytes);
  store_u16le(block + kBitCountInInfo, kDeliveredBitCount);
  // Entries 4 to 15 are never used by a pixel; zero them so that no stale
  // heap bytes reach the host.
  size_t written = layout::kInfoHeaderBytes + layout::kPaletteBytes;
  std::memset(block + written, 0, kHeaderBlockBytes - written);
}

void widen_rows(const DecodePlan& plan, const uint8_t* scratch, uint8_t* bits, WideningPath path) {
  size_t widened = 2 * static_cast<size_t>(plan.row_bytes);
  size_t padding = plan.dst_stride - widened;
  for (uint32_t row = 0; row < plan.rows; ++row) {
    const uint8_t* in = scratch + static_cast<size_t>(row) * plan.src_stride;
    uint8_t* out = bits + static_cast<size_t>(row) * plan.dst_stride;
    if (path == WideningPath::Sse2) {
      widen_bytes_sse2(in, plan.row_bytes, out);
    } else {
      widen_bytes_scalar(in, plan.row_bytes, out);
    }
    if (padding != 0) std::memset(out + widened, 0, padding);
  }
}

}  // namespace ce2bp
