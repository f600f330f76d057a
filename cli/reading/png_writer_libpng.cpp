#include "cli/reading/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <vector>

namespace ce2bp::cli {

namespace {

constexpr int kColours = 4;
// PNG itself allows widths and heights up to 2^31 - 1; libpng's own default
// limit of a million would refuse valid wide strips.
constexpr png_uint_32 kLargestDimension = 0x7FFFFFFF;

struct Encoder {
  OutputFile* out;
  std::string error;
};

void append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<Encoder*>(png_get_io_ptr(png))->out->write(data, length);
}

void flush(png_structp) {}

// libpng would print its messages itself; the command says one line per
// file, so they are kept for that line instead.
void on_error(png_structp png, png_const_charp message) {
  static_cast<Encoder*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The two pixels of a DIB byte, each 0 to 3 in its nibble, as four bits of
// a 2-bit PNG row.
constexpr std::array<uint8_t, 256> kPixelPairs = [] {
  std::array<uint8_t, 256> pairs{};
  for (int byte = 0; byte < 256; ++byte) pairs[byte] = static_cast<uint8_t>(((byte >> 4) & 3) << 2 | (byte & 3));
  return pairs;
}();

// Packs one 4-bit DIB row back into 2-bit PNG pixels, leftmost in the high
// bits: two DIB bytes to a PNG byte, and the bits after the last pixel 0.
void pack_row(const uint8_t* dib_row, uint32_t width, std::vector<uint8_t>& row) {
  size_t whole = width / 4;
  row.assign((static_cast<size_t>(width) + 3) / 4, 0);
  for (size_t i = 0; i < whole; ++i) {
    row[i] = static_cast<uint8_t>(kPixelPairs[dib_row[2 * i]] << 4 | kPixelPairs[dib_row[2 * i + 1]]);
  }
  for (uint32_t x = static_cast<uint32_t>(whole * 4); x < width; ++x) {
    uint8_t index = DecodedPicture::pixel(dib_row, x) & 3;
    row[x / 4] |= static_cast<uint8_t>(index << (6 - 2 * (x % 4)));
  }
}

// Chosen by measuring sizes and conversion times on screens of text and
// drawings, patterns and noise. Z_FILTERED keeps deflate from spending codes
// on the many short matches of text rows: screens of text come out 11%
// smaller, an 8192 x 8192 page of text 9%. A 16 KiB window keeps its
// searches short, so conversions take about as long as at the defaults;
// with 32 KiB the page took 1.5 times as long. Level 6 as by default: 7
// made a batch of screens 1.35 times slower for 0.3% less. No row filter,
// as libpng's default for 2-bit rows already is: each of PNG's filters made
// every one of these pictures larger.
void apply_compression_settings(png_structp png) {
  constexpr int kLevel = 6;
  constexpr int kWindowBits = 14;
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kLevel);
  png_set_compression_strategy(png, Z_FILTERED);
  png_set_compression_window_bits(png, kWindowBits);
}

}  // namespace

std::string write_png(const DecodedPicture& picture, OutputFile& out) {
  Encoder encoder{&out, std::string()};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, on_error, on_warning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "not enough memory for the PNG encoder";
  }
  std::vector<uint8_t> row;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "PNG encoder: " + encoder.error;
  }
  png_set_user_limits(png, kLargestDimension, kLargestDimension);
  png_set_write_fn(png, &encoder, append, flush);
  apply_compression_settings(png);
  uint32_t width = picture.width();
  uint32_t rows = picture.rows();
  png_set_IHDR(png, info, width, rows, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[kColours];
  for (int i = 0; i < kColours; ++i) {
    Rgb colour = picture.colour(i);
    palette[i] = png_color{colour.red, colour.green, colour.blue};
  }
  png_set_PLTE(png, info, palette, kColours);
  int32_t x_resolution = 0, y_resolution = 0;
  if (picture.resolution(&x_resolution, &y_resolution)) {
    png_set_pHYs(png, info, static_cast<png_uint_32>(x_resolution), static_cast<png_uint_32>(y_resolution),
                 PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  for (uint32_t top = 0; top < rows; ++top) {
    pack_row(picture.row_from_top(top), width, row);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::string();
}

}  // namespace ce2bp::cli
