// show: each cell of the terminal is two pixels, the upper one in the
// foreground colour of an upper half block and the lower one in its
// background, checked cell by cell against the picture's own pixels.
#include <array>
#include <cstdio>
#include <optional>

#include "tests/cli/cli_fixture.h"

namespace ce2bp::test {
namespace {

using Colour = std::array<int, 3>;  // red, green, blue

struct Cell {
  Colour upper;
  std::optional<Colour> lower;  // none: the terminal's own background
  bool operator==(const Cell& other) const { return upper == other.upper && lower == other.lower; }
};

// The cells of each line after the caption, from the colour escapes the
// terminal received.
std::vector<std::vector<Cell>> cells_of(const std::string& screen) {
  std::vector<std::vector<Cell>> lines;
  std::vector<Cell> line;
  Colour foreground{-1, -1, -1};
  std::optional<Colour> background;
  size_t at = screen.find('\n');  // the caption
  for (++at; at < screen.size();) {
    if (screen.compare(at, 2, "\033[") == 0) {
      size_t end = screen.find('m', at);
      std::string code = screen.substr(at + 2, end - at - 2);
      int layer, red, green, blue;
      if (std::sscanf(code.c_str(), "%d;2;%d;%d;%d", &layer, &red, &green, &blue) == 4) {
        if (layer == 38) foreground = {red, green, blue};
        if (layer == 48) background = Colour{red, green, blue};
      } else if (code == "49" || code == "0") {
        background.reset();
      }
      at = end + 1;
    } else if (screen.compare(at, 3, "\xE2\x96\x80") == 0) {
      line.push_back({foreground, background});
      at += 3;
    } else if (screen[at] == '\n') {
      lines.push_back(line);
      line.clear();
      ++at;
    } else {
      ++at;  // the terminal's CR before each LF
    }
  }
  return lines;
}

Colour colour_of(const TestPicture& picture, uint32_t x, uint32_t top) {
  uint8_t index = picture.pixels[stored_row(picture, top) * picture.width + x];
  return {picture.palette[4 * index + 2], picture.palette[4 * index + 1], picture.palette[4 * index]};
}

TEST_F(CliTest, ShowDrawsTwoPixelsToACell) {
  if (windows_) GTEST_SKIP() << "the pseudo-terminal is native only";
  TestPicture picture = patterned(4, 3);
  picture.palette = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 100, 110, 120, 0};
  put("in.2bp", encode_2bp(picture));
  Outcome shown = run_in_terminal("show in.2bp");
  ASSERT_EQ(shown.status, 0) << shown.out;
  ASSERT_EQ(shown.out.rfind("in.2bp: 4 x 3\r\n", 0), 0u) << shown.out;
  std::vector<std::vector<Cell>> expected(2);
  for (uint32_t x = 0; x < 4; ++x) {
    expected[0].push_back({colour_of(picture, x, 0), colour_of(picture, x, 1)});
    // An odd last row has no pixel beneath it.
    expected[1].push_back({colour_of(picture, x, 2), std::nullopt});
  }
  EXPECT_EQ(cells_of(shown.out), expected);
}

TEST_F(CliTest, ShowScalesByWholeFactors) {
  if (windows_) GTEST_SKIP() << "the pseudo-terminal is native only";
  TestPicture wide = patterned(8, -4);
  put("wide.2bp", encode_2bp(wide));
  // Eight pixels into four columns: every second pixel of every second row.
  Outcome down = run_in_terminal("show --width 4 wide.2bp");
  ASSERT_EQ(down.status, 0) << down.out;
  std::vector<std::vector<Cell>> halved(1);
  for (uint32_t x = 0; x < 4; ++x) halved[0].push_back({colour_of(wide, 2 * x, 0), colour_of(wide, 2 * x, 2)});
  EXPECT_EQ(cells_of(down.out), halved);

  TestPicture icon = patterned(2, 1);
  put("icon.2bp", encode_2bp(icon));
  Outcome up = run_in_terminal("show --scale 2 icon.2bp");
  ASSERT_EQ(up.status, 0) << up.out;
  std::vector<std::vector<Cell>> doubled(1);
  for (uint32_t x = 0; x < 4; ++x) doubled[0].push_back({colour_of(icon, x / 2, 0), colour_of(icon, x / 2, 0)});
  EXPECT_EQ(cells_of(up.out), doubled);
}

TEST_F(CliTest, ShowDrawsIntoAPipeUnlessColourIsOff) {
  put("in.2bp", encode_2bp(sample_picture()));
  Outcome piped = run("show in.2bp");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("\xE2\x96\x80"), std::string::npos);
  for (const char* setup : {"NO_COLOR=1", ""}) {
    Outcome plain = run(std::string("show ") + (*setup ? "" : "--no-color ") + "in.2bp", setup);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "in.2bp: 2-bit bitmap, 37 x 5, bottom row first, palette #000000 #ff0000 #0000ff #ffffff\n");
    EXPECT_NE(plain.err.find("colour is off"), std::string::npos) << plain.err;
  }
}

}  // namespace
}  // namespace ce2bp::test
