// A 2bp file arriving in pieces, as image libraries hand it to their
// loaders, decoded with the plug-in's own stages: recognition, the headers'
// checks and the plan against every byte that arrived. Both the gdk-pixbuf
// loader and the Qt plug-in are thin wrappers around it, so they accept and
// refuse exactly what the plug-in does, with the reader's words; each turns
// the stored rows into its library's picture itself, in one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "reader/decoder.h"
#include "reader/rgb.h"

namespace ce2bp::loaders {

class StreamedPicture {
 public:
  // Before the first bytes, where the source can tell: the bytes it holds
  // from the picture's first byte on. The rows are then reserved once the
  // headers are known, never larger than those bytes can fill, whatever
  // the headers claim; without it they grow in steps as the bytes arrive.
  void set_source_bytes(uint64_t bytes) {
    source_bytes_ = bytes;
    source_known_ = true;
  }

  // Takes the next bytes of the file. Answers the refusal in words as soon
  // as the headers show one (not a 2-bit bitmap, a size that is not valid
  // or too large), else nullptr. After a refusal every call refuses again.
  const char* feed(const uint8_t* bytes, size_t count);

  // True once the headers have arrived and passed their checks: width()
  // and rows() are known.
  bool size_known() const { return size_known_; }
  int32_t width() const;
  uint32_t rows() const;

  // Whether every byte the picture can use has arrived: what follows is
  // not the picture's, and a reader that can stop may stop.
  bool complete() const { return size_known_ && bytes_fed_ >= keep_end_; }
  uint64_t bytes_fed() const { return bytes_fed_; }
  // Once the size is known: the bytes still to come before the picture is
  // complete.
  uint64_t bytes_missing() const { return bytes_fed_ < keep_end_ ? keep_end_ - bytes_fed_ : 0; }

  // Once the size is known: the bytes still to come before the rows, which
  // nothing keeps, and which a reader that can seek may pass over, saying
  // so through skipped() in place of feeding them.
  uint64_t bytes_before_rows() const { return size_known_ && bytes_fed_ < keep_start_ ? keep_start_ - bytes_fed_ : 0; }
  void skipped(uint64_t count) { bytes_fed_ += count; }

  // Once the bytes fed have reached the rows and room for more of them is
  // reserved: where the next bytes may be read straight into, up to
  // `*count` of them, else nullptr. A reader that fills part of it says how
  // much through took(), in place of feed(), so that the rows are not
  // copied from a piece of its own.
  uint8_t* room(size_t* count);
  void took(size_t count) {
    kept_size_ += count;
    bytes_fed_ += count;
  }

  // Called at the end of the file: plans against every byte fed and checks
  // the stored rows against the plan. Answers the refusal in words, or
  // nullptr when the rows are ready.
  const char* finish();

  // After a successful finish(): colour 0 to 3, and the stored row `y`
  // counted from the top of the picture, whichever order the file stores
  // its rows in: four pixels a byte, the leftmost in the highest two bits,
  // with padding after the last pixel that is not the picture's.
  Rgb colour(int index) const;
  const uint8_t* stored_row_from_top(uint32_t y) const;

 private:
  const char* check_headers_once_complete();
  const char* keep(uint64_t at, const uint8_t* bytes, size_t count);
  bool reserve(size_t capacity);

  HeadersAndPalette headers_ = {};
  uint64_t bytes_fed_ = 0;
  bool size_known_ = false;
  const char* refusal_ = nullptr;
  uint64_t source_bytes_ = 0;
  bool source_known_ = false;

  // The stored rows, the only bytes kept: from bfOffBits to the end of the
  // last row. Neither a gap before the rows (bfOffBits may lie gigabytes
  // past the headers) nor a flood of bytes after them costs memory.
  std::unique_ptr<uint8_t[]> kept_;
  size_t kept_size_ = 0;
  size_t kept_capacity_ = 0;
  uint64_t keep_start_ = 0;
  uint64_t keep_end_ = 0;

  DecodePlan plan_ = {};
};

}  // namespace ce2bp::loaders
