// The two blocks GetPicture hands its host, held locked for as long as the
// command reads them and freed when it is done. Nothing is copied out: a
// large picture costs the plug-in's blocks and no more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/entry_points.h"

namespace ce2bp::cli {

class DecodedPicture {
 public:
  DecodedPicture() = default;
  ~DecodedPicture();
  DecodedPicture(const DecodedPicture&) = delete;
  DecodedPicture& operator=(const DecodedPicture&) = delete;

  // Takes over both blocks, whatever happens, and locks them. False when a
  // block cannot be locked; the blocks are freed with the picture.
  bool take(LocalMemoryHandle header, LocalMemoryHandle bits);

  // The 104-byte header block: info header, then 16 colour entries.
  const uint8_t* header() const { return header_; }
  const uint8_t* bits() const { return bits_; }
  size_t bits_bytes() const { return bits_bytes_; }

  int32_t width() const;
  int32_t height() const;  // negative: top row first
  uint32_t rows() const;   // |height|
  bool top_down() const { return height() < 0; }
  size_t stride() const { return bits_bytes_ / rows(); }
  // The pixels per metre of both axes; false unless both are positive,
  // which is all a PNG's pHYs can carry.
  bool resolution(int32_t* x, int32_t* y) const;
  // Colour entry `index` as blue, green, red, reserved.
  const uint8_t* colour(int index) const;

 private:
  LocalMemoryHandle header_block_ = nullptr;
  LocalMemoryHandle bits_block_ = nullptr;
  const uint8_t* header_ = nullptr;
  const uint8_t* bits_ = nullptr;
  size_t bits_bytes_ = 0;
};

}  // namespace ce2bp::cli
