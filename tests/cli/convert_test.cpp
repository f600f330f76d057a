// convert: what the written pictures hold, and what a batch says and answers
// when some of its files cannot be converted.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/cli/cli_fixture.h"

namespace ce2bp::test {
namespace {

namespace fs = std::filesystem;

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Nibble x of a DIB row by the 4-bit rule.
uint8_t dib_pixel(const std::vector<uint8_t>& bmp, size_t row_start, uint32_t x) {
  uint8_t byte = bmp[row_start + x / 2];
  return x % 2 ? byte & 0x0F : byte >> 4;
}

TEST_F(CliTest, ConvertsToABmpThatSaysOnlyWhatItHolds) {
  // Source headers that describe the 2-bit file, or nothing sensible at all,
  // must not reach the BMP: only size, row order and resolution do.
  struct Case {
    const char* name;
    uint32_t info_size;
    int32_t width, height;
    uint32_t compression, colours_used, colours_important;
  };
  const Case cases[] = {
      {"plain", 40, 37, 5, 0, 4, 0},
      {"biSize 108", 108, 37, 5, 0, 0, 0},
      {"top-down", 40, 37, -5, 0, 4, 4},
      {"claims RLE and 2^31 colours", 40, 37, 5, 2, 0x7FFFFFFF, 0x7FFFFFFF},
      // Past the output's 64 KiB buffer, the rows go to the file directly.
      {"more than 64 KiB of pixels", 40, 641, -300, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPicture picture = patterned(c.width, c.height);
    picture.palette = sample_picture().palette;
    picture.info_size = c.info_size;
    picture.height = c.height;
    std::vector<uint8_t> source = encode_2bp(picture);
    put_u32(source, 30, c.compression);
    put_u32(source, 38, 2835);
    put_u32(source, 42, 1417);
    put_u32(source, 46, c.colours_used);
    put_u32(source, 50, c.colours_important);
    put("in.2bp", source);
    Outcome result = run("convert --force in.2bp out.bmp");
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<uint8_t> bmp = get("out.bmp");
    const uint32_t width = static_cast<uint32_t>(c.width), rows = rows_of(picture);
    const uint32_t stride = (width * 4 + 31) / 32 * 4;  // 4 bits a pixel, rounded up to 4 bytes
    ASSERT_EQ(bmp.size(), 14u + 40u + 64u + stride * rows);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), bmp.size());           // bfSize
    EXPECT_EQ(le32(bmp, 10), 118u);                // bfOffBits: after 16 colours
    EXPECT_EQ(le32(bmp, 14), 40u);                 // biSize
    EXPECT_EQ(le32(bmp, 18), width);               // biWidth
    EXPECT_EQ(static_cast<int32_t>(le32(bmp, 22)), c.height);
    EXPECT_EQ(le16(bmp, 26), 1);                   // biPlanes
    EXPECT_EQ(le16(bmp, 28), 4);                   // biBitCount
    EXPECT_EQ(le32(bmp, 30), 0u);                  // BI_RGB
    EXPECT_EQ(le32(bmp, 34), stride * rows);       // biSizeImage
    EXPECT_EQ(le32(bmp, 38), 2835u);
    EXPECT_EQ(le32(bmp, 42), 1417u);
    EXPECT_EQ(le32(bmp, 46), 16u);                 // the colours written
    EXPECT_EQ(le32(bmp, 50), 0u);
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 70),
              std::vector<uint8_t>(picture.palette.begin(), picture.palette.end()));
    EXPECT_EQ(std::count(bmp.begin() + 70, bmp.begin() + 118, 0), 48);
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        ASSERT_EQ(dib_pixel(bmp, 118 + y * stride, x), picture.pixels[y * width + x]) << x << "," << y;
      }
    }

    ForeignRead read = read_with_pillow(at("out.bmp"));
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.mode, "P");
    ASSERT_EQ(read.width, width);
    ASSERT_EQ(read.height, rows);
    EXPECT_EQ(read.palette, (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255}));
    ASSERT_EQ(read.indexes.size(), size_t{width} * rows);
    for (uint32_t top = 0; top < rows; ++top) {
      for (uint32_t x = 0; x < width; ++x) {
        ASSERT_EQ(read.indexes[top * width + x], picture.pixels[stored_row(picture, top) * width + x])
            << x << "," << top;
      }
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"in.2bp", "out.bmp"})) << "a temporary file was left";
  }
}

