// The PNG format's fixed bytes: its signature, the framing of a chunk, the
// place of IHDR's fields, and its big-endian numbers. The readers check
// files by them and the native writer writes its chunks by them.
#pragma once

#include <cstdint>

namespace ce2bp::cli {

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A chunk: its data's length (4 bytes), its type (4), the data, and the
// CRC-32 of type and data (4).
inline constexpr uint64_t kChunkLengthBytes = 4;
inline constexpr uint64_t kChunkTypeBytes = 4;
inline constexpr uint64_t kChunkCrcBytes = 4;
// PNG's largest chunk length, 2^31 - 1.
inline constexpr uint64_t kLargestChunkLength = 0x7FFFFFFF;

// Where IHDR's fields lie in every PNG: after the 8-byte signature and the
// chunk's length and type.
constexpr uint64_t kIhdrAt = sizeof kPngSignature;
constexpr uint64_t kIhdrFieldsAt = kIhdrAt + kChunkLengthBytes + kChunkTypeBytes;
constexpr uint64_t kIhdrWidthAt = kIhdrFieldsAt;
constexpr uint64_t kIhdrHeightAt = kIhdrFieldsAt + 4;
constexpr uint64_t kIhdrColourTypeAt = kIhdrFieldsAt + 9;
constexpr uint32_t kIhdrBytes = 13;
// IHDR's colour type of a picture of palette indices.
inline constexpr uint8_t kPngPaletteColourType = 3;

// pHYs: pixels per unit across (4 bytes), down (4), and the unit (1),
// which is the metre or nothing.
inline constexpr uint32_t kPhysBytes = 9;
inline constexpr uint8_t kPhysUnitMetre = 1;

inline uint32_t load_u32be(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline void store_u32be(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

}  // namespace ce2bp::cli
