// The signatures of the pictures the writing direction reads: a PNG's
// eight bytes, a BMP's "BM".
#pragma once

#include <cstdint>

namespace ce2bp::cli {

// Whether the leading bytes are those of a PNG, or of a BMP of any kind.
bool looks_like_png(const uint8_t* leading, uint64_t size);
bool looks_like_bmp(const uint8_t* leading, uint64_t size);

}  // namespace ce2bp::cli