std::vector<uint8_t> read_png(const fs::path& path, png_uint_32* width, png_uint_32* height,
                              int* bit_depth, std::vector<png_color>* palette) {
  FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) return {};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  std::vector<uint8_t> indexes;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    int colour_type;
    png_get_IHDR(png, info, width, height, bit_depth, &colour_type, nullptr, nullptr, nullptr);
    png_colorp colours;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    palette->assign(colours, colours + count);
    png_set_packing(png);  // one index per byte from here on
    indexes.resize(static_cast<size_t>(*width) * *height);
    for (png_uint_32 y = 0; y < *height; ++y) png_read_row(png, &indexes[y * *width], nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return indexes;
}

TEST_F(CliTest, ConvertsToAnIndexedTwoBitPngTopRowFirst) {
  // A strip wider than libpng's default limit of a million pixels is still
  // a valid PNG. (The Windows Imaging Component writes the PNG on Windows.)
  struct Case {
    int32_t width, height;
  };
  // Widths of 4k + 1, 2 and 3 end their rows inside a byte; 103 packs 16
  // bytes of a row at once and then 9 and 3 pixels one by one; more than
  // 64 KiB of pixels pass the output's buffer.
  std::vector<Case> cases = {{37, 5}, {37, -5}, {41, 3}, {42, 3}, {43, -3}, {103, -3}, {640, 480}};
  // Wine's imaging component encodes with libpng at its default limit of a
  // million pixels a row, which is Wine's to lift, not the command's.
  if (!windows_) cases.push_back({1000001, 1});
  // Past 8 MiB of rows the native writer streams them through zlib instead
  // of compressing them whole.
  if (!windows_) cases.push_back({4099, 8200});
  for (Case c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TestPicture picture = patterned(c.width, c.height);
    picture.palette = sample_picture().palette;
    // A last column that is not 0, so that a wrong shift at a row's end shows.
    for (uint32_t row = 0; row < rows_of(picture); ++row) picture.pixels[(row + 1) * uint64_t(c.width) - 1] = 1 + row % 3;
    put("in.2bp", encode_2bp(picture));
    Outcome result = run("convert --force in.2bp out.png");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    png_uint_32 width = 0, rows = 0;
    int depth = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> indexes = read_png(at("out.png"), &width, &rows, &depth, &palette);
    ASSERT_EQ(width, static_cast<uint32_t>(c.width));
    ASSERT_EQ(rows, rows_of(picture));
    EXPECT_EQ(depth, 2);
    ASSERT_EQ(palette.size(), 4u);
    EXPECT_EQ(palette[1].red, 255);
    EXPECT_EQ(palette[2].blue, 255);
    for (uint32_t top = 0; top < rows; ++top) {
      for (uint32_t x = 0; x < width; ++x) {
        ASSERT_EQ(indexes[top * width + x], picture.pixels[stored_row(picture, top) * width + x])
            << x << "," << top;
      }
    }
  }
}

