// An input as every command takes it: a path, or "-" for standard input,
// opened without blocking, checked to be a regular file, and held until the
// plug-in has read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/system.h"

namespace ce2bp::cli {

// Whether the command reads a picture that starts with these bytes.
using Recogniser = std::function<bool(const uint8_t* leading)>;

class InputFile {
 public:
  // Empty when `path` is a regular file that could be read, else why not,
  // in words. Standard input is copied into a private file, but only once
  // its first bytes show a picture that `recognise` accepts; a stream of
  // anything else is refused at once.
  std::string open(const std::string& path, const Recogniser& recognise);

  const InputProbe& probe() const { return probe_; }
  // What the plug-in opens: the checked file itself, or the copy.
  const std::string& plugin_name() const { return plugin_name_; }

 private:
  std::string copy_standard_input(const Recogniser& recognise);

  CheckedFile file_;
  PrivateCopy copy_;
  InputProbe probe_;
  std::string plugin_name_;
};

}  // namespace ce2bp::cli
