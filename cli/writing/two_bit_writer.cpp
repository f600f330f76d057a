/*
 * Holds a four-colour picture in memory as packed rows and turns it into the bytes of a 2bp file.
 * start() fixes the size and stride, add_row() then hands out zeroed rows from the top down, and
 * write_2bp() sends headers and rows to a sink. One function fills the headers, and
 * is_canonical_2bp() uses it too, to tell whether a file already has the form written here.
 */
#include "cli/writing/two_bit_writer.h"

#include <cstring>

#include "reader/byte_order.h"
#include "reader/picture_size.h"

namespace ce2bp::cli {

namespace {

// Rows are kept in blocks of about this many bytes.
constexpr size_t kBlockBytes = 1 << 20;

// A resolution survives a PNG's pHYs and every BMP reader only as a pair
// of positive 32-bit values; anything else is written as none at all, so
// that each file written comes back the same through a PNG.
bool resolution_kept(uint32_t x, uint32_t y) {
  return x != 0 && y != 0 && x <= 0x7FFFFFFF && y <= 0x7FFFFFFF;
}

}  // namespace

// Empty when the size is allowed. The 32-bit limit is tested first, so that a huge unsigned value
// cannot turn negative in the casts to int64_t.
std::string size_refusal(uint64_t width, uint64_t height) {
  // Past 32 bits a size is too large for any BMP header to hold.
  DecodeStatus size = width > 0x7FFFFFFF || height > 0x7FFFFFFF
                          ? DecodeStatus::BlockTooLarge
                          : check_picture_size(static_cast<int64_t>(width), static_cast<int64_t>(height));
  if (size == DecodeStatus::Ok) return std::string();
  return "cannot be a 2bp: the plug-in refuses " + std::to_string(width) + " x " + std::to_string(height) +
         " (" + describe(size) + ")";
}

void TwoBitPicture::start(uint32_t width, uint32_t height, uint32_t x_pixels_per_metre,
                          uint32_t y_pixels_per_metre) {
  width_ = width;
  height_ = height;
  // One bad value drops both: 2835 by 0 is kept as 0 by 0.
  bool kept = resolution_kept(x_pixels_per_metre, y_pixels_per_metre);
  x_pixels_per_metre_ = kept ? x_pixels_per_metre : 0;
  y_pixels_per_metre_ = kept ? y_pixels_per_metre : 0;
  stride_ = static_cast<size_t>(layout::src_stride(width));
  // A stride of 100 bytes gives 10485 rows to a block. The division needs a stride above zero.
  rows_per_block_ = stride_ >= kBlockBytes ? 1 : static_cast<uint32_t>(kBlockBytes / stride_);
  rows_added_ = 0;
  blocks_.clear();
}

uint8_t* TwoBitPicture::add_row() {
  uint32_t top = rows_added_;
  if (top % rows_per_block_ == 0) {
    // The last block holds only the rows left: 25000 rows at 10485 a block make 10485, 10485 and
    // 4030. At most height_ calls may follow a start(), or the subtraction wraps.
    uint32_t rows = height_ - top < rows_per_block_ ? height_ - top : rows_per_block_;
    blocks_.emplace_back(static_cast<size_t>(rows) * stride_, uint8_t{0});
  }
  ++rows_added_;
  return row(top);
}

void fill_2bp_headers(uint32_t width, uint32_t height, const std::array<Rgb, 4>& palette,
                      uint32_t x_pixels_per_metre, uint32_t y_pixels_per_metre,
                      uint8_t (&headers)[layout::kHeadersAndPaletteBytes]) {
  // Fields not stored below must be zero, since is_canonical_2bp() compares every byte.
  std::memset(headers, 0, sizeof headers);
  // Cut to 32 bits, so the size has to be checked before the call, as is_canonical_2bp() does.
  uint32_t pixel_bytes = static_cast<uint32_t>(layout::src_stride(width) * height);
  store_u16le(headers + layout::kTypeOffset, layout::kBitmapSignature);
  store_u32le(headers + layout::kFileSizeOffset, static_cast<uint32_t>(layout::kHeadersAndPaletteBytes) + pixel_bytes);
  store_u32le(headers + layout::kOffBitsOffset, static_cast<uint32_t>(layout::kHeadersAndPaletteBytes));
  store_u32le(headers + layout::kInfoSizeOffset, layout::kInfoHeaderBytes);
  store_u32le(headers + layout::kWidthOffset, width);
  store_u32le(headers + layout::kHeightOffset, height);
  store_u16le(headers + layout::kPlanesOffset, layout::kPlanes);
  store_u16le(headers + layout::kBitCountOffset, layout::kStoredBitCount);
  store_u32le(headers + layout::kCompressionOffset, layout::kUncompressed);
  store_u32le(headers + layout::kSizeImageOffset, pixel_bytes);
  bool kept = resolution_kept(x_pixels_per_metre, y_pixels_per_metre);
  store_u32le(headers + layout::kXPelsPerMeterOffset, kept ? x_pixels_per_metre : 0);
  store_u32le(headers + layout::kYPelsPerMeterOffset, kept ? y_pixels_per_metre : 0);
  // biClrUsed and biClrImportant stay 0: "all four", as CE's files say.
  for (size_t i = 0; i < palette.size(); ++i) {
    to_rgb_quad(palette[i], headers + layout::kPaletteOffset + i * layout::kRgbQuadBytes);
  }
}

void write_2bp(const TwoBitPicture& picture, const std::function<void(const uint8_t*, size_t)>& sink) {
  uint8_t headers[layout::kHeadersAndPaletteBytes];
  fill_2bp_headers(picture.width_, picture.height_, picture.palette, picture.x_pixels_per_metre_,
                   picture.y_pixels_per_metre_, headers);
  sink(headers, sizeof headers);
  // A positive height means bottom-up rows in a BMP, so the last row goes first: a height of 3
  // sends rows 2, 1, 0.
  for (uint32_t top = picture.height_; top-- > 0;) sink(picture.row(top), picture.stride_);
}

bool is_canonical_2bp(const uint8_t (&leading)[layout::kHeadersAndPaletteBytes], uint64_t file_size) {
  int32_t width = load_i32le(leading + layout::kWidthOffset);
  int32_t height = load_i32le(leading + layout::kHeightOffset);
  // Top-down rows are readable but not the form CE writes.
  if (height <= 0 || check_picture_size(width, height) != DecodeStatus::Ok) return false;
  std::array<Rgb, 4> palette;
  for (size_t i = 0; i < palette.size(); ++i) {
    const uint8_t* quad = leading + layout::kPaletteOffset + i * layout::kRgbQuadBytes;
    palette[i] = from_rgb_quad(quad);
  }
  uint8_t expected[layout::kHeadersAndPaletteBytes];
  // The file's own size, palette and resolution go in, so a resolution pair that would be written
  // as zeros makes the comparison fail.
  fill_2bp_headers(static_cast<uint32_t>(width), static_cast<uint32_t>(height), palette,
                   load_u32le(leading + layout::kXPelsPerMeterOffset),
                   load_u32le(leading + layout::kYPelsPerMeterOffset), expected);
  // Pixels are not looked at; a file cut short or with bytes after its last row fails on the size.
  return std::memcmp(expected, leading, sizeof expected) == 0 &&
         file_size == load_u32le(expected + layout::kFileSizeOffset);
}

}  // namespace ce2bp::cli
