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
  bool operator<(const FileIdentity& other) const {
    return volume != other.volume ? volume < other.volume : file < other.file;
  }
};

// False when nothing is at `path`.
bool identify_file(const std::string& path, FileIdentity* identity);

// The path in the form the plug-in opens: unchanged natively, in the
// system code page on Windows. False when the name has characters that
// code page cannot hold.
bool plugin_path_of(const std::string& path, std::string* plugin_path);

// Whether standard output (1) or standard error (2) is a terminal.
bool is_terminal(int stream);
// The terminal's width in columns, or 0 when it cannot be told.
int terminal_columns(int stream);
// Makes standard output take bytes as they are (no line-end translation).
void binary_standard_output();
// Keeps memory that a job frees for the next job instead of handing it back
// to the system each time, which many jobs at once would queue for.
void keep_freed_memory();
// Lets a Windows console show 24-bit colour escapes; nothing elsewhere.
void enable_terminal_colours();

// Standard input copied into a private file that the plug-in can open by
// path, because it reads files, not streams. The file is gone when this
// goes, and an interrupt removes it too.
class StandardInputFile {
 public:
  StandardInputFile() = default;
  ~StandardInputFile();
  StandardInputFile(const StandardInputFile&) = delete;
  StandardInputFile& operator=(const StandardInputFile&) = delete;

  // Empty on success, else why not.
  std::string copy();
  // The path to hand the probe and the plug-in.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string name_;  // a named file to remove, when there is one
  int interrupt_slot_ = -1;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

}  // namespace ce2bp::cli
