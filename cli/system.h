// What the command asks of the operating system besides writing outputs:
// looking at an input before the plug-in opens it, telling whether two
// paths are one file, and naming a file the way the plug-in's 8-bit
// interface takes it. One implementation per platform; paths are UTF-8 on
// Windows and bytes as given elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

struct InputProbe {
  enum class Kind { Regular, NotRegular, CannotOpen };
  Kind kind = Kind::CannotOpen;
  std::string reason;  // the system's words, when it cannot be opened
  uint64_t size = 0;
  // The file's first bytes, zero past its end, so that a short file is
  // never read beyond what it holds.
  uint8_t leading[layout::kHeadersAndPaletteBytes] = {};
};

// Opens nothing that could block: a FIFO, a device or a directory is
// answered NotRegular without being read.
InputProbe probe_input(const std::string& path);

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
};

// False when nothing is at `path`.
bool identify_file(const std::string& path, FileIdentity* identity);

// The path in the form the plug-in opens: unchanged natively, in the
// system code page on Windows. False when the name has characters that
// code page cannot hold.
bool plugin_path_of(const std::string& path, std::string* plugin_path);

}  // namespace ce2bp::cli
