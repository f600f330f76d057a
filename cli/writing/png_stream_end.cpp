#include "cli/writing/png_stream_end.h"

#include <cstring>

#include "cli/writing/png_header.h"
#include "cli/writing/two_bit_writer.h"

namespace ce2bp::cli {

namespace {

// A chunk's length and type before its data, its CRC after.
constexpr uint64_t kChunkFrame = kChunkLengthBytes + kChunkTypeBytes + kChunkCrcBytes;
// Beside the image data: the signature, IHDR, a palette, text, colour
// profiles and the like, which a picture does not need to be large.
constexpr uint64_t kOtherChunksBytes = 16 << 20;

}  // namespace

PngStreamEnd::PngStreamEnd(const uint8_t* leading, size_t count) {
  if (count < kIhdrFieldsAt + kIhdrBytes ||
      std::memcmp(leading + kIhdrAt + kChunkLengthBytes, "IHDR", kChunkTypeBytes) != 0) {
    refusal_ = "cannot read the PNG: its first chunk is no IHDR";
    return;
  }
  const uint8_t* fields = leading + kIhdrFieldsAt;
  refusal_ = size_refusal(load_u32be(fields), load_u32be(fields + 4));
  // Image data stored without compression takes its filtered rows and 5
  // bytes for each 65535 of them; chunks of it take 12 bytes each, which
  // an encoder makes of 8 KiB or more.
  uint64_t filtered = png_filtered_bytes(fields);
  most_ = kOtherChunksBytes + filtered + filtered / 512;
}

std::string PngStreamEnd::feed(uint64_t offset, const uint8_t* data, size_t count, uint64_t* end) {
  while (!ended_ && header_at_ + sizeof header_ > offset && header_at_ < offset + count) {
    // The chunk's length and type may straddle two pieces.
    for (uint64_t at = header_at_ > offset ? header_at_ : offset; at < offset + count && at < header_at_ + sizeof header_;
         ++at) {
      header_[at - header_at_] = data[at - offset];
    }
    if (offset + count < header_at_ + sizeof header_) break;
    uint64_t next = header_at_ + kChunkFrame + load_u32be(header_);
    ended_ = std::memcmp(header_ + kChunkLengthBytes, "IEND", kChunkTypeBytes) == 0;
    header_at_ = next;
    if (ended_) *end = next;
    if (header_at_ > most_) {
      return "cannot be a 2bp: its chunks pass " + std::to_string(most_) +
             " bytes before IEND, more than its picture can take";
    }
  }
  return std::string();
}

}  // namespace ce2bp::cli
