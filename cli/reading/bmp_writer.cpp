#include "cli/reading/bmp_writer.h"

#include <cstring>

#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

namespace {

using layout::in_info_header;

constexpr uint16_t kWrittenBitCount = 4;
constexpr uint32_t kWrittenColours = 16;
constexpr size_t kColourTableBytes = kWrittenColours * layout::kRgbQuadBytes;
constexpr size_t kPixelsAt = layout::kPaletteOffset + kColourTableBytes;

}  // namespace

void write_bmp(const DecodedPicture& picture, OutputFile& out) {
  // The header block carries the source's own biCompression, biSizeImage,
  // biClrUsed and biSize, which describe the 2-bit file, or nothing at all:
  // a biClrUsed of 0x7FFFFFFF makes viewers refuse the BMP. Only the size,
  // the row order and the resolution come from the source.
  uint8_t headers[kPixelsAt] = {};
  const uint8_t* source = picture.header();
  uint32_t bits_bytes = static_cast<uint32_t>(picture.bits_bytes());
  store_u16le(headers + layout::kTypeOffset, layout::kBitmapSignature);
  store_u32le(headers + layout::kFileSizeOffset, static_cast<uint32_t>(kPixelsAt) + bits_bytes);
  store_u32le(headers + layout::kOffBitsOffset, static_cast<uint32_t>(kPixelsAt));
  store_u32le(headers + layout::kInfoSizeOffset, layout::kInfoHeaderBytes);
  for (size_t field : {layout::kWidthOffset, layout::kHeightOffset, layout::kXPelsPerMeterOffset,
                       layout::kYPelsPerMeterOffset}) {
    std::memcpy(headers + field, source + in_info_header(field), 4);
  }
  store_u16le(headers + layout::kPlanesOffset, layout::kPlanes);
  store_u16le(headers + layout::kBitCountOffset, kWrittenBitCount);
  store_u32le(headers + layout::kCompressionOffset, layout::kUncompressed);
  store_u32le(headers + layout::kSizeImageOffset, bits_bytes);
  store_u32le(headers + layout::kClrUsedOffset, kWrittenColours);
  store_u32le(headers + layout::kClrImportantOffset, 0);
  std::memcpy(headers + layout::kPaletteOffset, picture.colour_table(), kColourTableBytes);
  out.write(headers, sizeof headers);
  out.write(picture.bits(), picture.bits_bytes());
}

}  // namespace ce2bp::cli
