#include "loaders/streamed_picture.h"

#include <cstring>
#include <new>

#include "loaders/refusals.h"
#include "platform/cpu_features.h"
#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"
#include "reader/recognition.h"

namespace ce2bp::loaders {

namespace {

// Growth of the kept bytes: doubling, so that a file fed a few bytes at a
// time is copied a few times, not once per piece.
constexpr size_t kFirstCapacity = 64 * 1024;

WideningPath widening_path() {
  return platform::processor_has_sse2() ? WideningPath::Sse2 : WideningPath::Scalar;
}

}  // namespace

const char* StreamedPicture::feed(const uint8_t* bytes, size_t count) {
  // An empty piece may come without bytes at all.
  if (refusal_ != nullptr || count == 0) return refusal_;
  if (!size_known_) {
    // The headers first, on their own, so that a lying one is refused
    // before the rest of a large piece is copied.
    size_t piece = sizeof headers_ - static_cast<size_t>(bytes_fed_);
    if (piece > count) piece = count;
    std::memcpy(headers_ + bytes_fed_, bytes, piece);
    if ((refusal_ = keep(bytes, piece)) != nullptr) return refusal_;
    bytes_fed_ += piece;
    bytes += piece;
    count -= piece;
    if (bytes_fed_ < sizeof headers_) return nullptr;
    if ((refusal_ = check_headers_once_complete()) != nullptr) return refusal_;
  }
  if ((refusal_ = keep(bytes, count)) != nullptr) return refusal_;
  bytes_fed_ += count;
  return nullptr;
}

const char* StreamedPicture::check_headers_once_complete() {
  if (!is_2bit_bitmap(headers_)) return describe_unrecognised();
  // The headers' own refusals, before the rows are there: planned as if
  // the file held every byte the picture occupies, and the headers, only
  // the size fields can refuse. (Rows may start inside the headers, so the
  // extent alone can be shorter than they are.) The picture uses nothing
  // past that extent.
  uint64_t extent = stored_extent(headers_);
  DecodePlan complete;
  DecodeStatus status = plan_decode(headers_, extent > sizeof headers_ ? extent : sizeof headers_, &complete);
  if (status != DecodeStatus::Ok) return describe(status);
  keep_limit_ = extent;
  size_known_ = true;
  return nullptr;
}

const char* StreamedPicture::keep(const uint8_t* bytes, size_t count) {
  // Until the headers are in, everything is kept (at most their 70 bytes);
  // after, nothing past the last row.
  uint64_t wanted = uint64_t{kept_size_} + count;
  if (size_known_ && wanted > keep_limit_) wanted = keep_limit_ > kept_size_ ? keep_limit_ : kept_size_;
  if (wanted > SIZE_MAX) return kNotEnoughMemory;
  size_t needed = static_cast<size_t>(wanted);
  if (needed > kept_capacity_) {
    size_t capacity = kept_capacity_ < kFirstCapacity ? kFirstCapacity : kept_capacity_;
    while (capacity < needed) capacity = capacity > SIZE_MAX / 2 ? needed : 2 * capacity;
    // Never more than the picture can use, which is also all that finish()
    // needs, padding included.
    if (size_known_ && capacity > keep_limit_) capacity = static_cast<size_t>(keep_limit_);
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) return kNotEnoughMemory;
    if (kept_size_ != 0) std::memcpy(grown.get(), kept_.get(), kept_size_);
    kept_ = std::move(grown);
    kept_capacity_ = capacity;
  }
  std::memcpy(kept_.get() + kept_size_, bytes, needed - kept_size_);
  kept_size_ = needed;
  return nullptr;
}

int32_t StreamedPicture::width() const {
  return load_i32le(headers_ + layout::kWidthOffset);
}

uint32_t StreamedPicture::rows() const {
  return layout::row_count(load_i32le(headers_ + layout::kHeightOffset));
}

const char* StreamedPicture::finish() {
  if (refusal_ != nullptr) return refusal_;
  // A file shorter than the recognised bytes is no 2-bit bitmap, as for the
  // plug-in's host, which looks at zero-padded leading bytes.
  if (!is_2bit_bitmap(headers_)) return refusal_ = describe_unrecognised();
  DecodeStatus status = plan_decode(headers_, bytes_fed_, &plan_);
  if (status != DecodeStatus::Ok) return refusal_ = describe(status);

  // widen_rows takes whole stored rows, but the file may end without the
  // last row's padding; the buffer then grows to a whole row. Widening
  // reads no padding, so the added bytes are never read.
  size_t scratch_end = size_t{plan_.pixel_offset} + plan_.scratch_bytes;
  if (scratch_end > kept_capacity_) {
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[scratch_end]);
    if (!grown) return refusal_ = kNotEnoughMemory;
    std::memcpy(grown.get(), kept_.get(), kept_size_);
    kept_ = std::move(grown);
    kept_capacity_ = scratch_end;
  }

  bits_.reset(new (std::nothrow) uint8_t[plan_.bits_bytes]);
  if (!bits_) return refusal_ = kNotEnoughMemory;
  ByteSpan scratch{kept_.get() + plan_.pixel_offset, plan_.scratch_bytes};
  // The plan was made for exactly these buffers; widen_rows still checks,
  // and a mismatch could only mean rows that are not there.
  if (!widen_rows(plan_, scratch, {bits_.get(), plan_.bits_bytes}, widening_path())) {
    bits_.reset();
    return refusal_ = describe(DecodeStatus::PixelsTruncated);
  }
  // The stored rows are widened; only the 4-bit rows are needed now.
  kept_.reset();
  kept_size_ = kept_capacity_ = 0;
  return nullptr;
}

Rgb StreamedPicture::colour(int index) const {
  const uint8_t* quad = headers_ + layout::kPaletteOffset + layout::kRgbQuadBytes * index;
  return Rgb{quad[2], quad[1], quad[0]};
}

const uint8_t* StreamedPicture::row_from_top(uint32_t y) const {
  // A positive height stores the bottom row first.
  bool bottom_up = load_i32le(headers_ + layout::kHeightOffset) > 0;
  uint32_t stored = bottom_up ? plan_.rows - 1 - y : y;
  return bits_.get() + static_cast<size_t>(stored) * plan_.dst_stride;
}

}  // namespace ce2bp::loaders
