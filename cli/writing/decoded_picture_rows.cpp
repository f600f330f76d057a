/*
 * Replays a decoded picture into a sink: begin gets the size, palette and resolution once, then
 * row gets one byte a pixel for each line. The first non-empty answer from the sink ends the
 * delivery and is returned unchanged, so a sink can also stop early this way.
 */
#include "cli/writing/decoded_picture_rows.h"

#include <new>
#include <vector>

#include "cli/terminal/refusal_words.h"
#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

std::string deliver_rows(const DecodedPicture& picture, RowSink& sink) {
  PictureFacts facts;
  facts.width = picture.width();
  facts.height = picture.rows();
  for (int i = 0; i < static_cast<int>(layout::kPaletteEntries); ++i) facts.palette.push_back(picture.colour(i));
  int32_t x_resolution = 0, y_resolution = 0;
  if (picture.resolution(&x_resolution, &y_resolution)) {
    facts.x_pixels_per_metre = static_cast<uint32_t>(x_resolution);
    facts.y_pixels_per_metre = static_cast<uint32_t>(y_resolution);
  }
  std::string error = sink.begin(facts);
  if (!error.empty()) return error;
  // One buffer is refilled for every row, so a sink must copy what it keeps beyond the call.
  std::vector<uint8_t> indexes;
  try {
    indexes.resize(facts.width);
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  for (uint32_t top = 0; top < facts.height; ++top) {
    const uint8_t* dib_row = picture.row_from_top(top);
    // The plug-in widened each pixel from 2 bits, so every value is 0 to 3.
    for (uint32_t x = 0; x < facts.width; ++x) indexes[x] = DecodedPicture::pixel(dib_row, x);
    error = sink.row(indexes.data());
    if (!error.empty()) return error;
  }
  return std::string();
}

}  // namespace ce2bp::cli
