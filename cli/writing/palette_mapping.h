// Turns the rows of a decoded picture into the 2-bit rows of a 2bp, with
// the palette chosen: the picture's own four colours or fewer (auto), or the
// nearest of four given colours in a perceptual measure, with the error
// spread by Floyd-Steinberg when asked. Integer arithmetic throughout, so
// that every build gives the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/writing/palette_choice.h"
#include "cli/writing/picture_rows.h"
#include "cli/writing/seen_colours.h"
#include "cli/writing/two_bit_writer.h"

namespace ce2bp::cli {

class PaletteMapping : public RowSink {
 public:
  PaletteMapping(const PaletteChoice& choice, TwoBitPicture* out) : choice_(choice), out_(out) {}

  // Refuses a picture the plug-in's size rule refuses, before any row is
  // kept.
  std::string begin(const PictureFacts& facts) override;
  std::string row(const uint8_t* pixels) override;
  // After the last row: puts the palette in its final order, or says why
  // the picture has no 2bp (too many colours for auto).
  std::string finish();

  // What a mapping may hold beside the 2bp it makes, for a picture `width`
  // pixels wide: the table of colours seen and, when dithering, a row of
  // error terms.
  static uint64_t working_bytes(uint32_t width, bool dither);

 private:
  std::string start(const PictureFacts& facts);
  std::string map_row(const uint8_t* pixels);
  uint8_t slot_for(Rgb colour);
  void map_row_auto(const uint8_t* pixels, uint8_t* out);
  void map_row_nearest(const uint8_t* pixels, uint8_t* out);
  void map_row_dithered(const uint8_t* pixels, uint8_t* out);
  Rgb pixel_colour(const uint8_t* pixels, uint32_t x) const;
  uint8_t nearest_cached(Rgb colour);

  const PaletteChoice& choice_;
  TwoBitPicture* out_;
  PictureFacts facts_;
  bool indexed_ = false;
  // auto: the colours met so far, in the order met, and for an indexed
  // picture the slot of each palette entry (-1 before it is met).
  std::vector<Rgb> slots_;
  std::vector<int> slot_of_entry_;
  bool overflowed_ = false;
  std::vector<bool> entries_used_;    // indexed, once past four colours
  SeenColours colours_seen_;          // true colour, once past four
  // given palette: the nearest entry of each palette entry of the picture.
  std::vector<uint8_t> nearest_of_entry_;
  // given palette, true colour: the last colour of each bucket and its entry.
  std::unique_ptr<uint32_t[]> cache_keys_;
  std::unique_ptr<uint8_t[]> cache_entries_;
  // dithering: the error carried into the next row, per channel, in
  // sixteenths. One row serves both rows: each column is read for this row
  // before the row below is written there. A column collects at most 16
  // sixteenths of errors of at most 255, so 16 bits hold it; two rows of
  // 32-bit terms took 24 bytes a pixel, which a wide strip could not have.
  std::vector<int16_t> error_below_;
};

}  // namespace ce2bp::cli
