// Whether the bits past each row's last pixel of a 2bp are all 0, judged
// from its bytes as they pass, in any pieces: a piped 2bp is looked at
// while it is read and dropped, since info keeps no more of it than its
// headers, and a file is fed through the same check.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp::cli {

class PaddingCheck {
 public:
  // For a 2bp of this size whose rows begin at byte 70, as ce2bp writes it.
  PaddingCheck(uint32_t width, uint32_t height);

  // `count` bytes of the file from `offset` on; the pieces may come in any
  // order and may repeat.
  void feed(uint64_t offset, const uint8_t* data, size_t count);
  // False once a padding bit was set; rows never fed are not judged.
  bool clear() const { return clear_; }

 private:
  uint64_t stride_;
  uint64_t rows_end_;
  uint64_t first_padded_;  // of a row's bytes, the first with a padding bit
  uint8_t partial_mask_;   // that byte's padding bits, when pixels share it
  bool clear_ = true;
};

}  // namespace ce2bp::cli
