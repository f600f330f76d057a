/*
 * Feeds a decoded picture to a RowSink: begin() gets the size, palette and resolution, then row()
 * gets one row at a time, top row first, with a palette index in each byte. The first error the
 * sink answers ends the work and is passed on; an empty string means that every row was delivered.
 */
#include "cli/decoded_picture_rows.h"

#include <new>
#include <vector>

#include "reader/bitmap_layout.h"
#include "reader/byte_order.h"

namespace ce2bp::cli {

std::string deliver_rows(const DecodedPicture& picture, RowSink& sink) {
  PictureFacts facts;
  facts.width = static_cast<uint32_t>(picture.width());
  facts.height = picture.rows();
  for (int i = 0; i < static_cast<int>(layout::kPaletteEntries); ++i) {
    const uint8_t* quad = picture.colour(i);
    facts.palette.push_back(Rgb{quad[2], quad[1], quad[0]});
  }
  int32_t x_resolution = load_i32le(picture.header() + layout::in_info_header(layout::kXPelsPerMeterOffset));
  int32_t y_resolution = load_i32le(picture.header() + layout::in_info_header(layout::kYPelsPerMeterOffset));
  // Each axis is kept or zeroed on its own, whereas resolution() turns both down when one is not
  // positive.
  facts.x_pixels_per_metre = x_resolution > 0 ? static_cast<uint32_t>(x_resolution) : 0;
  facts.y_pixels_per_metre = y_resolution > 0 ? static_cast<uint32_t>(y_resolution) : 0;
  std::string error = sink.begin(facts);
  if (!error.empty()) return error;
  std::vector<uint8_t> indexes;
  try {
    indexes.resize(facts.width);
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  }
  size_t stride = picture.stride();
  for (uint32_t top = 0; top < facts.height; ++top) {
    // A bottom-up bitmap stores its last row first: of 240 rows, the top one is stored row 239.
    uint32_t stored = picture.top_down() ? top : facts.height - 1 - top;
    const uint8_t* dib_row = picture.bits() + stored * stride;
    // Two 4-bit pixels a byte, the left one high; the plug-in widened each
    // from 2 bits, so every value is 0 to 3.
    for (uint32_t x = 0; x < facts.width; ++x) indexes[x] = (x % 2 ? dib_row[x / 2] : dib_row[x / 2] >> 4) & 0x0F;
    // The same buffer is refilled for the next row, so a sink that needs these indexes later has
    // to copy them.
    error = sink.row(indexes.data());
    if (!error.empty()) return error;
  }
  return std::string();
}

}  // namespace ce2bp::cli
