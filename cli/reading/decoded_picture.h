// The two blocks GetPicture hands its host, held locked for as long as the
// command reads them and freed when it is done. Nothing is copied out: a
// large picture costs the plug-in's blocks and no more. Everything that
// reads the picture reads it through these accessors, so that the row
// order and the two pixels of a DIB byte are worked out here only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/entry_points.h"
#include "reader/rgb.h"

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
  // The bits block as the plug-in made it, rows in stored order.
  const uint8_t* bits() const { return bits_; }
  size_t bits_bytes() const { return bits_bytes_; }

  uint32_t width() const;
  int32_t height() const;  // negative: top row first
  uint32_t rows() const;   // |height|
  bool top_down() const { return height() < 0; }
  size_t stride() const { return bits_bytes_ / rows(); }

  // The pixels per metre of both axes; false unless both are positive,
  // which is all a PNG's pHYs can carry.
  bool resolution(int32_t* x, int32_t* y) const;

  // The DIB row that is shown `top` rows from the top of the picture.
  const uint8_t* row_from_top(uint32_t top) const;
  // Pixel `x` of a DIB row: the colour index in its nibble, left pixel in
  // the high one.
  static uint8_t pixel(const uint8_t* row, uint32_t x) {
    uint8_t byte = row[x / 2];
    return static_cast<uint8_t>((x % 2 ? byte : byte >> 4) & 0x0F);
  }
  // Colour entry `index` (0 to 3 for every pixel of a 2bp).
  Rgb colour(int index) const;
  // The 4-byte colour entries as the header block holds them.
  const uint8_t* colour_table() const;

 private:
  LocalMemoryHandle header_block_ = nullptr;
  LocalMemoryHandle bits_block_ = nullptr;
  const uint8_t* header_ = nullptr;
  const uint8_t* bits_ = nullptr;
  size_t bits_bytes_ = 0;
};

}  // namespace ce2bp::cli
