// The size a PNG's IHDR claims, checked before any decoder allocates for it.
#pragma once

#include <string>

#include "cli/writing/byte_source.h"

namespace ce2bp::cli {

// Checks the size a PNG's IHDR claims before any decoder allocates for it:
// against the plug-in's size rule, and against the bytes present, which
// deflate can expand 1032 times at most. Empty when nothing in IHDR stands
// in the way (a malformed IHDR is left to the decoder to refuse).
std::string check_png_size(const ByteSource& bytes);

// The bytes the image data of a picture of these IHDR fields inflates to,
// filter bytes included, interlaced or not; 0 for fields no decoder takes.
uint64_t png_filtered_bytes(const uint8_t* fields);

// What reading a picture of these IHDR fields (kIhdrBytes of them)
// holds at once, at most: libpng's two stored rows, and the rows the
// reader takes from it, which for an interlaced picture are all of them.
// 0 for fields no decoder takes.
uint64_t png_reading_bytes(const uint8_t* fields);

}  // namespace ce2bp::cli
