// Tells a 2-bit Windows bitmap from other files by its signature, plane
// count and bit count. This is the only place where the format is tested.
#pragma once

#include <cstdint>

namespace ce2bp {

// Reads at most the first layout::kRecognitionBytes bytes of `leading`, and
// stops at the first value that differs, so a caller's buffer is never read
// further than the comparison needs.
bool is_2bit_bitmap(const uint8_t* leading);

// The refusal in words for a file that is_2bit_bitmap does not recognise.
const char* describe_unrecognised();

}  // namespace ce2bp
