// Writes 2bp pictures for the demo, the benchmarks and the fuzzer's seed
// corpus:
//   make_2bp sample OUT          the bundled 240 x 320 demo picture
//   make_2bp pattern W H OUT     a W x H picture of mixed pixels
//   make_2bp corpus DIR          valid pictures of many shapes
//   make_2bp screens N DIR       N different 240 x 320 pictures, for batch runs
//   make_2bp text W H SEED OUT   a W x H page of text in a made-up script
//   make_2bp noise W H SEED OUT  a W x H picture of random pixels
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/bitmap_writer.h"

using ce2bp::test::TestPicture;

namespace {

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) return true;
  std::fprintf(stderr, "make_2bp: cannot write %s\n", path.c_str());
  return false;
}

// A Windows CE screen: a title bar, rings and a striped panel in four
// colours, stored bottom row first.
TestPicture sample() {
  constexpr int kWidth = 240;
  constexpr int kHeight = 320;
  TestPicture picture;
  picture.width = kWidth;
  picture.height = kHeight;
  // navy, teal, orange, cream as blue, green, red, reserved
  picture.palette = {48, 32, 24, 0, 128, 128, 0, 0, 0, 160, 255, 0, 230, 245, 250, 0};
  picture.size_image = 60 * kHeight;
  picture.pixels.resize(kWidth * kHeight);
  for (int top = 0; top < kHeight; ++top) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t value = 3;
      double ring = std::hypot(x - 120.0, top - 130.0);
      if (top < 26) value = 0;
      else if (x < 4 || x >= kWidth - 4 || top >= kHeight - 4) value = 0;
      else if (ring < 84 && static_cast<int>(ring) / 12 % 2 == 0) value = 1;
      else if (top >= 236 && top < 300 && x >= 24 && x < 216) value = (x + top) / 8 % 2 ? 2 : 3;
      if (top >= 8 && top < 18 && x >= 10 && x < 90 && (x / 6) % 2 == 0) value = 2;
      int stored_row = kHeight - 1 - top;
      picture.pixels[stored_row * kWidth + x] = value;
    }
  }
  return picture;
}

int corpus(const std::string& directory) {
  struct Shape {
    int32_t width, height;
    uint32_t off_bits;
  };
  // Sizes around the stride roundings, top-down pictures and bfOffBits gaps.
  const Shape shapes[] = {{1, 1, 70},  {5, 1, 70},   {17, 2, 70},  {16, 4, 96},
                          {3, -3, 70}, {33, -2, 80}, {8, 8, 70},   {240, 2, 70},
                          {63, 5, 128}, {4, 1, 70},  {129, 3, 74}, {2, 17, 70}};
  int index = 0;
  for (const Shape& shape : shapes) {
    TestPicture picture = ce2bp::test::patterned(shape.width, shape.height);
    picture.off_bits = shape.off_bits;
    picture.spare_pixel = static_cast<uint8_t>(index % 4);
    picture.last_row_padded = index % 3 != 0;
    std::string name = directory + "/seed-" + std::to_string(index++) + ".2bp";
    if (!write(name, ce2bp::test::encode_2bp(picture))) return 1;
  }
  return 0;
}

// N screens of the sample's size, each with its pixels shifted by its
// number so that no two are alike.
int screens(int count, const std::string& directory) {
  TestPicture base = ce2bp::test::patterned(240, 320);
  for (int index = 0; index < count; ++index) {
    TestPicture picture = base;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      picture.pixels[i] = base.pixels[(i + static_cast<size_t>(index) * 7) % base.pixels.size()];
    }
    char name[32];
    std::snprintf(name, sizeof name, "/screen-%04d.2bp", index);
    if (!write(directory + name, ce2bp::test::encode_2bp(picture))) return 1;
  }
  return 0;
}

// A screen of text, as a Windows CE inbox or document shows it: a title
// bar, then lines of words on a cream ground, in glyphs of 5 x 7 pixels
// drawn once from the seed, a word now and then in another colour. What
// PNG's deflate meets in a real screen: short runs that repeat at a
// distance, not the one pattern that `pattern` and `screens` repeat.
TestPicture text(int32_t width, int32_t height, unsigned seed) {
  constexpr int kGlyphs = 64, kGlyphWidth = 5, kGlyphHeight = 7, kAdvance = 6, kLine = 11;
  constexpr int kTitleRows = 20;
  std::mt19937 random(seed);
  std::vector<uint8_t> glyphs(kGlyphs * kGlyphWidth * kGlyphHeight);
  for (uint8_t& ink : glyphs) ink = random() % 5 < 2;
  TestPicture picture = ce2bp::test::patterned(width, height);
  std::fill(picture.pixels.begin(), picture.pixels.end(), 3);
  auto put = [&](int x, int top, uint8_t value) {
    if (x < width && top < height) picture.pixels[static_cast<size_t>(height - 1 - top) * width + x] = value;
  };
  for (int top = 0; top < kTitleRows && top < height; ++top) {
    for (int x = 0; x < width; ++x) put(x, top, 0);
  }
  for (int line = kTitleRows + 4; line + kGlyphHeight <= height; line += kLine) {
    int x = 4 + static_cast<int>(random() % 3) * kAdvance * 2;  // an indent now and then
    int end = width - 4 - static_cast<int>(random() % (width / 4 + 1));
    while (x + kAdvance <= end) {
      int letters = 1 + static_cast<int>(random() % 8);
      uint8_t colour = random() % 12 == 0 ? static_cast<uint8_t>(1 + random() % 2) : 0;
      for (int i = 0; i < letters && x + kAdvance <= end; ++i, x += kAdvance) {
        const uint8_t* glyph = &glyphs[(random() % kGlyphs) * kGlyphWidth * kGlyphHeight];
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
          for (int gx = 0; gx < kGlyphWidth; ++gx) {
            if (glyph[gy * kGlyphWidth + gx]) put(x + gx, line + gy, colour);
          }
        }
      }
      x += kAdvance;  // the space between words
    }
  }
  return picture;
}

TestPicture noise(int32_t width, int32_t height, unsigned seed) {
  TestPicture picture = ce2bp::test::patterned(width, height);
  std::mt19937 random(seed);
  for (uint8_t& pixel : picture.pixels) pixel = static_cast<uint8_t>(random() & 3);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sample" && argc == 3) return write(argv[2], ce2bp::test::encode_2bp(sample())) ? 0 : 1;
  if (mode == "pattern" && argc == 5) {
    TestPicture picture = ce2bp::test::patterned(std::atoi(argv[2]), std::atoi(argv[3]));
    return write(argv[4], ce2bp::test::encode_2bp(picture)) ? 0 : 1;
  }
  if ((mode == "text" || mode == "noise") && argc == 6) {
    auto make = mode == "text" ? text : noise;
    TestPicture picture = make(std::atoi(argv[2]), std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[4])));
    return write(argv[5], ce2bp::test::encode_2bp(picture)) ? 0 : 1;
  }
  if (mode == "corpus" && argc == 3) return corpus(argv[2]);
  if (mode == "screens" && argc == 4) return screens(std::atoi(argv[2]), argv[3]);
  std::fprintf(stderr,
               "usage: make_2bp sample OUT | pattern W H OUT | text W H SEED OUT | noise W H SEED OUT |"
               " corpus DIR | screens N DIR\n");
  return 2;
}
