/*
 * Tells PNG and BMP input apart by its leading bytes alone; nothing after the signature is
 * checked.
 */
#include "cli/writing/picture_signatures.h"

#include <cstring>

#include "cli/reading/png_layout.h"
#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

bool looks_like_png(const uint8_t* leading, uint64_t size) {
  // The size test comes first, so a shorter input answers false before memcmp reads it.
  return size >= sizeof kPngSignature && std::memcmp(leading, kPngSignature, sizeof kPngSignature) == 0;
}

bool looks_like_bmp(const uint8_t* leading, uint64_t size) {
  return size >= 2 && load_u16le(leading + layout::kTypeOffset) == layout::kBitmapSignature;
}

}  // namespace ce2bp::cli
