#include "reader/picture_info.h"

#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp {

namespace {

// Field offsets in the record. The fields are packed, so the text handle
// at 22 is not 4-byte aligned and is written byte by byte.
constexpr size_t kOriginX = 0;
constexpr size_t kOriginY = 4;
constexpr size_t kWidth = 8;
constexpr size_t kHeight = 12;
constexpr size_t kDensityX = 16;
constexpr size_t kDensityY = 18;
constexpr size_t kDepth = 20;
constexpr size_t kTextInfo = 22;

constexpr size_t kInfoWidth = layout::kWidthOffset - layout::kInfoHeaderOffset;
constexpr size_t kInfoHeight = layout::kHeightOffset - layout::kInfoHeaderOffset;

}  // namespace

void write_picture_info(const uint8_t* info_header, uint8_t* record) {
  store_u32le(record + kOriginX, 0);
  store_u32le(record + kOriginY, 0);
  store_u32le(record + kWidth, load_u32le(info_header + kInfoWidth));
  store_u32le(record + kHeight, load_u32le(info_header + kInfoHeight));
  store_u16le(record + kDensityX, 1);
  store_u16le(record + kDensityY, 1);
  store_u16le(record + kDepth, kPictureInfoDepth);
  store_u32le(record + kTextInfo, 0);
}

}  // namespace ce2bp
