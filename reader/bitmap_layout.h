// The 2-bit Windows CE bitmap as this plug-in reads it: a 14-byte file
// header, a 40-byte info header, a 16-byte palette at fixed offsets, and
// pixel rows at bfOffBits. Offsets count from the first byte of the file
// header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp::layout {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kPaletteEntries = 4;
constexpr size_t kRgbQuadBytes = 4;
constexpr size_t kPaletteBytes = kPaletteEntries * kRgbQuadBytes;

// The info header and the palette sit at these offsets whatever biSize or
// biClrUsed claim: a biSize of 108 does not move the palette.
constexpr size_t kInfoHeaderOffset = kFileHeaderBytes;
constexpr size_t kPaletteOffset = kInfoHeaderOffset + kInfoHeaderBytes;
// The file header and the info header, 54 bytes: all that GetPictureInfo and
// IsSupported read.
constexpr size_t kFileAndInfoHeaderBytes = kPaletteOffset;
// Both headers and the palette, 70 bytes: all that GetPicture plans from.
constexpr size_t kHeadersAndPaletteBytes = kPaletteOffset + kPaletteBytes;

// Offsets of the header fields, from the start of the file header.
constexpr size_t kTypeOffset = 0;
constexpr size_t kFileSizeOffset = 2;
constexpr size_t kOffBitsOffset = 10;
constexpr size_t kInfoSizeOffset = 14;
constexpr size_t kWidthOffset = 18;
constexpr size_t kHeightOffset = 22;
constexpr size_t kPlanesOffset = 26;
constexpr size_t kBitCountOffset = 28;
constexpr size_t kCompressionOffset = 30;
constexpr size_t kSizeImageOffset = 34;
constexpr size_t kXPelsPerMeterOffset = 38;
constexpr size_t kYPelsPerMeterOffset = 42;
constexpr size_t kClrUsedOffset = 46;
constexpr size_t kClrImportantOffset = 50;

// The same fields counted from the start of the info header, as they lie in
// the header block handed to the host.
constexpr size_t in_info_header(size_t offset) { return offset - kInfoHeaderOffset; }

// Recognition looks at nothing beyond biBitCount.
constexpr size_t kRecognitionBytes = kBitCountOffset + 2;

constexpr uint16_t kBitmapSignature = 0x4D42;  // "BM" read little-endian
constexpr uint16_t kPlanes = 1;
constexpr uint16_t kStoredBitCount = 2;
// biCompression of rows stored as they are (BI_RGB), as 2bp files and the
// BMPs the command writes have them.
constexpr uint32_t kUncompressed = 0;

// The rows of a picture whose biHeight is `height`: negative heights are
// top-down pictures, and -2^31 has 2^31 rows, which only 32 unsigned bits
// hold.
constexpr uint32_t row_count(int32_t height) {
  return height < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(height)) : static_cast<uint32_t>(height);
}

// Bytes of a stored 2-bit row that hold pixels: four pixels to a byte.
constexpr int64_t stored_pixel_bytes(int64_t width) { return (width + 3) / 4; }

// Length of a stored row: its pixel bytes rounded up to a multiple of 4.
// Computed in 64 bits so that a width near 2^31 cannot wrap.
constexpr int64_t src_stride(int64_t width) {
  return (stored_pixel_bytes(width) + 3) & ~int64_t{3};
}

// Length of a 4-bit DIB row: two pixels to a byte, rounded up to a multiple
// of 4. In 32-bit arithmetic (width + 1) would overflow for a width of
// 2^31 - 1, so this too is 64-bit.
constexpr int64_t dst_stride(int64_t width) {
  return ((width + 1) / 2 + 3) & ~int64_t{3};
}

}  // namespace ce2bp::layout
