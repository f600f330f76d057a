// A 2bp file in the form Windows CE's own files have, built in memory and
// written through a sink once it is whole: "BM", the 40-byte info header,
// four colour entries, the pixels at byte 70, rows bottom-up and padded to
// 4 bytes, BI_RGB, biClrUsed and biClrImportant 0, biSizeImage the stored
// bytes, and the resolution where both axes have one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/writing/picture_rows.h"
#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

class TwoBitPicture {
 public:
  // Holds no rows yet; call add_row() once for each, top row first.
  void start(uint32_t width, uint32_t height, uint32_t x_pixels_per_metre, uint32_t y_pixels_per_metre);
  // The next row from the top, zeroed, to be filled with 2-bit pixels,
  // leftmost in the highest bits. Throws std::bad_alloc when memory runs
  // out: rows are kept in blocks, so a picture whose rows never come costs
  // nothing.
  uint8_t* add_row();
  uint8_t* row(uint32_t top) { return blocks_[top / rows_per_block_].data() + (top % rows_per_block_) * stride_; }
  const uint8_t* row(uint32_t top) const {
    return blocks_[top / rows_per_block_].data() + (top % rows_per_block_) * stride_;
  }

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t rows_added() const { return rows_added_; }
  size_t stride() const { return stride_; }

  std::array<Rgb, 4> palette = {};

 private:
  friend void write_2bp(const TwoBitPicture&, const std::function<void(const uint8_t*, size_t)>&);
  uint32_t width_ = 0, height_ = 0;
  uint32_t x_pixels_per_metre_ = 0, y_pixels_per_metre_ = 0;
  size_t stride_ = 0;
  uint32_t rows_per_block_ = 1;
  uint32_t rows_added_ = 0;
  std::vector<std::vector<uint8_t>> blocks_;
};

// Empty when a 2bp of this size is one the plug-in decodes, else why not in
// words. Checked before anything is kept, so a header's claim costs nothing.
std::string size_refusal(uint64_t width, uint64_t height);

// The 70 bytes of headers and colour table that a picture of this size,
// palette and resolution gets.
void fill_2bp_headers(uint32_t width, uint32_t height, const std::array<Rgb, 4>& palette,
                      uint32_t x_pixels_per_metre, uint32_t y_pixels_per_metre,
                      uint8_t (&headers)[layout::kHeadersAndPaletteBytes]);

// Writes the whole file: headers, then the rows bottom-up. `sink` takes
// each run of bytes in order.
void write_2bp(const TwoBitPicture& picture, const std::function<void(const uint8_t*, size_t)>& sink);

// Whether a 2bp whose first 70 bytes are `leading` and whose file holds
// `file_size` bytes has the headers and length that ce2bp itself writes.
bool is_canonical_2bp(const uint8_t (&leading)[layout::kHeadersAndPaletteBytes], uint64_t file_size);

}  // namespace ce2bp::cli
