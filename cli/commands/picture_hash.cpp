#include "cli/commands/picture_hash.h"

#include <vector>

#include "cli/commands/hex_text.h"
#include "cli/commands/sha256.h"
#include "cli/writing/picture_rows.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

std::string picture_hash(const DecodedPicture& picture) {
  Sha256 hash;
  uint8_t size[8];
  store_u32le(size, picture.width());
  store_u32le(size + 4, picture.rows());
  hash.add(size, sizeof size);
  Rgb colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = picture.colour(i);
  std::vector<uint8_t> row(row_elements<uint8_t>(picture.width(), 3));
  for (uint32_t top = 0; top < picture.rows(); ++top) {
    const uint8_t* dib_row = picture.row_from_top(top);
    uint8_t* out = row.data();
    for (uint32_t x = 0; x < picture.width(); ++x) {
      Rgb colour = colours[DecodedPicture::pixel(dib_row, x)];
      *out++ = colour.red;
      *out++ = colour.green;
      *out++ = colour.blue;
    }
    hash.add(row.data(), row.size());
  }
  std::array<uint8_t, 32> digest = hash.digest();
  return hex_text(digest.data(), digest.size());
}

}  // namespace ce2bp::cli
