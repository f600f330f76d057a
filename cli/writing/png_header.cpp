#include "cli/writing/png_header.h"

#include "cli/reading/png_layout.h"
#include "cli/writing/two_bit_writer.h"

namespace ce2bp::cli {

namespace {

// Deflate writes at least about 2 bits for 258 bytes of a run.
constexpr uint64_t kLargestDeflateRatio = 1032;

}  // namespace

std::string check_png_size(const ByteSource& bytes) {
  uint8_t chunk[8];
  uint8_t fields[kIhdrBytes];
  if (!bytes.read_at(kIhdrAt, chunk, sizeof chunk) || std::string(chunk + 4, chunk + 8) != "IHDR" ||
      !bytes.read_at(kIhdrFieldsAt, fields, sizeof fields)) {
    return std::string();
  }
  uint32_t width = load_u32be(fields);
  uint32_t height = load_u32be(fields + 4);
  if (width == 0 || height == 0) return std::string();
  std::string refusal = size_refusal(width, height);
  if (!refusal.empty()) return refusal;
  int depth = fields[8];
  int channels = 0;
  switch (fields[9]) {
    case 0: case 3: channels = 1; break;  // grey, palette
    case 2: channels = 3; break;          // RGB
    case 4: channels = 2; break;          // grey and alpha
    case 6: channels = 4; break;          // RGBA
    default: return std::string();
  }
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

}  // namespace ce2bp::cli
