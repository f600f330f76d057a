#include "cli/writing/png_header.h"

#include <cstring>

#include "cli/reading/png_layout.h"
#include "cli/writing/two_bit_writer.h"

namespace ce2bp::cli {

namespace {

// Deflate writes at least about 2 bits for 258 bytes of a run.
constexpr uint64_t kLargestDeflateRatio = 1032;

// The samples a pixel of each colour type stores; 0 for a type PNG has not.
int channels_of(uint8_t colour_type) {
  switch (colour_type) {
    case 0: case 3: return 1;  // grey, palette
    case 2: return 3;          // RGB
    case 4: return 2;          // grey and alpha
    case 6: return 4;          // RGBA
    default: return 0;
  }
}

}  // namespace

std::string check_png_size(const ByteSource& bytes) {
  uint8_t chunk[8];
  uint8_t fields[kIhdrBytes];
  if (!bytes.read_at(kIhdrAt, chunk, sizeof chunk) ||
      std::memcmp(chunk + kChunkLengthBytes, "IHDR", kChunkTypeBytes) != 0 ||
      !bytes.read_at(kIhdrFieldsAt, fields, sizeof fields)) {
    return std::string();
  }
  uint32_t width = load_u32be(fields);
  uint32_t height = load_u32be(fields + 4);
  if (width == 0 || height == 0) return std::string();
  std::string refusal = size_refusal(width, height);
  if (!refusal.empty()) return refusal;
  int depth = fields[8];
  int channels = channels_of(fields[9]);
  if (channels == 0) return std::string();
  // Every row's filter byte and pixels, without the extra rows of
  // interlacing: the least the image data must inflate to.
  uint64_t row_bytes = 1 + (static_cast<uint64_t>(width) * channels * depth + 7) / 8;
  // A file too large for the product to be counted holds any picture.
  if (bytes.size() > UINT64_MAX / kLargestDeflateRatio) return std::string();
  uint64_t most_inflated = kLargestDeflateRatio * bytes.size();
  if (row_bytes > most_inflated / height) {
    return "claims " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than its " +
           std::to_string(bytes.size()) + " bytes can hold";
  }
  return std::string();
}

uint64_t png_filtered_bytes(const uint8_t* fields) {
  uint64_t width = load_u32be(fields);
  uint64_t height = load_u32be(fields + 4);
  int channels = channels_of(fields[9]);
  // Interlacing's seven passes give less than two rows of their own, each
  // with its filter byte and a partial byte, for each row of the picture.
  return height * (4 + (width * channels * fields[8] + 7) / 8);
}

uint64_t png_reading_bytes(const uint8_t* fields) {
  uint64_t width = load_u32be(fields);
  uint64_t height = load_u32be(fields + 4);
  uint64_t depth = fields[8];
  uint8_t colour_type = fields[9];
  bool interlaced = fields[12] != 0;
  int channels = channels_of(colour_type);
  if (channels == 0 || depth == 0 || depth > 16) return 0;
  uint64_t stored_row = 1 + (width * channels * depth + 7) / 8;
  // Indexes and greys of up to 8 bits reach the reader packed as stored
  // (a grey's transparent key is applied a row at a time); the others come
  // in bytes, 16-bit samples scaled to 8, a grey or RGB picture with a key
  // given an alpha channel, which its first bytes cannot rule out.
  bool packed = (colour_type == 0 || colour_type == 3) && depth <= 8;
  uint64_t bits = packed ? depth : 8 * (channels + (colour_type == 0 || colour_type == 2 ? 1 : 0));
  uint64_t handed_row = (width * bits + 7) / 8;
  return 2 * stored_row + handed_row * (interlaced ? height : 1);
}

}  // namespace ce2bp::cli
