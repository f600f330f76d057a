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

  // Called at the end of the file: plans against every byte fed, allocates
  // and widens. Answers the refusal in words, or nullptr when the rows are
  // ready.
  const char* finish();

  // After a successful finish(): colour 0 to 3, and the 4-bit row `y`
  // counted from the top of the picture (two pixels a byte, the left one
  // in the high half), whichever order the file stores its rows in.
  Rgb colour(int index) const;
  const uint8_t* row_from_top(uint32_t y) const;

 private:
  const char* check_headers_once_complete();
  const char* keep(const uint8_t* bytes, size_t count);

  HeadersAndPalette headers_ = {};
  uint64_t bytes_fed_ = 0;
  bool size_known_ = false;
  const char* refusal_ = nullptr;

  // The file's bytes as far as the headers need them: nothing past the
  // last row is kept, so a picture followed by a flood of other bytes
  // costs no more memory than the picture.
  std::unique_ptr<uint8_t[]> kept_;
  size_t kept_size_ = 0;
  size_t kept_capacity_ = 0;
  uint64_t keep_limit_ = 0;

  DecodePlan plan_ = {};
  std::unique_ptr<uint8_t[]> bits_;
};

}  // namespace ce2bp::loaders
