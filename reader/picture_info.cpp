/*
 * Translates a bitmap's info header into the host's packed size record, storing all 26 bytes so
 * that the caller need not clear it first.
 */
#include "reader/picture_info.h"

#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp {

namespace {

using namespace info_record;

// Counted from the info header's start, because write_picture_info receives no file header.
constexpr size_t kInfoWidth = layout::in_info_header(layout::kWidthOffset);
constexpr size_t kInfoHeight = layout::in_info_header(layout::kHeightOffset);

}  // namespace

void write_picture_info(const uint8_t* info_header, uint8_t* record) {
  store_u32le(record + kOriginX, 0);
  store_u32le(record + kOriginY, 0);
  store_u32le(record + kWidth, load_u32le(info_header + kInfoWidth));
  // Copied as raw bits: a top-down height of -240 stays 0xFFFFFF10.
  store_u32le(record + kHeight, load_u32le(info_header + kInfoHeight));
  store_u16le(record + kDensityX, 1);
  store_u16le(record + kDensityY, 1);
  store_u16le(record + kDepth, kPictureInfoDepth);
  store_u32le(record + kTextInfo, 0);
}

}  // namespace ce2bp
