// The plug-in's size rule: which widths and heights it decodes at all,
// whatever the file holds. GetPicture plans with it, and the command checks
// every picture it writes against it, so that each 2bp it makes is one the
// plug-in accepts.
#pragma once

#include <cstdint>

#include "reader/decode_status.h"

namespace ce2bp {

// Ok when a picture of biWidth `width` and biHeight `height` (negative:
// top row first) passes the rule: a positive width, a height that is not 0
// and has a magnitude, and neither the stored rows nor the 4-bit DIB rows
// passing 0x7FFFFFFF bytes. Checked in 64 bits, so nothing can wrap.
DecodeStatus check_picture_size(int64_t width, int64_t height);

}  // namespace ce2bp
