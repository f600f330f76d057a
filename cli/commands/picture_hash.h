// A fingerprint of what a picture looks like, for finding one picture that
// a card holds twice under other names, headers or palette orders: the
// SHA-256 of its width and height (each 32-bit little-endian), then of each
// pixel's colour as red, green and blue, rows from the top. Nothing else
// counts: not row padding, spare bits, unused palette entries or reserved
// bytes.
#pragma once

#include <string>

#include "cli/reading/decoded_picture.h"

namespace ce2bp::cli {

// Empty with `hash` in lower-case hexadecimal, else why there is none.
std::string picture_hash(const DecodedPicture& picture, std::string* hash);

}  // namespace ce2bp::cli
