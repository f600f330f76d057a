// A BMP's headers read and checked before anything of it is decoded: what
// kind of pixels it has, where they are, and that the file holds them all.
// Both builds refuse a BMP here in the same words before any decoder sees
// it: natively ce2bp's own reader, on Windows the Imaging Component.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/writing/byte_source.h"
#include "cli/writing/picture_rows.h"

namespace ce2bp::cli {

struct BmpPlan {
  enum class Pixels {
    Indexed,       // 1, 4 or 8 bits: indexes into `palette`
    Rgb555,        // 16 bits, 5 a channel
    Rgb565,        // 16 bits, 5, 6, 5
    Bgr,           // 24 bits: blue, green, red
    Bgrx,          // 32 bits: blue, green, red, a byte nothing reads
    Bgra,          // 32 bits with an alpha mask: blue, green, red, alpha
  };
  Pixels pixels = Pixels::Bgr;
  uint16_t bit_count = 0;
  uint32_t width = 0;
  uint32_t rows = 0;
  bool top_down = false;
  uint64_t pixel_offset = 0;
  uint64_t stride = 0;
  std::vector<Rgb> palette;  // Indexed only
  uint32_t x_pixels_per_metre = 0;
  uint32_t y_pixels_per_metre = 0;
};

// The bytes of one stored row: pixels padded to 32-bit words.
uint64_t bmp_stride(uint64_t width, uint64_t bit_count);

// Empty, with `plan` filled in, when the headers describe a BMP that ce2bp
// reads and the file holds all its rows; else why not, in words.
std::string plan_bmp(const ByteSource& bytes, BmpPlan* plan);

// What a planned BMP tells the sink before its rows: its size, its colours
// (indexed BMPs) and its resolution.
PictureFacts facts_of(const BmpPlan& plan);

}  // namespace ce2bp::cli
