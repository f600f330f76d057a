// What a loader must give for a file, worked out from the tests' own writer
// and reference decoder and the format's rules, never from the loaders'
// code: the picture top row first as palette indexes, and its four
// colours; or a refusal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bitmap_writer.h"

namespace ce2bp::test {

struct Colour {
  uint8_t red, green, blue;
  bool operator==(const Colour& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

struct ExpectedPicture {
  bool decodes = false;
  int32_t width = 0;
  uint32_t rows = 0;
  std::vector<uint8_t> indexes;  // rows x width, the top row first
  std::array<Colour, 4> colours{};

  uint8_t index(uint32_t x, uint32_t y) const { return indexes[static_cast<size_t>(y) * width + x]; }
  Colour colour_at(uint32_t x, uint32_t y) const { return colours[index(x, y)]; }
};

// From the writer's own pixels: a positive height stores the bottom row
// first.
ExpectedPicture expected_from(const TestPicture& picture);

// Whether the file is a 2-bit bitmap by its signature, plane count and bit
// count, which a library then sends to the 2bp loader.
bool recognised_as_2bp(const std::vector<uint8_t>& file);

// From any bytes: decoded when the file is a 2-bit bitmap by its signature,
// plane count and bit count (a file shorter than those is none) and the
// reference decoder accepts it.
ExpectedPicture expected_from_file(const std::vector<uint8_t>& file);

// Files that must be refused, each with the reason in the words a user
// reads.
struct HostileCase {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string reason;
};
std::vector<HostileCase> hostile_cases();

// Variations of a valid file: every prefix, and every header field at its
// extremes. Each either decodes as expected_from_file says or is refused.
std::vector<HostileCase> field_and_length_variations();

// Pictures of many shapes: widths around the row roundings, top-down,
// gaps before the pixels, last rows without padding, spare bits set.
std::vector<TestPicture> corpus();

// An 8-bit BMP, which no 2bp loader may take: `width` x `rows`, bottom-up,
// pixel (x, y from the top) of index (x + y) % 256 in a grey ramp.
std::vector<uint8_t> eight_bit_bmp(int32_t width, int32_t rows);

}  // namespace ce2bp::test
