// An input as every command takes it: a path, or "-" for standard input,
// opened without blocking, checked to be a regular file, and held until the
// plug-in has read it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cli/system/system.h"

namespace ce2bp::cli {

// Where a picture that comes on standard input ends, found as its bytes
// pass in order from the start: sets `*end` to its length once known, and
// answers why the stream is refused once it must be.
using StreamEnd = std::function<std::string(uint64_t offset, const uint8_t* data, size_t count, uint64_t* end)>;

// How much of a stream to keep, told from its first bytes: up to `keep`
// bytes (the bytes the picture occupies, all of them when its headers do
// not say), or as far as `end` finds; or nothing, and `refusal` says why,
// for headers that are refused before anything is copied.
struct StreamKeeping {
  StreamKeeping(uint64_t bytes) : keep(bytes) {}  // NOLINT: a length is the plain case
  uint64_t keep;
  StreamEnd end;
  std::string refusal;
};

// The keeping for a stream that starts with these bytes; nothing when it is
// no picture the command reads.
using StreamRule = std::function<std::optional<StreamKeeping>(const uint8_t (&leading)[layout::kHeadersAndPaletteBytes])>;
// Shown every piece of a picture's stream as it is read, kept or not: its
// offset in the stream, its bytes and their count.
using StreamWatch = std::function<void(uint64_t offset, const uint8_t* data, size_t count)>;

// Rows that a picture on standard input puts past this many bytes would
// have that much of an endless stream copied before the picture is found
// short (a 1 x 1 picture claiming its rows 4 GB on): none needs its
// headers, colours and gap to be this large.
inline constexpr uint64_t kFarthestRowsOnStandardInput = 16 << 20;
// Empty for rows that begin at `rows_at` or nearer, else why they are too far.
std::string far_rows_refusal(uint64_t rows_at);

// A 2bp's keeping: to the end of its rows, which its headers give.
StreamKeeping two_bit_keeping(const uint8_t (&leading)[layout::kHeadersAndPaletteBytes]);

// A file that a batch's plan opened and looked at to choose its output,
// kept open for its job: the job reads that same file, without opening,
// statting and reading its headers a second time.
struct LookedAtFile {
  CheckedFile file;
  InputProbe probe;
};

class InputFile {
 public:
  // Empty when `path` is a regular file that could be read, else why not,
  // in words. Standard input is copied into a private file, but only once
  // its first bytes show a picture that `rule` accepts, and only as far as
  // the rule says; a stream of anything else is refused at once. What
  // follows the picture is left unread until drain(), so that an output
  // can be put in place first.
  std::string open(const std::string& path, const StreamRule& rule);
  // Reads standard input to its end and drops it, so that the program
  // writing into the pipe is not cut off (its status would be SIGPIPE's);
  // the probe's size is then the whole stream's. Nothing for a file.
  // Called once the work is done: what fails leaves the rest unread, where
  // `(printf BM; yes) |` would never let the run end.
  void drain();
  // Before open(): what sees a stream's bytes as they pass, where a file
  // would be read again instead.
  void watch_stream(StreamWatch watch) { watch_ = std::move(watch); }
  // Before open(): the file as the plan looked at it, taken in place of
  // opening the path again; standard input is read as ever.
  void take_looked_at(std::shared_ptr<const LookedAtFile> looked) { looked_ = std::move(looked); }

  const InputProbe& probe() const { return probe_; }
  // What the plug-in opens: the checked file itself, or the copy.
  const std::string& plugin_name() const { return plugin_name_; }

 private:
  std::string copy_standard_input(const StreamRule& rule);
  // Reads the next piece of standard input, shown to the watch: its length,
  // 0 at the end, below 0 when it cannot be read.
  long read_piece(uint8_t* destination, size_t count);

  CheckedFile file_;
  std::shared_ptr<const LookedAtFile> looked_;
  PrivateCopy copy_;
  InputProbe probe_;
  std::string plugin_name_;
  StreamWatch watch_;
  bool undrained_ = false;
  uint64_t read_ = 0;  // of the stream
};

}  // namespace ce2bp::cli
