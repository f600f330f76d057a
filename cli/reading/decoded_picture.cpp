/*
 * Keeps the header and bits blocks locked and reads sizes, rows and colours straight out of them.
 * The accessors follow the locked addresses without checking them, so take() must have returned
 * true first. The destructor unlocks and frees both blocks.
 */
#include "cli/reading/decoded_picture.h"

#include "platform/local_memory.h"
#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

namespace {

// A block whose lock failed has no address: it is freed without an unlock.
void release(LocalMemoryHandle block, const uint8_t* address) {
  if (block == nullptr) return;
  if (address != nullptr) platform::local_unlock(block);
  platform::local_free(block);
}

}  // namespace

DecodedPicture::~DecodedPicture() {
  release(header_block_, header_);
  release(bits_block_, bits_);
}

bool DecodedPicture::take(LocalMemoryHandle header, LocalMemoryHandle bits) {
  // Both handles are stored before either is locked, so the destructor frees them even when a lock
  // fails.
  header_block_ = header;
  bits_block_ = bits;
  header_ = static_cast<const uint8_t*>(platform::local_lock(header));
  bits_ = static_cast<const uint8_t*>(platform::local_lock(bits));
  bits_bytes_ = platform::local_size(bits);
  return header_ != nullptr && bits_ != nullptr;
}

uint32_t DecodedPicture::width() const {
  return static_cast<uint32_t>(load_i32le(header_ + layout::in_info_header(layout::kWidthOffset)));
}

int32_t DecodedPicture::height() const {
  return load_i32le(header_ + layout::in_info_header(layout::kHeightOffset));
}

uint32_t DecodedPicture::rows() const { return layout::row_count(height()); }

bool DecodedPicture::resolution(int32_t* x, int32_t* y) const {
  *x = load_i32le(header_ + layout::in_info_header(layout::kXPelsPerMeterOffset));
  *y = load_i32le(header_ + layout::in_info_header(layout::kYPelsPerMeterOffset));
  return *x > 0 && *y > 0;
}

const uint8_t* DecodedPicture::row_from_top(uint32_t top) const {
  // A positive height stores the bottom row first.
  uint32_t stored = top_down() ? top : rows() - 1 - top;
  // With 5 rows stored bottom first, top 0 is stored row 4 and starts 4 strides into the bits.
  return bits_ + static_cast<size_t>(stored) * stride();
}

Rgb DecodedPicture::colour(int index) const { return from_rgb_quad(colour_table() + layout::kRgbQuadBytes * index); }

const uint8_t* DecodedPicture::colour_table() const { return header_ + layout::kInfoHeaderBytes; }

}  // namespace ce2bp::cli
