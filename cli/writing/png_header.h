// What a PNG's first bytes hold: the place of IHDR's fields and PNG's
// big-endian numbers, for the readers and for the memory a job needs.
#pragma once

#include <cstdint>
#include <string>

#include "cli/writing/byte_source.h"

namespace ce2bp::cli {

// Where IHDR's fields lie in every PNG: after the 8-byte signature and the
// chunk's length and type. PNG's numbers are big-endian.
constexpr uint64_t kIhdrAt = 8;
constexpr uint64_t kIhdrFieldsAt = 16;
constexpr uint64_t kIhdrWidthAt = kIhdrFieldsAt;
constexpr uint64_t kIhdrHeightAt = kIhdrFieldsAt + 4;
constexpr uint64_t kIhdrColourTypeAt = kIhdrFieldsAt + 9;
constexpr size_t kIhdrFieldBytes = 13;

inline uint32_t load_u32be(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Checks the size a PNG's IHDR claims before any decoder allocates for it:
// against the plug-in's size rule, and against the bytes present, which
// deflate can expand 1032 times at most. Empty when nothing in IHDR stands
// in the way (a malformed IHDR is left to the decoder to refuse).
std::string check_png_size(const ByteSource& bytes);

// The bytes the image data of a picture of these IHDR fields inflates to,
// filter bytes included, interlaced or not; 0 for fields no decoder takes.
uint64_t png_filtered_bytes(const uint8_t* fields);

// What reading a picture of these IHDR fields (kIhdrFieldBytes of them)
// holds at once, at most: libpng's two stored rows, and the rows the
// reader takes from it, which for an interlaced picture are all of them.
// 0 for fields no decoder takes.
uint64_t png_reading_bytes(const uint8_t* fields);

}  // namespace ce2bp::cli
