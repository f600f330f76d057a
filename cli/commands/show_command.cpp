/*
 * Draws pictures in the terminal as coloured half blocks, or prints an info line for each when
 * colour is off. run_show settles colour and room once for the whole run, then loads, checks,
 * captions and draws file by file; a failed file is reported, marks the exit status and lets the
 * next one go on. Fitting picks a whole factor to shrink by, --scale one to enlarge by, and draw
 * handles both by looking up a source pixel for each half cell. note_colours_set brackets the time
 * in which the terminal may be left coloured.
 */
#include "cli/commands/show_command.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "cli/commands/file_examination.h"
#include "cli/reading/picture_loader.h"
#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"
#include "cli/system/system.h"
#include "cli/terminal/console.h"
#include "cli/terminal/refusal_words.h"

namespace ce2bp::cli {

namespace {

constexpr int kDefaultColumns = 80;
constexpr const char* kUpperHalfBlock = "\xE2\x96\x80";  // U+2580

// NO_COLOR set to anything but the empty string turns colour off, and so
// does a terminal that takes no escapes.
bool colour_wanted(const ShowRequest& request) {
  const char* no_color = std::getenv("NO_COLOR");
  // enable_escapes comes last, so the terminal is not touched when the user has already turned
  // colour off.
  return !request.no_color && (no_color == nullptr || *no_color == '\0') && enable_escapes(StandardStream::Output);
}

// The terminal's size, or the one COLUMNS and LINES give a pipe, else 80
// columns and no limit on lines.
TerminalSize room(const ShowRequest& request) {
  TerminalSize size = is_terminal(StandardStream::Output) ? terminal_size(StandardStream::Output) : TerminalSize{};
  auto from_environment = [](const char* name) {
    const char* value = std::getenv(name);
    // Text that is not a number reads as 0, so COLUMNS=abc counts as unset.
    int number = value != nullptr ? std::atoi(value) : 0;
    return number > 0 ? number : 0;
  };
  if (size.columns <= 0) size.columns = from_environment("COLUMNS");
  if (size.lines <= 0) size.lines = from_environment("LINES");
  if (size.columns <= 0) size.columns = kDefaultColumns;
  // Applied after the fallbacks, so the command line wins over terminal and environment alike.
  if (request.width > 0) size.columns = request.width;
  if (request.height > 0) size.lines = request.height;
  return size;
}

// Rounds up, so the remainder keeps a cell of its own: 5 pixels by 2 give 3.
uint64_t shrunk(uint64_t length, uint64_t factor) { return (length + factor - 1) / factor; }

// The smallest whole factor by which the picture and its caption line fit.
uint32_t scale_down(const DecodedPicture& picture, TerminalSize size) {
  // Two pixel rows share a line and the caption takes one more. For 320 x 240 in 80 columns and 24
  // lines, factor 4 fits the width, but 5 still leaves 48 rows, 25 lines with the caption; 6 gives
  // 40 rows, 21 lines, and is taken.
  for (uint64_t factor = 1;; ++factor) {
    bool narrow_enough = shrunk(picture.width(), factor) <= static_cast<uint64_t>(size.columns);
    bool low_enough = size.lines <= 0 || shrunk(shrunk(picture.rows(), factor), 2) + 1 <= static_cast<uint64_t>(size.lines);
    // The sum of both sides ends the search where nothing fits, as with a single line: by then the
    // picture is one pixel each way and cannot shrink further.
    if ((narrow_enough && low_enough) || factor >= picture.width() + uint64_t{picture.rows()}) {
      return static_cast<uint32_t>(factor);
    }
  }
}

// `layer` is 38 for the foreground and 48 for the background.
void append_colour(std::string& out, int layer, Rgb colour) {
  char code[32];
  std::snprintf(code, sizeof code, "\033[%d;2;%d;%d;%dm", layer, colour.red, colour.green, colour.blue);
  out += code;
}

// The picture as lines of cells, written one line at a time: the upper
// half of each cell is one pixel (the foreground), the lower half the pixel
// beneath it (the background). Colours are set only where they change from
// the cell before.
void draw(const DecodedPicture& picture, uint32_t down, uint32_t up) {
  // At most one of `down` and `up` is above 1. The products are 64-bit because a wide picture
  // enlarged 64 times overflows 32 bits.
  uint64_t shown_width = up > 1 ? uint64_t{picture.width()} * up : shrunk(picture.width(), down);
  uint64_t shown_rows = up > 1 ? uint64_t{picture.rows()} * up : shrunk(picture.rows(), down);
  auto colour_at = [&](uint64_t x, uint64_t y) {
    // Enlarging repeats a pixel; shrinking takes the top left one of each square, without
    // averaging. Width 5 shrunk by 2 reads columns 0, 2 and 4, so the index stays inside the row.
    uint32_t source_x = static_cast<uint32_t>(up > 1 ? x / up : x * down);
    uint32_t top = static_cast<uint32_t>(up > 1 ? y / up : y * down);
    return picture.colour(DecodedPicture::pixel(picture.row_from_top(top), source_x));
  };
  std::string line;
  note_colours_set(true);
  for (uint64_t y = 0; y < shown_rows; y += 2) {
    line.clear();
    // The reset that ends each line drops both colours, so the first cell must set them again even
    // if they match the line before.
    bool first = true;
    Rgb foreground, background;
    bool lower_is_terminal = false;
    for (uint64_t x = 0; x < shown_width; ++x) {
      Rgb upper = colour_at(x, y);
      if (first || !(upper == foreground)) append_colour(line, 38, foreground = upper);
      // An odd last row leaves the lower half to the terminal's own colour.
      if (y + 1 < shown_rows) {
        Rgb lower = colour_at(x, y + 1);
        if (first || !(lower == background)) append_colour(line, 48, background = lower);
      } else if (first || !lower_is_terminal) {
        line += "\033[49m";
        lower_is_terminal = true;
      }
      first = false;
      line += kUpperHalfBlock;
    }
    // Reset before the line break, so that the background does not run on past the picture.
    line += "\033[0m\n";
    write_standard_output(line.data(), line.size());
  }
  // Flushed before the note is withdrawn, so that the last reset is out by then.
  flush_standard_output();
  note_colours_set(false);
}

std::string too_wide(int scale, uint64_t columns_drawn, int columns, uint32_t width) {
  std::string text = "--scale " + std::to_string(scale) + " draws " + std::to_string(columns_drawn) +
                     " columns and " + std::to_string(columns) + " fit: ";
  // Rounds down: 80 columns hold a picture 30 wide at scale 2, and one 100 wide at none, which
  // gives 0. The width is not 0 here, since a scaled width of 0 is never too wide.
  uint32_t largest = static_cast<uint32_t>(columns) / width;
  return text + (largest == 0 ? "leave out --scale to shrink it" : "the largest scale that fits is " +
                                                                       std::to_string(largest));
}

}  // namespace

int run_show(const PluginHost& host, const ShowRequest& request) {
  Console console;
  int status = 0;
  if (!colour_wanted(request)) {
    console.note("colour is off (--no-color, NO_COLOR or TERM=dumb), so each file gets its info line");
    for (const std::string& path : request.files) {
      FileReport report = examine(host, path, nullptr);
      if (!report.error.empty()) {
        status |= console.failure(path, report.error);
      } else {
        console.line(report_text(report));
      }
    }
    return status;
  }
  TerminalSize size = room(request);
  for (const std::string& path : request.files) {
    InputFile input;
    DecodedPicture picture;
    std::string error = load_picture(host, path, &input, &picture);
    if (error.empty() && request.scale > 0) {
      uint64_t scaled_width = uint64_t{picture.width()} * static_cast<uint64_t>(request.scale);
      // Only the width is checked: a line too wide would wrap and tear the rows apart, while extra
      // lines merely scroll.
      if (scaled_width > static_cast<uint64_t>(size.columns)) {
        error = too_wide(request.scale, scaled_width, size.columns, picture.width());
      }
    }
    if (!error.empty()) {
      status |= console.failure(path, error);
      continue;
    }
    console.line(path + ": " + std::to_string(picture.width()) + " x " + std::to_string(picture.rows()));
    try {
      if (request.scale > 0) {
        draw(picture, 1, static_cast<uint32_t>(request.scale));
      } else {
        draw(picture, scale_down(picture, size), 1);
      }
      input.drain();
    } catch (const std::bad_alloc&) {
      // Memory can run out in the middle of a line, before draw resets the colours, so that is
      // made up for here ahead of the message.
      print_standard_output("\033[0m\n");
      note_colours_set(false);
      status |= console.failure(path, kNotEnoughMemory);
    }
  }
  return status;
}

}  // namespace ce2bp::cli
