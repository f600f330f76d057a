/*
 * Answers the command's questions about files and terminals through POSIX calls, and turns
 * standard input into a file that can be opened by path. StandardInputFile::copy() picks the
 * storage, sets path_ and then fills the file; the destructor undoes whichever of these steps were
 * reached. Calls that have nothing to do on this system have empty bodies.
 */
#include "cli/system.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/interrupt_cleanup.h"

namespace ce2bp::cli {

InputProbe probe_input(const std::string& path) {
  InputProbe probe;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer that may never come.
  int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    probe.reason = std::strerror(errno);
    return probe;
  }
  struct stat status;
  // Asked of the open descriptor, not the path, so kind, size and leading bytes all describe one
  // file even if the name is replaced meanwhile.
  if (fstat(descriptor, &status) != 0) {
    probe.reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    probe.kind = InputProbe::Kind::NotRegular;
  } else {
    probe.kind = InputProbe::Kind::Regular;
    probe.size = static_cast<uint64_t>(status.st_size);
    size_t done = 0;
    // read() may give less than was asked, so it repeats until the buffer is full or the file
    // ends. A read error also just stops it, and the file stays Regular.
    while (done < sizeof probe.leading) {
      ssize_t got = read(descriptor, probe.leading + done, sizeof probe.leading - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
  }
  close(descriptor);
  return probe;
}

// stat() follows links, so a symbolic link, a hard link and the file itself give the same pair. On
// failure *identity is left untouched.
bool identify_file(const std::string& path, FileIdentity* identity) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  identity->volume = static_cast<uint64_t>(status.st_dev);
  identity->file = static_cast<uint64_t>(status.st_ino);
  return true;
}

bool plugin_path_of(const std::string& path, std::string* plugin_path) {
  *plugin_path = path;
  return true;
}

bool is_terminal(int stream) { return isatty(stream) == 1; }

int terminal_columns(int stream) {
  struct winsize size;
  // A terminal may report a width of 0; that gives the same answer, 0, as a stream that is no
  // terminal.
  if (ioctl(stream, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

void binary_standard_output() {}

void keep_freed_memory() {
  // glibc trims a thread's heap whenever its free top passes 128 KiB, with
  // a call that every thread's page faults wait on.
  constexpr int kKeptBytes = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
}

void enable_terminal_colours() {}

// An unnamed file has an empty name_ and goes with its last descriptor. A named one is unlinked
// before its slot is forgotten.
StandardInputFile::~StandardInputFile() {
  if (descriptor_ >= 0) close(descriptor_);
  if (!name_.empty()) unlink(name_.c_str());
  forget_temporary(interrupt_slot_);
}

std::string StandardInputFile::copy() {
  const char* directory = std::getenv("TMPDIR");
  std::string folder = directory != nullptr && *directory != '\0' ? directory : "/tmp";
  // Unnamed where the file system allows it, so that nothing can be left
  // behind; the plug-in opens it through /proc.
  descriptor_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor_ >= 0) {
    // This path works only while descriptor_ stays open. Opening it starts at offset 0, although
    // descriptor_ itself stands at the end after the copy.
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  } else {
    int error = make_remembered_temporary(
        folder + "/ce2bp-stdin-",
        [this](const std::string& name) {
          descriptor_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          return descriptor_ >= 0 ? 0 : errno;
        },
        &name_, &interrupt_slot_);
    if (error != 0) {
      // Cleared so that the destructor does not unlink a name this object never created.
      name_.clear();
      return "cannot make a file for standard input in " + folder + ": " + std::strerror(error);
    }
    path_ = name_;
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
    if (got == 0) break;
    // write() may take only part: of 65536 bytes with 4096 taken, the next turn sends the 61440
    // left.
    for (ssize_t done = 0; done < got;) {
      ssize_t wrote = write(descriptor_, buffer + done, static_cast<size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return std::string("cannot keep standard input: ") + std::strerror(errno);
      done += wrote;
    }
  }
  return std::string();
}

}  // namespace ce2bp::cli
