// The recognition rule as a gdk-pixbuf signature pattern: "BM" at 0, one
// plane and a bit count of 2, each a little-endian 16-bit value, and any
// bytes between. gdk-pixbuf writes it into its loader cache, and uses it
// where it sniffs by patterns instead of by MIME type. Built from the
// layout's own offsets and values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/bitmap_layout.h"

namespace ce2bp::loaders {

struct SignaturePattern {
  // A byte for every offset up to the bit count's end, and a closing 0:
  // the pattern is a C string, so a zero byte is written as mask 'z'.
  char prefix[layout::kRecognitionBytes + 1];
  char mask[layout::kRecognitionBytes + 1];
};

constexpr void put_u16_pattern(SignaturePattern& pattern, size_t offset, uint16_t value) {
  for (size_t i = 0; i < 2; ++i) {
    auto byte = static_cast<char>((value >> (8 * i)) & 0xFF);
    pattern.prefix[offset + i] = byte == 0 ? 'z' : byte;
    pattern.mask[offset + i] = byte == 0 ? 'z' : ' ';
  }
}

constexpr SignaturePattern make_signature() {
  SignaturePattern pattern{};
  for (size_t i = 0; i < layout::kRecognitionBytes; ++i) pattern.prefix[i] = pattern.mask[i] = 'x';
  put_u16_pattern(pattern, layout::kTypeOffset, layout::kBitmapSignature);
  put_u16_pattern(pattern, layout::kPlanesOffset, layout::kPlanes);
  put_u16_pattern(pattern, layout::kBitCountOffset, layout::kStoredBitCount);
  return pattern;
}

inline constexpr SignaturePattern kSignature = make_signature();

}  // namespace ce2bp::loaders
