// show: each cell of the terminal is two pixels, the upper one in the
// foreground colour of an upper half block and the lower one in its
// background, checked cell by cell against the picture's own pixels.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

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
  // An empty NO_COLOR asks for nothing.
  for (const char* setup : {"", "NO_COLOR="}) {
    Outcome piped = run("show in.2bp", setup);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(piped.out.find("\xE2\x96\x80"), std::string::npos) << setup;
  }
  for (const char* setup : {"NO_COLOR=1", ""}) {
    Outcome plain = run(std::string("show ") + (*setup ? "" : "--no-color ") + "in.2bp", setup);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "in.2bp: 2-bit bitmap, 37 x 5, bottom row first, palette #000000 #ff0000 #0000ff #ffffff\n");
    EXPECT_NE(plain.err.find("colour is off"), std::string::npos) << plain.err;
  }
}

}  // namespace
}  // namespace ce2bp::test

namespace ce2bp::test {
namespace {

// The lines of cells drawn and the width of the widest.
std::pair<size_t, size_t> drawn_size(const std::string& screen) {
  std::vector<std::vector<Cell>> lines = cells_of(screen);
  size_t widest = 0;
  for (const std::vector<Cell>& line : lines) widest = std::max(widest, line.size());
  return {lines.size(), widest};
}

TEST_F(CliTest, ShowFitsTheRoomItHasAndRefusesAScaleThatDoesNot) {
  put("wide.2bp", encode_2bp(patterned(81, 2)));
  put("square.2bp", encode_2bp(patterned(100, 100)));
  put("tall.2bp", encode_2bp(patterned(10, 40)));
  struct Case {
    const char* arguments;
    const char* setup;
    size_t lines, columns;
  };
  const Case cases[] = {
      {"show --width 80 wide.2bp", "", 1, 41},                    // 81 pixels do not divide into 80
      {"show square.2bp", "COLUMNS=50 LINES=11", 10, 20},         // the height decides, caption included
      {"show square.2bp", "COLUMNS=50", 25, 50},                  // a pipe has no height
      {"show --height 6 tall.2bp", "", 5, 3},
      {"show --scale 3 tall.2bp", "COLUMNS=30 LINES=5", 60, 30},  // a scaled picture may scroll
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Outcome shown = run(c.arguments, c.setup);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(drawn_size(shown.out), std::make_pair(c.lines, c.columns));
  }
  Outcome too_wide = run("show --scale 20 tall.2bp", "COLUMNS=80");
  EXPECT_EQ(too_wide.status, 1);
  EXPECT_EQ(too_wide.err, "ce2bp: tall.2bp: --scale 20 draws 200 columns and 80 fit: the largest scale that fits is 8\n");
  EXPECT_EQ(run("show --scale 2 --width 10 tall.2bp").status, 2);
  Outcome dumb = run("show tall.2bp", "TERM=dumb");
  EXPECT_EQ(dumb.status, 0);
  EXPECT_EQ(dumb.out.find('\033'), std::string::npos) << "a dumb terminal takes no escapes";
}

TEST_F(CliTest, ShowDrawsALargePictureInTheMemoryOfARow) {
  if (!limits_apply_) GTEST_SKIP() << "ulimit limits the native process, unsanitized and not emulated";
  put("large.2bp", encode_2bp(patterned(2048, 2048)));
  // Its drawing is about 80 MB of escapes, more than the limit leaves.
  Outcome shown = run("show --width 2048 large.2bp", "ulimit -v 100000;", "/dev/null");
  EXPECT_EQ(shown.status, 0) << shown.err;
}

TEST_F(CliTest, AnInterruptedShowPutsTheTerminalRight) {
  if (windows_) GTEST_SKIP() << "the pseudo-terminal is native only";
  put("large.2bp", encode_2bp(patterned(2000, 4000)));
  struct winsize size = {};
  size.ws_row = 50;
  size.ws_col = 200;
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    std::string line = "cd '" + directory_.string() + "' && exec " + command_ + " show --width 2000 --height 100000 large.2bp";
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  std::string screen;
  char buffer[65536];
  bool sent = false;
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
    screen.append(buffer, static_cast<size_t>(got));
    if (!sent && screen.size() > 200000) {
      kill(child, SIGINT);
      sent = true;
    }
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(sent) << "the drawing ended before it could be interrupted";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  // Whatever escape was cut short is cancelled and the colours reset.
  EXPECT_EQ(screen.substr(screen.size() - 7), "\030\033[0m\r\n") << "the terminal was left coloured";
}

}  // namespace
}  // namespace ce2bp::test
