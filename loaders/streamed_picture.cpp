#include "loaders/streamed_picture.h"

#include <cstring>
#include <new>

#include "platform/native/huge_pages.h"
#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"
#include "reader/decode_status.h"
#include "reader/recognition.h"

namespace ce2bp::loaders {

namespace {

// Growth of the kept bytes from a source of unknown size: doubling, so
// that a file fed a few bytes at a time is copied a few times, not once per
// piece.
constexpr size_t kFirstCapacity = 64 * 1024;

}  // namespace

const char* StreamedPicture::feed(const uint8_t* bytes, size_t count) {
  // An empty piece may come without bytes at all.
  if (refusal_ != nullptr || count == 0) return refusal_;
  if (!size_known_) {
    // The headers first, on their own, so that a lying one is refused
    // before the rest of a large piece is looked at.
    size_t piece = sizeof headers_ - static_cast<size_t>(bytes_fed_);
    if (piece > count) piece = count;
    std::memcpy(headers_ + bytes_fed_, bytes, piece);
    bytes_fed_ += piece;
    bytes += piece;
    count -= piece;
    if (bytes_fed_ < sizeof headers_) return nullptr;
    if ((refusal_ = check_headers_once_complete()) != nullptr) return refusal_;
    // Rows may start inside the headers, whose bytes are then theirs too.
    if (keep_start_ < sizeof headers_) {
      uint64_t end = keep_end_ < sizeof headers_ ? keep_end_ : sizeof headers_;
      refusal_ = keep(keep_start_, headers_ + keep_start_, static_cast<size_t>(end - keep_start_));
      if (refusal_ != nullptr) return refusal_;
    }
  }
  if ((refusal_ = keep(bytes_fed_, bytes, count)) != nullptr) return refusal_;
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
  keep_start_ = complete.pixel_offset;
  keep_end_ = extent;
  size_known_ = true;
  if (!source_known_) return nullptr;
  // A source of known size: every row where it holds enough of them for
  // the plan to pass (the last row's padding may be missing), else no more
  // than it holds, which the plan then refuses. Headers that claim
  // gigabytes in a small file cost what the file holds.
  DecodePlan planned;
  uint64_t rows_bytes = keep_end_ - keep_start_;
  uint64_t held = source_bytes_ > keep_start_ ? source_bytes_ - keep_start_ : 0;
  bool enough = plan_decode(headers_, source_bytes_, &planned) == DecodeStatus::Ok;
  uint64_t capacity = enough || held > rows_bytes ? rows_bytes : held;
  return reserve(static_cast<size_t>(capacity)) ? nullptr : kNotEnoughMemory;
}

bool StreamedPicture::reserve(size_t capacity) {
  if (capacity <= kept_capacity_) return true;
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
  if (!grown) return false;
  platform::advise_huge_pages(grown.get(), capacity);
  if (kept_size_ != 0) std::memcpy(grown.get(), kept_.get(), kept_size_);
  kept_ = std::move(grown);
  kept_capacity_ = capacity;
  return true;
}

const char* StreamedPicture::keep(uint64_t at, const uint8_t* bytes, size_t count) {
  // Only what falls within the rows: [keep_start_, keep_end_).
  uint64_t end = at + count;
  if (end <= keep_start_ || at >= keep_end_) return nullptr;
  uint64_t from = at < keep_start_ ? keep_start_ : at;
  uint64_t to = end > keep_end_ ? keep_end_ : end;
  bytes += from - at;
  size_t needed = static_cast<size_t>(to - keep_start_);
  if (needed > kept_capacity_) {
    size_t capacity = kept_capacity_ < kFirstCapacity ? kFirstCapacity : kept_capacity_;
    while (capacity < needed) capacity = capacity > SIZE_MAX / 2 ? needed : 2 * capacity;
    // Never more than the rows can use, which is also all that finish()
    // needs, padding included.
    if (capacity > keep_end_ - keep_start_) capacity = static_cast<size_t>(keep_end_ - keep_start_);
    if (!reserve(capacity)) return kNotEnoughMemory;
  }
  std::memcpy(kept_.get() + (from - keep_start_), bytes, static_cast<size_t>(to - from));
  kept_size_ = needed;
  return nullptr;
}

uint8_t* StreamedPicture::room(size_t* count) {
  // Every byte fed since the rows began is kept, so the next one goes
  // right after them.
  if (refusal_ != nullptr || !size_known_ || bytes_fed_ < keep_start_ || bytes_fed_ >= keep_end_ ||
      kept_size_ >= kept_capacity_) {
    return nullptr;
  }
  uint64_t left = keep_end_ - bytes_fed_;
  size_t free_bytes = kept_capacity_ - kept_size_;
  *count = left < free_bytes ? static_cast<size_t>(left) : free_bytes;
  return kept_.get() + kept_size_;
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

  // The file may end without the last row's padding; the rows then grow to
  // whole ones, as the plug-in's scratch block has them. The loaders read
  // no padding, so the added bytes are never read.
  if (!reserve(plan_.scratch_bytes)) return refusal_ = kNotEnoughMemory;
  // A plan that does not match the rows could only mean rows that are not
  // there.
  if (kept_size_ < plan_.bytes_to_read) return refusal_ = describe(DecodeStatus::PixelsTruncated);
  return nullptr;
}

Rgb StreamedPicture::colour(int index) const {
  const uint8_t* quad = headers_ + layout::kPaletteOffset + layout::kRgbQuadBytes * index;
  return from_rgb_quad(quad);
}

const uint8_t* StreamedPicture::stored_row_from_top(uint32_t y) const {
  // A positive height stores the bottom row first.
  bool bottom_up = load_i32le(headers_ + layout::kHeightOffset) > 0;
  uint32_t stored = bottom_up ? plan_.rows - 1 - y : y;
  return kept_.get() + static_cast<size_t>(stored) * plan_.src_stride;
}

}  // namespace ce2bp::loaders
