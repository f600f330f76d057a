#include "reader/picture_size.h"

#include "reader/bitmap_layout.h"

namespace ce2bp {

namespace {

constexpr int64_t kLargestBlock = 0x7FFFFFFF;

}  // namespace

DecodeStatus check_picture_size(int64_t width, int64_t height) {
  if (width <= 0) return DecodeStatus::WidthNotPositive;
  if (height == 0) return DecodeStatus::HeightZero;
  // A negative height is a top-down picture with |height| rows, but -2^31
  // has no positive counterpart in 32 bits.
  if (height == INT32_MIN) return DecodeStatus::HeightWithoutMagnitude;
  // A width past 32 bits (a caller's own value, not a biWidth) would make
  // the strides below meaningless.
  if (width > INT32_MAX || height > INT32_MAX || height < INT32_MIN) return DecodeStatus::BlockTooLarge;
  int64_t rows = height < 0 ? -height : height;
  // Products checked by division so that no intermediate can wrap.
  if (layout::src_stride(width) > kLargestBlock / rows || layout::dst_stride(width) > kLargestBlock / rows) {
    return DecodeStatus::BlockTooLarge;
  }
  return DecodeStatus::Ok;
}

}  // namespace ce2bp
