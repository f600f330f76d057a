// Pictures for the writing direction, made by the tests' own means: PNG
// through libpng's writer, BMP and 2bp by the format's own rules. Each comes
// with what it shows, worked out from those rules alone (16-bit channels
// rounded to 8, greys widened, alpha composited over white), and the 2bp
// that ce2bp must make of it, built field by field here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ce2bp::test {

struct Colour {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Colour& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
  bool operator!=(const Colour& other) const { return !(*this == other); }
};

// What a picture shows once decoded: its palette and an index a pixel for
// an indexed file, else a colour a pixel; rows top-down.
struct Shown {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<Colour> palette;
  std::vector<uint8_t> indexes;
  std::vector<Colour> colours;  // every pixel's colour, for either kind
  uint32_t x_pixels_per_metre = 0, y_pixels_per_metre = 0;
};

struct InputCase {
  std::string name;       // also the file's name
  std::vector<uint8_t> bytes;
  Shown shown;
};

// Every kind of PNG, BMP and 2bp input the command reads, each `width` x
// `height` with at most four distinct colours once decoded.
std::vector<InputCase> input_kinds(uint32_t width, uint32_t height);

// The one of input_kinds(width, height) that is named `name`; throws if none is.
InputCase input_kind(uint32_t width, uint32_t height, const std::string& name);

// An RGB PNG of a smooth gradient: thousands of colours.
InputCase gradient_png(uint32_t width, uint32_t height);

// The 2bp that ce2bp writes for a picture of this palette and these indexes.
std::vector<uint8_t> expected_2bp(uint32_t width, uint32_t height, const std::array<Colour, 4>& palette,
                                  const std::vector<uint8_t>& indexes, uint32_t x_pixels_per_metre,
                                  uint32_t y_pixels_per_metre);

// The palette and indexes --palette auto gives, from the rules.
void auto_palette(const Shown& shown, std::array<Colour, 4>* palette, std::vector<uint8_t>* indexes);
// The nearest of four colours by the redmean measure the manual names;
// the first of equals.
uint8_t nearest_of(const std::array<Colour, 4>& palette, Colour colour);
// The indexes --dither gives, by Floyd-Steinberg as the manual gives it.
std::vector<uint8_t> dithered_indexes(const Shown& shown, const std::array<Colour, 4>& palette);

// A 2bp as the tests read it: palette, indexes top-down, resolution.
struct ReadTwoBit {
  std::string error;
  uint32_t width = 0, height = 0;
  std::array<Colour, 4> palette;
  std::vector<uint8_t> indexes;
  uint32_t x_pixels_per_metre = 0, y_pixels_per_metre = 0;
};
ReadTwoBit read_2bp(const std::vector<uint8_t>& file);

// A 4-bit BMP (what the plug-in hands over, as the command writes it) read
// into the same form.
ReadTwoBit read_4bit_bmp(const std::vector<uint8_t>& file);

// netpbm's bmptopnm on a file: every pixel's colour, top-down.
struct NetpbmRead {
  std::string error;
  uint32_t width = 0, height = 0;
  std::vector<Colour> colours;
};
NetpbmRead read_with_bmptopnm(const std::string& path);

std::vector<uint8_t> png_bytes(uint32_t width, uint32_t height, int depth, int colour_type, bool interlaced,
                               const std::vector<std::vector<uint8_t>>& rows, const std::vector<Colour>& palette,
                               const std::vector<uint8_t>& alphas, uint32_t x_pixels_per_metre,
                               uint32_t y_pixels_per_metre);

}  // namespace ce2bp::test
