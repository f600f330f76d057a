// An input as every command takes it: a path, or "-" for standard input,
// opened without blocking, checked to be a regular file, and held until the
// plug-in has read it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/system/system.h"

namespace ce2bp::cli {

// How much of a stream to keep that starts with these bytes: the bytes
// the picture occupies (all of them when its headers do not say), or
// nothing when it is no picture the command reads.
using StreamRule = std::function<std::optional<uint64_t>(const uint8_t (&leading)[layout::kHeadersAndPaletteBytes])>;
// Shown every piece of a picture's stream as it is read, kept or not: its
// offset in the stream, its bytes and their count.
using StreamWatch = std::function<void(uint64_t offset, const uint8_t* data, size_t count)>;

class InputFile {
 public:
  // Empty when `path` is a regular file that could be read, else why not,
  // in words. Standard input is copied into a private file, but only once
  // its first bytes show a picture that `rule` accepts, and only as far as
  // the rule says; a stream of anything else is refused at once.
  std::string open(const std::string& path, const StreamRule& rule);
  // Before open(): what sees a stream's bytes as they pass, where a file
  // would be read again instead.
  void watch_stream(StreamWatch watch) { watch_ = std::move(watch); }

  const InputProbe& probe() const { return probe_; }
  // What the plug-in opens: the checked file itself, or the copy.
  const std::string& plugin_name() const { return plugin_name_; }

 private:
  std::string copy_standard_input(const StreamRule& rule);

  CheckedFile file_;
  PrivateCopy copy_;
  InputProbe probe_;
  std::string plugin_name_;
  StreamWatch watch_;
};

}  // namespace ce2bp::cli
