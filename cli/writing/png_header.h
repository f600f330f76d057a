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

}  // namespace ce2bp::cli
