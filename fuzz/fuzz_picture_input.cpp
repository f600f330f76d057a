// Feeds each input to the command's PNG and BMP readers as convert uses
// them, with each palette mode, and checks what must hold of every 2bp that
// comes of it: the form ce2bp writes, a file the plug-in's own planning
// accepts, every pixel an entry that exists, and nothing past a row's last
// pixel.
//
// Built twice. The fast target refuses, once the mapping has accepted a
// picture's facts, any picture past CE2BP_FUZZ_PIXEL_BUDGET pixels: a few
// hundred bytes of deflate or RLE expand to millions of pixels, whose
// dithering took nearly all of the fuzzer's time; it chooses colours only
// for pictures within CE2BP_FUZZ_CHOOSE_PIXEL_BUDGET. The large target, whose
// budget is every size, keeps the paths of large pictures, where the memory
// faults of this direction have lain (row buffers of wide pictures whose
// sizes wrapped).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/writing/colour_quantiser.h"
#include "cli/writing/palette_mapping.h"
#include "cli/writing/picture_readers.h"
#include "cli/writing/picture_signatures.h"
#include "cli/writing/two_bit_writer.h"
#include "fuzz/require.h"
#include "reader/decoder.h"

using namespace ce2bp::cli;
using ce2bp::Rgb;

namespace {

constexpr uint64_t kPixelBudget = CE2BP_FUZZ_PIXEL_BUDGET;
// choose's rounds grow with the colours of a picture, up to 32,768 cells,
// and took most of the fast target's time on pictures of many; it still
// meets more colours than are counted one by one.
constexpr uint64_t kChoosePixelBudget = CE2BP_FUZZ_CHOOSE_PIXEL_BUDGET;

// The mapping's own checks first, so that the fast target still meets its
// refusals of sizes the plug-in cannot take, then the budget.
class BudgetedSink : public RowSink {
 public:
  BudgetedSink(RowSink& inner, uint64_t budget) : inner_(inner), budget_(budget) {}
  std::string begin(const PictureFacts& facts) override {
    std::string refusal = inner_.begin(facts);
    if (refusal.empty() && uint64_t{facts.width} * facts.height > budget_) {
      refusal = "over the fuzzing budget of pixels";
    }
    return refusal;
  }
  std::string row(const uint8_t* pixels) override { return inner_.row(pixels); }

 private:
  RowSink& inner_;
  uint64_t budget_;
};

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
  auto read = [&](Rgb background, RowSink& inner, uint64_t budget) {
    BudgetedSink sink(inner, budget);
    return png ? read_png(bytes, background, sink) : read_bmp(bytes, background, sink);
  };
  PaletteChoice choices[4];
  parse_palette("auto", &choices[0]);
  parse_palette("gray", &choices[1]);
  parse_palette("#102030,#ffffff,#ff0000,#00ff00", &choices[2]);
  choices[2].dither = true;
  choices[2].background = Rgb{0, 0, 0};
  // choose, as convert does it: the colours counted on a first reading,
  // the rows mapped to them on a second.
  size_t tried = 3;
  ColourQuantiser quantiser;
  if (read(Rgb{255, 255, 255}, quantiser, kChoosePixelBudget).empty()) {
    choices[3].kind = PaletteChoice::Kind::Given;
    choices[3].entries = quantiser.choose(&choices[3].colours);
    REQUIRE(choices[3].entries >= 1 && choices[3].entries <= 4);
    choices[3].dither = size % 2 == 0;
    tried = 4;
  }
  for (size_t i = 0; i < tried; ++i) {
    const PaletteChoice& choice = choices[i];
    TwoBitPicture picture;
    PaletteMapping mapping(choice, &picture);
    std::string error = read(choice.background, mapping, kPixelBudget);
    if (error.empty()) error = mapping.finish();
    if (!error.empty()) continue;
    REQUIRE(picture.rows_added() == picture.height());
    check_written(picture);
  }
  return 0;
}
