// A 2bp file arriving in pieces, as image libraries hand it to their
// loaders, decoded with the plug-in's own stages: recognition, the headers'
// checks, the plan against every byte that arrived, then the widening into
// 4-bit rows. Both the gdk-pixbuf loader and the Qt plug-in are thin
// wrappers around it, so they accept and refuse exactly what the plug-in
// does, with the reader's words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "reader/decoder.h"

namespace ce2bp::loaders {

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

class StreamedPicture {
 public:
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

  // Called at the end of the file: plans against every byte fed and checks
  // the stored rows against the plan. Answers the refusal in words, or
  // nullptr when the rows are ready.
  const char* finish();

  // After a successful finish(): colour 0 to 3, and the 4-bit row `y`
  // counted from the top of the picture (two pixels a byte, the left one
  // in the high half), whichever order the file stores its rows in. Each
  // row is widened when it is asked for, into one row of the object's own,
  // valid until the next call: the picture costs its stored rows, a
  // quarter of a byte a pixel, besides what the library makes of it.
  Rgb colour(int index) const;
  const uint8_t* row_from_top(uint32_t y);

 private:
  const char* check_headers_once_complete();
  const char* keep(uint64_t at, const uint8_t* bytes, size_t count);

  HeadersAndPalette headers_ = {};
  uint64_t bytes_fed_ = 0;
  bool size_known_ = false;
  const char* refusal_ = nullptr;

  // The stored rows, the only bytes kept: from bfOffBits to the end of the
  // last row. Neither a gap before the rows (bfOffBits may lie gigabytes
  // past the headers) nor a flood of bytes after them costs memory.
  std::unique_ptr<uint8_t[]> kept_;
  size_t kept_size_ = 0;
  size_t kept_capacity_ = 0;
  uint64_t keep_start_ = 0;
  uint64_t keep_end_ = 0;

  DecodePlan plan_ = {};
  WideningFunction widen_ = nullptr;
  std::unique_ptr<uint8_t[]> row_;
};

}  // namespace ce2bp::loaders
