// PNG through libpng: palette pictures keep their indexes, everything else
// becomes red, green and blue.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "cli/terminal/refusal_words.h"
#include "cli/writing/picture_readers.h"
#include "cli/writing/pixel_rules.h"
#include "cli/writing/png_header.h"

namespace ce2bp::cli {

namespace {

// PNG allows widths and heights up to 2^31 - 1; libpng's own default
// limit of a million would refuse valid wide strips.
constexpr png_uint_32 kLargestDimension = 0x7FFFFFFF;

// Everything that outlives a longjmp out of libpng lives here, reached
// through a pointer, so that none of it sits in a register setjmp saved.
struct Reading {
  const ByteSource* bytes;
  uint64_t offset = 0;
  std::string error;     // libpng's message
  std::string refusal;   // the sink's, or the command's own
  PictureFacts facts;
  std::vector<uint8_t> decoded, neutral;
};

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  if (!reading->bytes->read_at(reading->offset, data, length)) png_error(png, "file ends inside its PNG data");
  reading->offset += length;
}

// libpng would print its messages itself; the command says one line per
// file, so the message is kept for that line.
void on_error(png_structp png, png_const_charp message) {
  static_cast<Reading*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// One row as libpng hands it over, in the neutral form. `channels` is 1
// (an index or a grey, of `bits` bits), 2 (grey and alpha), 3 (RGB) or 4
// (RGBA), each of 8 bits. `key` is the stored grey that tRNS makes
// transparent, -1 for none.
void neutral_row(const uint8_t* in, uint32_t width, int channels, int bits, bool indexed, int key, Rgb background,
                 uint8_t* out) {
  if (indexed) {
    for (uint32_t x = 0; x < width; ++x) out[x] = packed_value(in, x, bits);
    return;
  }
  for (uint32_t x = 0; x < width; ++x, out += 3) {
    Rgb colour;
    uint8_t alpha = 255;
    switch (channels) {
      case 1: {
        uint8_t stored = packed_value(in, x, bits);
        uint8_t grey = widen_channel(stored, bits);
        colour = Rgb{grey, grey, grey};
        if (stored == key) alpha = 0;
        break;
      }
      case 2: colour = Rgb{in[2 * x], in[2 * x], in[2 * x]}; alpha = in[2 * x + 1]; break;
      case 3: colour = Rgb{in[3 * x], in[3 * x + 1], in[3 * x + 2]}; break;
      default: colour = Rgb{in[4 * x], in[4 * x + 1], in[4 * x + 2]}; alpha = in[4 * x + 3]; break;
    }
    if (alpha != 255) colour = composite(colour, alpha, background);
    put_colour(out, colour);
  }
}

}  // namespace

std::string read_png(const ByteSource& bytes, Rgb background, RowSink& sink) {
  // An interlaced picture is decoded whole: a few bytes must not make
  // libpng ask for gigabytes.
  std::string refusal = check_png_size(bytes);
  if (!refusal.empty()) return refusal;
  Reading state;
  Reading* reading = &state;
  reading->bytes = &bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reading, on_error, on_warning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "not enough memory for the PNG decoder";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (!reading->refusal.empty()) return reading->refusal;
    return "cannot read the PNG: " + reading->error;
  }
  png_set_user_limits(png, kLargestDimension, kLargestDimension);
  // A chunk whose CRC does not match is read as it is, as the Windows
  // Imaging Component reads it, so that both builds make the same 2bp of a
  // damaged file; every size is still checked against the bytes present.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_read_fn(png, reading, read_bytes);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr, nullptr);

  PictureFacts& facts = reading->facts;
  facts.width = width;
  facts.height = height;
  bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  int key = -1;
  if (indexed) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alphas, &alpha_count, nullptr);
    for (int i = 0; i < count; ++i) {
      Rgb colour{colours[i].red, colours[i].green, colours[i].blue};
      uint8_t alpha = i < alpha_count ? alphas[i] : 255;
      facts.palette.push_back(alpha == 255 ? colour : composite(colour, alpha, background));
    }
  } else {
    if (depth == 16) png_set_scale_16(png);
    // A grey of up to 8 bits stays packed as stored, its transparent key
    // applied a row at a time: libpng's alpha would make 1/8 of a byte a
    // pixel 2, and an interlaced picture is held whole. A key beyond what
    // the depth stores marks no pixel.
    png_color_16p transparent = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
      if (colour_type == PNG_COLOR_TYPE_GRAY && depth <= 8) {
        png_get_tRNS(png, info, nullptr, nullptr, &transparent);
        if (transparent != nullptr && transparent->gray < (1u << depth)) key = transparent->gray;
      } else {
        png_set_tRNS_to_alpha(png);
      }
    }
  }
  png_uint_32 x_resolution = 0, y_resolution = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (png_get_pHYs(png, info, &x_resolution, &y_resolution, &unit) && unit == PNG_RESOLUTION_METER) {
    facts.x_pixels_per_metre = x_resolution;
    facts.y_pixels_per_metre = y_resolution;
  }
  // Before libpng allocates its rows: a header may claim a size that no
  // 2bp can have.
  reading->refusal = sink.begin(facts);
  if (!reading->refusal.empty()) png_longjmp(png, 1);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  int channels = png_get_channels(png, info);
  int bits = png_get_bit_depth(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<uint8_t>& decoded = reading->decoded;
  std::vector<uint8_t>& neutral = reading->neutral;
  try {
    // An interlaced picture is whole only after its last pass, so libpng
    // needs all its rows at once; other pictures need one row.
    if (passes > 1 && row_bytes > SIZE_MAX / height) throw std::bad_alloc();
    decoded.resize(passes > 1 ? row_bytes * height : row_bytes);
    neutral.resize(row_elements<uint8_t>(width, indexed ? 1 : 3));
  } catch (const std::bad_alloc&) {
    reading->refusal = kNotEnoughMemory;
    png_longjmp(png, 1);
  }
  if (passes > 1) {
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, decoded.data() + y * row_bytes, nullptr);
    }
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* row = decoded.data();
    if (passes > 1) {
      row += y * row_bytes;
    } else {
      png_read_row(png, decoded.data(), nullptr);
    }
    neutral_row(row, width, channels, bits, indexed, key, background, neutral.data());
    reading->refusal = sink.row(neutral.data());
    if (!reading->refusal.empty()) png_longjmp(png, 1);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return std::string();
}

}  // namespace ce2bp::cli