TEST_F(CliTest, EachBadFileGetsOneLineAndTheOthersAreStillConverted) {
  std::vector<uint8_t> good = encode_2bp(sample_picture());
  std::vector<uint8_t> four_bit = good;
  put_u16(four_bit, 28, 4);
  put("short.2bp", std::vector<uint8_t>(good.begin(), good.end() - 30));
  put("palette.2bp", std::vector<uint8_t>(good.begin(), good.begin() + 60));
  put("four.2bp", four_bit);
  fs::create_directory(at("folder.2bp"));
  put("z.2bp", good);
  fs::create_directory(at("out"));
  // The file that converts comes last, so that its success cannot hide the
  // failures before it.
  // (--to bmp: without it a 4-bit BMP would be made into a 2bp.)
  Outcome result = run("convert --to bmp short.2bp palette.2bp four.2bp missing.2bp folder.2bp z.2bp -o out");
  EXPECT_EQ(result.status, 1);
  const char* expected[] = {
      "ce2bp: short.2bp: file ends before its pixel rows\n",
      "ce2bp: palette.2bp: file ends inside its colour table\n",
      // A 4-bit BMP: what it could be made into is said too.
      "ce2bp: four.2bp: not a 2-bit bitmap: a PNG or BMP picture is made into a 2bp",
      "ce2bp: missing.2bp: cannot open: ",
      "ce2bp: folder.2bp: not a regular file\n",
  };
  for (const char* line : expected) EXPECT_NE(result.err.find(line), std::string::npos) << line << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 5) << result.err;
  EXPECT_EQ(files("out"), (std::vector<std::string>{"z.bmp"})) << "failed files left output behind";
}

TEST_F(CliTest, ABatchNeverReplacesItsOwnOutput) {
  TestPicture first = sample_picture();
  TestPicture second = patterned(8, 2);
  fs::create_directories(at("a"));
  fs::create_directories(at("b"));
  fs::create_directories(at("out"));
  put("a/pic.2bp", encode_2bp(first));
  put("b/pic.2bp", encode_2bp(second));
  for (const char* force : {"", "--force "}) {
    SCOPED_TRACE(force);
    fs::remove(at("out/pic.bmp"));
    Outcome result = run(std::string("convert ") + force + "a/pic.2bp b/pic.2bp -o out");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("b/pic.2bp: not converted: " + joined("out/pic.bmp") + " is the output of a/pic.2bp"),
              std::string::npos)
        << result.err;
    std::vector<uint8_t> bmp = get("out/pic.bmp");
    ASSERT_GE(bmp.size(), 26u);
    EXPECT_EQ(le32(bmp, 18), 37u) << "the first picture was replaced";
  }
  // Names that differ only in spelling reach one file: by the path (a
  // doubled slash, told before any job runs), and through a folder that is
  // the output folder itself, which only the file's identity tells, and
  // which only --force could let through.
  fs::create_directories(at("card/zz"));
  put("card/pic.2bp", encode_2bp(first));
  put("card/zz/pic.2bp", encode_2bp(second));
  fs::remove_all(at("out"));
  fs::create_directories(at("out"));
  fs::create_directory_symlink(".", at("out/zz"));
  struct Spelling {
    const char* arguments;
    const char* first;
    int32_t first_width;
  };
  const Spelling spellings[] = {
      {"convert -j 4 -r card/zz card/pic.2bp -o out/", "card/zz/pic.2bp", 8},
      // The walk puts the system's separator after "card" (a backslash
      // on Windows).
      {"convert --force -j 1 -r card/ -o out", "card/pic.2bp", 37},
  };
  for (const Spelling& c : spellings) {
    SCOPED_TRACE(c.arguments);
    fs::remove(at("out/pic.bmp"));
    Outcome result = run(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(std::string("is the output of ") + c.first + " in this run"), std::string::npos)
        << result.err;
    std::vector<uint8_t> bmp = get("out/pic.bmp");
    ASSERT_GE(bmp.size(), 26u);
    EXPECT_EQ(le32(bmp, 18), static_cast<uint32_t>(c.first_width)) << "the first picture was replaced";
  }
}

// (What is a mistake is tabled with the other command-line mistakes.)
TEST_F(CliTest, WhatOnlyLooksLikeAMistakeIsDone) {
  put("in.2bp", encode_2bp(sample_picture()));
  Outcome agreeing = run("convert in.2bp out.bmp --to bmp");
  EXPECT_EQ(agreeing.status, 0) << agreeing.err;
  Outcome upper_case = run("convert in.2bp UP.BMP");
  EXPECT_EQ(upper_case.status, 0) << upper_case.err;
  EXPECT_EQ(get("UP.BMP")[0], 'B');
  Outcome help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("convert"), std::string::npos);
  Outcome version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("ce2bp 1.0"), std::string::npos);
}

}  // namespace
}  // namespace ce2bp::test
