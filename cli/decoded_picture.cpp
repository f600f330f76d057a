/*
 * Keeps the plug-in's two memory blocks locked and reads the header fields straight out of them.
 * take() has to succeed before the size or resolution is asked for, since those are read through
 * the header pointer without a check.
 */
#include "cli/decoded_picture.h"

#include "platform/local_memory.h"
#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

namespace {

// A null address means the lock failed, so such a block is freed without an unlock.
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
  // Both handles are stored before either lock is tried, so the destructor frees them even when
  // this answers false.
  header_block_ = header;
  bits_block_ = bits;
  header_ = static_cast<const uint8_t*>(platform::local_lock(header));
  bits_ = static_cast<const uint8_t*>(platform::local_lock(bits));
  bits_bytes_ = platform::local_size(bits);
  return header_ != nullptr && bits_ != nullptr;
}

int32_t DecodedPicture::width() const {
  return load_i32le(header_ + layout::in_info_header(layout::kWidthOffset));
}

int32_t DecodedPicture::height() const {
  return load_i32le(header_ + layout::in_info_header(layout::kHeightOffset));
}

uint32_t DecodedPicture::rows() const {
  // Widened to 64 bits first, because negating the lowest int32_t would overflow; a height of -240
  // gives 240 rows.
  int64_t height = this->height();
  return static_cast<uint32_t>(height < 0 ? -height : height);
}

bool DecodedPicture::resolution(int32_t* x, int32_t* y) const {
  *x = load_i32le(header_ + layout::in_info_header(layout::kXPelsPerMeterOffset));
  *y = load_i32le(header_ + layout::in_info_header(layout::kYPelsPerMeterOffset));
  return *x > 0 && *y > 0;
}

const uint8_t* DecodedPicture::colour(int index) const {
  // Entry 3 starts 40 + 4 * 3 = 52 bytes into the header block.
  return header_ + layout::kInfoHeaderBytes + layout::kRgbQuadBytes * index;
}

}  // namespace ce2bp::cli
