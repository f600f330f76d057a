// The 26-byte information record that tells the host a picture's size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp {

constexpr size_t kPictureInfoRecordBytes = 26;

// Field offsets in the record. The fields are packed, so the text handle at
// 22 is not 4-byte aligned and is written byte by byte.
namespace info_record {
constexpr size_t kOriginX = 0;
constexpr size_t kOriginY = 4;
constexpr size_t kWidth = 8;
constexpr size_t kHeight = 12;
constexpr size_t kDensityX = 16;
constexpr size_t kDensityY = 18;
constexpr size_t kDepth = 20;
constexpr size_t kTextInfo = 22;
}  // namespace info_record

// depth is the stored format's bits per pixel, whatever biBitCount says.
constexpr uint16_t kPictureInfoDepth = 2;

// Fills all eight fields of `record` from the 40-byte info header: origin 0,
// width and height as read (sign included), densities 1, depth 2, and no
// text attached.
void write_picture_info(const uint8_t* info_header, uint8_t* record);

}  // namespace ce2bp
