// PNG through libpng: palette pictures keep their indexes, everything else
// becomes red, green and blue.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <new>
#include <vector>

#include "cli/system/system_library_posix.h"
#include "cli/terminal/refusal_words.h"
#include "cli/writing/picture_readers.h"
#include "cli/writing/pixel_rules.h"
#include "cli/writing/png_header.h"

namespace ce2bp::cli {

namespace {

// libpng is mapped by the first job that reads a PNG, not by every run: see
// system_library_posix.h. The soname is the one this build's headers are
// of; libpng checks their version again when the reading starts.
static_assert(PNG_LIBPNG_VER_SONUM == 16, "the soname below is libpng 1.6's");
constexpr const char* kLibpng = "libpng16.so.16";

// The calls of libpng's that the reader makes, reached by name.
struct Libpng {
  decltype(&png_create_read_struct) create_read_struct = nullptr;
  decltype(&png_create_info_struct) create_info_struct = nullptr;
  decltype(&png_destroy_read_struct) destroy_read_struct = nullptr;
  decltype(&png_set_longjmp_fn) set_longjmp_fn = nullptr;
  decltype(&png_longjmp) longjmp = nullptr;
  decltype(&png_error) error = nullptr;
  decltype(&png_get_io_ptr) get_io_ptr = nullptr;
  decltype(&png_get_error_ptr) get_error_ptr = nullptr;
  decltype(&png_set_user_limits) set_user_limits = nullptr;
  decltype(&png_set_crc_action) set_crc_action = nullptr;
  decltype(&png_set_read_fn) set_read_fn = nullptr;
  decltype(&png_read_info) read_info = nullptr;
  decltype(&png_get_IHDR) get_IHDR = nullptr;
  decltype(&png_get_PLTE) get_PLTE = nullptr;
  decltype(&png_get_valid) get_valid = nullptr;
  decltype(&png_get_tRNS) get_tRNS = nullptr;
  decltype(&png_set_scale_16) set_scale_16 = nullptr;
  decltype(&png_set_tRNS_to_alpha) set_tRNS_to_alpha = nullptr;
  decltype(&png_get_pHYs) get_pHYs = nullptr;
  decltype(&png_set_interlace_handling) set_interlace_handling = nullptr;
  decltype(&png_read_update_info) read_update_info = nullptr;
  decltype(&png_get_channels) get_channels = nullptr;
  decltype(&png_get_bit_depth) get_bit_depth = nullptr;
  decltype(&png_get_rowbytes) get_rowbytes = nullptr;
  decltype(&png_read_row) read_row = nullptr;
};

bool find_libpng(void* library, Libpng* calls) {
  return find_function(library, "png_create_read_struct", &calls->create_read_struct) &&
         find_function(library, "png_create_info_struct", &calls->create_info_struct) &&
         find_function(library, "png_destroy_read_struct", &calls->destroy_read_struct) &&
         find_function(library, "png_set_longjmp_fn", &calls->set_longjmp_fn) &&
         find_function(library, "png_longjmp", &calls->longjmp) &&
         find_function(library, "png_error", &calls->error) &&
         find_function(library, "png_get_io_ptr", &calls->get_io_ptr) &&
         find_function(library, "png_get_error_ptr", &calls->get_error_ptr) &&
         find_function(library, "png_set_user_limits", &calls->set_user_limits) &&
         find_function(library, "png_set_crc_action", &calls->set_crc_action) &&
         find_function(library, "png_set_read_fn", &calls->set_read_fn) &&
         find_function(library, "png_read_info", &calls->read_info) &&
         find_function(library, "png_get_IHDR", &calls->get_IHDR) &&
         find_function(library, "png_get_PLTE", &calls->get_PLTE) &&
         find_function(library, "png_get_valid", &calls->get_valid) &&
         find_function(library, "png_get_tRNS", &calls->get_tRNS) &&
         find_function(library, "png_set_scale_16", &calls->set_scale_16) &&
         find_function(library, "png_set_tRNS_to_alpha", &calls->set_tRNS_to_alpha) &&
         find_function(library, "png_get_pHYs", &calls->get_pHYs) &&
         find_function(library, "png_set_interlace_handling", &calls->set_interlace_handling) &&
         find_function(library, "png_read_update_info", &calls->read_update_info) &&
         find_function(library, "png_get_channels", &calls->get_channels) &&
         find_function(library, "png_get_bit_depth", &calls->get_bit_depth) &&
         find_function(library, "png_get_rowbytes", &calls->get_rowbytes) &&
         find_function(library, "png_read_row", &calls->read_row);
}

SystemLibraryCalls<Libpng>& libpng() {
  static SystemLibraryCalls<Libpng> calls(kLibpng, find_libpng);
  return calls;
}

// The calls once a reading has found them: one load, where a table held in
// a local would be a variable that setjmp may not restore.
const Libpng& found_libpng() { return libpng().found(); }

std::string libpng_needed(const std::string& why) {
  return std::string("reading a PNG needs ") + kLibpng + " (Debian's libpng16-16): " + why;
}

// PNG allows widths and heights up to 2^31 - 1; libpng's own default
// limit of a million would refuse valid wide strips.
constexpr png_uint_32 kLargestDimension = 0x7FFFFFFF;

// Everything that outlives a longjmp out of libpng lives here, reached
// through a pointer, so that none of it sits in a register setjmp saved.
struct Reading {
  const ByteSource* bytes;
  uint64_t offset = 0;
  std::string error;     // libpng's message
  std::string warning;   // its last warning
  std::string refusal;   // the sink's, or the command's own
  PictureFacts facts;
  std::vector<uint8_t> decoded, neutral;
};

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* reading = static_cast<Reading*>(found_libpng().get_io_ptr(png));
  if (!reading->bytes->read_at(reading->offset, data, length)) {
    found_libpng().error(png, "file ends inside its PNG data");
  }
  reading->offset += length;
}

// libpng would print its messages itself; the command says one line per
// file, so the message is kept for that line.
void on_error(png_structp png, png_const_charp message) {
  static_cast<Reading*>(found_libpng().get_error_ptr(png))->error = message;
  found_libpng().longjmp(png, 1);
}

// Kept only for a reading that cannot start: a libpng of another version
// than this build's headers warns so, and makes no decoder.
void on_warning(png_structp png, png_const_charp message) {
  static_cast<Reading*>(found_libpng().get_error_ptr(png))->warning = message;
}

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

void prepare_png_reading() {
  std::string why;
  libpng().get(&why);
}

std::string read_png(const ByteSource& bytes, Rgb background, RowSink& sink) {
  // An interlaced picture is decoded whole: a few bytes must not make
  // libpng ask for gigabytes.
  std::string refusal = check_png_size(bytes);
  if (!refusal.empty()) return refusal;
  std::string why;
  if (libpng().get(&why) == nullptr) return libpng_needed(why);
  Reading state;
  Reading* reading = &state;
  reading->bytes = &bytes;
  png_structp png = found_libpng().create_read_struct(PNG_LIBPNG_VER_STRING, reading, on_error, on_warning);
  png_infop info = png == nullptr ? nullptr : found_libpng().create_info_struct(png);
  if (info == nullptr) {
    found_libpng().destroy_read_struct(&png, nullptr, nullptr);
    if (png == nullptr && !reading->warning.empty()) return libpng_needed(reading->warning);
    return "not enough memory for the PNG decoder";
  }
  if (setjmp(*found_libpng().set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
    found_libpng().destroy_read_struct(&png, &info, nullptr);
    if (!reading->refusal.empty()) return reading->refusal;
    return "cannot read the PNG: " + reading->error;
  }
  found_libpng().set_user_limits(png, kLargestDimension, kLargestDimension);
  // A chunk whose CRC does not match is read as it is, as the Windows
  // Imaging Component reads it, so that both builds make the same 2bp of a
  // damaged file; every size is still checked against the bytes present.
  found_libpng().set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  found_libpng().set_read_fn(png, reading, read_bytes);
  found_libpng().read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0, interlace = 0;
  found_libpng().get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr, nullptr);

  PictureFacts& facts = reading->facts;
  facts.width = width;
  facts.height = height;
  bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  int key = -1;
  if (indexed) {
    png_colorp colours = nullptr;
    int count = 0;
    found_libpng().get_PLTE(png, info, &colours, &count);
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (found_libpng().get_valid(png, info, PNG_INFO_tRNS)) {
      found_libpng().get_tRNS(png, info, &alphas, &alpha_count, nullptr);
    }
    for (int i = 0; i < count; ++i) {
      Rgb colour{colours[i].red, colours[i].green, colours[i].blue};
      uint8_t alpha = i < alpha_count ? alphas[i] : 255;
      facts.palette.push_back(alpha == 255 ? colour : composite(colour, alpha, background));
    }
  } else {
    if (depth == 16) found_libpng().set_scale_16(png);
    // A grey of up to 8 bits stays packed as stored, its transparent key
    // applied a row at a time: libpng's alpha would make 1/8 of a byte a
    // pixel 2, and an interlaced picture is held whole. A key beyond what
    // the depth stores marks no pixel.
    png_color_16p transparent = nullptr;
    if (found_libpng().get_valid(png, info, PNG_INFO_tRNS)) {
      if (colour_type == PNG_COLOR_TYPE_GRAY && depth <= 8) {
        found_libpng().get_tRNS(png, info, nullptr, nullptr, &transparent);
        if (transparent != nullptr && transparent->gray < (1u << depth)) key = transparent->gray;
      } else {
        found_libpng().set_tRNS_to_alpha(png);
      }
    }
  }
  png_uint_32 x_resolution = 0, y_resolution = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (found_libpng().get_pHYs(png, info, &x_resolution, &y_resolution, &unit) && unit == PNG_RESOLUTION_METER) {
    facts.x_pixels_per_metre = x_resolution;
    facts.y_pixels_per_metre = y_resolution;
  }
  // Before libpng allocates its rows: a header may claim a size that no
  // 2bp can have.
  reading->refusal = sink.begin(facts);
  if (!reading->refusal.empty()) found_libpng().longjmp(png, 1);
  int passes = found_libpng().set_interlace_handling(png);
  found_libpng().read_update_info(png, info);
  int channels = found_libpng().get_channels(png, info);
  int bits = found_libpng().get_bit_depth(png, info);
  size_t row_bytes = found_libpng().get_rowbytes(png, info);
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
    found_libpng().longjmp(png, 1);
  }
  if (passes > 1) {
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) found_libpng().read_row(png, decoded.data() + y * row_bytes, nullptr);
    }
  }
  for (png_uint_32 y = 0; y < height; ++y) {
    const uint8_t* row = decoded.data();
    if (passes > 1) {
      row += y * row_bytes;
    } else {
      found_libpng().read_row(png, decoded.data(), nullptr);
    }
    neutral_row(row, width, channels, bits, indexed, key, background, neutral.data());
    reading->refusal = sink.row(neutral.data());
    if (!reading->refusal.empty()) found_libpng().longjmp(png, 1);
  }
  found_libpng().destroy_read_struct(&png, &info, nullptr);
  return std::string();
}

}  // namespace ce2bp::cli
