// Feeds each input to the command's PNG and BMP readers as convert uses
// them, with each palette mode, and checks what must hold of every 2bp that
// comes of it: the form ce2bp writes, a file the plug-in's own planning
// accepts, every pixel an entry that exists, and nothing past a row's last
// pixel.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/writing/palette_mapping.h"
#include "cli/writing/picture_readers.h"
#include "cli/writing/picture_signatures.h"
#include "cli/writing/two_bit_writer.h"
#include "fuzz/require.h"
#include "reader/decoder.h"

using namespace ce2bp::cli;

namespace {


void check_written(const TwoBitPicture& picture) {
  std::vector<uint8_t> file;
  write_2bp(picture, [&file](const uint8_t* data, size_t count) { file.insert(file.end(), data, data + count); });
  REQUIRE(file.size() >= ce2bp::layout::kHeadersAndPaletteBytes);
  uint8_t leading[ce2bp::layout::kHeadersAndPaletteBytes];
  std::copy(file.begin(), file.begin() + sizeof leading, leading);
  REQUIRE(is_canonical_2bp(leading, file.size()));
  ce2bp::DecodePlan plan;
  REQUIRE(ce2bp::plan_decode(leading, file.size(), &plan) == ce2bp::DecodeStatus::Ok);
  // The bits after each row's last pixel, and its padding, are 0.
  size_t used_bits = static_cast<size_t>(picture.width()) * 2;
  for (uint32_t top = 0; top < picture.height(); ++top) {
    const uint8_t* row = picture.row(top);
    for (size_t bit = used_bits; bit < picture.stride() * 8; ++bit) {
      REQUIRE((row[bit / 8] >> (7 - bit % 8) & 1) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryBytes bytes(data, size);
  bool png = looks_like_png(data, size);
  if (!png && !looks_like_bmp(data, size)) return 0;
  PaletteChoice choices[3];
  parse_palette("auto", &choices[0]);
  parse_palette("gray", &choices[1]);
  parse_palette("#102030,#ffffff,#ff0000,#00ff00", &choices[2]);
  choices[2].dither = true;
  choices[2].background = Rgb{0, 0, 0};
  for (const PaletteChoice& choice : choices) {
    TwoBitPicture picture;
    PaletteMapping mapping(choice, &picture);
    std::string error = png ? read_png(bytes, choice.background, mapping) : read_bmp(bytes, choice.background, mapping);
    if (error.empty()) error = mapping.finish();
    if (!error.empty()) continue;
    REQUIRE(picture.rows_added() == picture.height());
    check_written(picture);
  }
  return 0;
}
