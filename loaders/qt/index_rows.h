// A stored 2bp row as one palette index a byte, the form of Qt's indexed
// pictures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp::loaders {

// Writes the first `width` pixels of `stored` (four a byte, the leftmost in
// the highest two bits) to `out`, one index from 0 to 3 a byte. Reads
// (width + 3) / 4 bytes and writes `width`.
void expand_indexes(const uint8_t* stored, size_t width, uint8_t* out);

}  // namespace ce2bp::loaders
