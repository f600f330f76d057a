/*
 * Compares three 16-bit header fields and words the refusal.
 */
#include "reader/recognition.h"

#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp {

bool is_2bit_bitmap(const uint8_t* leading) {
  // The signature stays first, so a two-byte file with another signature is refused without
  // reading past its end.
  return load_u16le(leading + layout::kTypeOffset) == layout::kBitmapSignature &&
         load_u16le(leading + layout::kPlanesOffset) == layout::kPlanes &&
         load_u16le(leading + layout::kBitCountOffset) == layout::kStoredBitCount;
}

const char* describe_unrecognised() { return "not a 2-bit bitmap"; }

}  // namespace ce2bp
