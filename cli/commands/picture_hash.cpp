#include "cli/commands/picture_hash.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cli/commands/hex_text.h"
#include "cli/system/sha256.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

namespace {

constexpr size_t kBytesPerPixel = 3;
constexpr size_t kPixelsPerDibByte = 2;
constexpr size_t kPairBytes = kPixelsPerDibByte * kBytesPerPixel;
// A row's colours are hashed a piece at a time: a picture 2^31 - 1 pixels
// wide would otherwise want 6 GiB of them beside its blocks, which no job
// budget counts.
constexpr size_t kDibBytesAPiece = 4096;

// Each DIB byte's two pixels as red, green, blue, red, green, blue: a row
// is expanded a byte at a time by copying six bytes.
using PairTable = std::array<std::array<uint8_t, kPairBytes>, 256>;

PairTable pair_table(const DecodedPicture& picture) {
  Rgb colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = picture.colour(i);
  PairTable table;
  for (int byte = 0; byte < 256; ++byte) {
    Rgb left = colours[byte >> 4], right = colours[byte & 0xF];
    table[byte] = {left.red, left.green, left.blue, right.red, right.green, right.blue};
  }
  return table;
}

}  // namespace

std::string picture_hash(const DecodedPicture& picture, std::string* hash) {
  Sha256 sha;
  if (!sha.error().empty()) return sha.error();
  uint8_t size[8];
  store_u32le(size, picture.width());
  store_u32le(size + 4, picture.rows());
  sha.add(size, sizeof size);
  PairTable table = pair_table(picture);
  uint32_t width = picture.width();
  size_t whole_bytes = width / kPixelsPerDibByte;
  std::array<uint8_t, kDibBytesAPiece * kPairBytes> colours;
  for (uint32_t top = 0; top < picture.rows(); ++top) {
    const uint8_t* dib_row = picture.row_from_top(top);
    for (size_t at = 0; at < whole_bytes; at += kDibBytesAPiece) {
      size_t count = std::min(kDibBytesAPiece, whole_bytes - at);
      uint8_t* out = colours.data();
      for (size_t i = 0; i < count; ++i, out += kPairBytes) std::memcpy(out, table[dib_row[at + i]].data(), kPairBytes);
      sha.add(colours.data(), count * kPairBytes);
    }
    // An odd width's last pixel: the high nibble of the row's last byte.
    if (width % kPixelsPerDibByte != 0) sha.add(table[dib_row[whole_bytes]].data(), kBytesPerPixel);
  }
  std::array<uint8_t, 32> digest = sha.digest();
  if (!sha.error().empty()) return sha.error();
  *hash = hex_text(digest.data(), digest.size());
  return {};
}

}  // namespace ce2bp::cli
