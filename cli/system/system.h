// What the command asks of the operating system besides writing outputs and
// cleaning up after interrupts. One header, the same functions on every
// system; the implementations are system_posix.cpp and system_windows.cpp.
// Paths are UTF-8 on Windows and bytes as given elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/system/interrupt_cleanup.h"
#include "cli/system/standard_streams.h"
#include "reader/bitmap_layout.h"

namespace ce2bp::cli {

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator<(const FileIdentity& other) const {
    return volume != other.volume ? volume < other.volume : file < other.file;
  }
  bool operator==(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
};

struct InputProbe {
  enum class Kind { Regular, NotRegular, CannotOpen };
  Kind kind = Kind::CannotOpen;
  std::string reason;  // the system's words, when it cannot be opened
  uint64_t size = 0;
  // Last written and last read, in nanoseconds of the system's clock; none
  // when not known. No value stands for "not known": 1970 itself is a time
  // that archives and reproducible builds give their files.
  std::optional<int64_t> modified, accessed;
  FileIdentity identity;  // which file it is, where the system tells
  // The file's first bytes, zero past its end, so that a short file is
  // never read beyond what it holds.
  uint8_t leading[layout::kHeadersAndPaletteBytes] = {};
};

// An input opened without blocking (a FIFO, a device or a directory is
// answered NotRegular without being read) and kept open until the plug-in
// has read it, so that the file the plug-in opens is the file that was
// looked at, even if its name is given to something else in between.
class CheckedFile {
 public:
  CheckedFile() = default;
  ~CheckedFile();
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  InputProbe open(const std::string& path);
  // The name under which the plug-in opens that same file: natively
  // /proc/self/fd/N where the system has /proc, else the path itself.
  const std::string& plugin_name() const { return plugin_name_; }

 private:
  std::string plugin_name_;
  int descriptor_ = -1;
};

// A private file that the plug-in can open by name, for what comes in on
// standard input: nothing of it outlives the command where the system
// allows (an unnamed file natively; an interrupt removes a named one; on
// Windows a copy that a run left behind is removed by a later run once the
// run that made it is gone).
class PrivateCopy {
 public:
  PrivateCopy() = default;
  ~PrivateCopy();
  PrivateCopy(const PrivateCopy&) = delete;
  PrivateCopy& operator=(const PrivateCopy&) = delete;

  // Empty on success, else why not.
  std::string create();
  std::string append(const void* data, size_t count);
  const std::string& plugin_name() const { return plugin_name_; }

 private:
  std::string plugin_name_;
  Temporary temporary_;
  int descriptor_ = -1;
};

// Up to `count` bytes of standard input, taken as bytes: the number read, 0
// at its end, below 0 when it cannot be read.
long read_standard_input(void* destination, size_t count);

// Why the file at `path` cannot be opened for reading now, in the system's
// words; empty when it can.
std::string open_failure(const std::string& path);

// False when nothing is at `path`.
bool identify_file(const std::string& path, FileIdentity* identity);
// What is at an output's name already: nothing, a regular file (which an
// output may replace), or something else (a folder, a device, a FIFO, a
// link that leads nowhere or to one of those), which is never replaced.
enum class ExistingName { None, RegularFile, Other };
ExistingName existing_name(const std::string& path);

// When the file at `path` was last written, on the clock of
// InputProbe::modified; false when nothing is there.
bool modification_time(const std::string& path, int64_t* modified);

// The path in the form the plug-in opens: unchanged natively, in the
// system code page on Windows. False when the name has characters that
// code page cannot hold.
bool code_page_name_of(const std::string& path, std::string* code_page_name);

// An entry of a folder as a walk sees it. A link to a folder is never
// entered, so that no folder is walked twice and no walk leaves its tree.
struct FolderEntry {
  enum class Kind { File, Folder, FolderLink, Other };
  std::string name;
  Kind kind = Kind::Other;
  FileIdentity identity;  // of a Folder, where the system tells it
};
// The entries of `folder`, unsorted; empty on success, else why it cannot
// be read.
std::string list_folder(const std::string& folder, std::vector<FolderEntry>* entries);

// The operand with its wildcards (* and ?) expanded as Windows programs do
// it themselves; empty when nothing matches. Elsewhere the shell expands
// them, and the operand comes back as it is.
std::vector<std::string> expand_wildcards(const std::string& operand);

// Whether the stream is a terminal: natively a tty, on Windows a console
// (NUL, a file or a pipe is not).
bool is_terminal(StandardStream stream);
struct TerminalSize {
  int columns = 0;  // 0 when it cannot be told
  int lines = 0;
};
TerminalSize terminal_size(StandardStream stream);
// Whether standard output and standard error lead to one file or pipe
// (`> log 2>&1`), so that lines of the two must reach it one at a time.
bool output_and_error_share_a_file();
// Whether standard output is a file on a disk, whose writes never wait for
// a reader as those to a pipe, a FIFO or a device may.
bool output_is_a_disk_file();
// Makes standard output take bytes as they are (no line-end translation).
void binary_standard_output();
// Whether the terminal on `stream` takes escape sequences (colours, a line
// redrawn in place), switching a Windows console to take them where it
// can; false for a console too old to, and for TERM=dumb.
bool enable_escapes(StandardStream stream);

// Whether pictures dropped on the program's icon come to it as its
// arguments, with no command (Windows Explorer); and whether Explorer
// started it, so that its window would close before anyone read it.
bool takes_dropped_files();
bool started_by_explorer();
// Says so and waits until a key is pressed.
void wait_for_a_key();

// Opens the null device as `descriptor` (0, 1 or 2) when that is closed;
// answers whether it was.
bool open_null_device_if_closed(int descriptor);

// Keeps memory that a job frees for the next job instead of handing it back
// to the system each time, which many jobs at once would queue for.
void keep_freed_memory();
// The memory and address space the process can still have: what is free,
// within its address-space limit and its control group's limit.
uint64_t memory_left();
// How many more files the process may have open at once.
size_t descriptors_left();
// The processors the process may run on (as nproc counts them, within
// taskset's mask): how many jobs run at once unless -j says.
unsigned processors_available();

}  // namespace ce2bp::cli
