// The 26-byte information record that tells the host a picture's size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp {

constexpr size_t kPictureInfoRecordBytes = 26;

// depth is the stored format's bits per pixel, whatever biBitCount says.
constexpr uint16_t kPictureInfoDepth = 2;

// Fills all eight fields of `record` from the 40-byte info header: origin 0,
// width and height as read (sign included), densities 1, depth 2, and no
// text attached.
void write_picture_info(const uint8_t* info_header, uint8_t* record);

}  // namespace ce2bp
