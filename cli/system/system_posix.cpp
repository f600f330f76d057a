#include "cli/system/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "cli/system/own_descriptors_posix.h"

namespace ce2bp::cli {

namespace {
constexpr const char* kOwnDescriptors = "/proc/self/fd/";
}  // namespace

bool own_descriptors_have_names() {
  static const bool available = access(kOwnDescriptors, X_OK) == 0;
  return available;
}

std::string descriptor_name(int descriptor) { return kOwnDescriptors + std::to_string(descriptor); }

namespace {

// Nanoseconds since 1970 fit 64 bits from 1677 to 2262, and ext4 keeps
// times up to 2446: a time past that range is none the command can keep.
std::optional<int64_t> nanoseconds(const timespec& time) {
  constexpr int64_t kMostSeconds = INT64_MAX / 1000000000 - 1;
  if (time.tv_sec > kMostSeconds || time.tv_sec < -kMostSeconds) return std::nullopt;
  return int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int descriptor;
  do {
    descriptor = ::open(path, flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

CheckedFile::~CheckedFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

InputProbe CheckedFile::open(const std::string& path) {
  InputProbe probe;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
  // writer that may never come.
  descriptor_ = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor_ < 0) {
    probe.reason = std::strerror(errno);
    return probe;
  }
  struct stat status;
  if (fstat(descriptor_, &status) != 0) {
    probe.reason = std::strerror(errno);
    return probe;
  }
  if (!S_ISREG(status.st_mode)) {
    probe.kind = InputProbe::Kind::NotRegular;
    return probe;
  }
  probe.kind = InputProbe::Kind::Regular;
  probe.size = static_cast<uint64_t>(status.st_size);
  probe.modified = nanoseconds(status.st_mtim);
  probe.accessed = nanoseconds(status.st_atim);
  probe.identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
  for (size_t done = 0; done < sizeof probe.leading;) {
    ssize_t got = pread(descriptor_, probe.leading + done, sizeof probe.leading - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  // Where there is no /proc the plug-in opens the path, an instant after
  // this look at it.
  plugin_name_ = own_descriptors_have_names() ? descriptor_name(descriptor_) : path;
  return probe;
}

PrivateCopy::~PrivateCopy() {
  if (descriptor_ >= 0) close(descriptor_);
  if (temporary_.slot >= 0) {
    unlink(temporary_.name.c_str());
    forget_temporary(&temporary_);
  }
}

std::string PrivateCopy::create() {
  const char* directory = std::getenv("TMPDIR");
  std::string folder = directory != nullptr && *directory != '\0' ? directory : "/tmp";
  // Unnamed where the file system allows it, so that nothing can be left
  // behind; the plug-in opens it through /proc.
  if (own_descriptors_have_names()) {
    descriptor_ = open_retrying(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor_ >= 0) {
      plugin_name_ = descriptor_name(descriptor_);
      return std::string();
    }
  }
  int error = make_temporary(
      folder + "/ce2bp-stdin-", "",
      [this](const std::string& name, void**) {
        descriptor_ = open_retrying(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return descriptor_ >= 0 ? 0 : errno == EEXIST ? kNameTaken : errno;
      },
      &temporary_);
  if (error != 0) {
    return "cannot make a file for standard input in " + folder + ": " +
           (error == kInterrupted ? "interrupted" : std::strerror(error));
  }
  plugin_name_ = temporary_.name;
  return std::string();
}

std::string PrivateCopy::append(const void* data, size_t count) {
  auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < count;) {
    ssize_t wrote = write(descriptor_, bytes + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return std::string("cannot keep standard input: ") + std::strerror(errno);
    done += static_cast<size_t>(wrote);
  }
  return std::string();
}

long read_standard_input(void* destination, size_t count) {
  for (;;) {
    ssize_t got = read(STDIN_FILENO, destination, count);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

std::string open_failure(const std::string& path) {
  int descriptor = open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return std::strerror(errno);
  close(descriptor);
  return std::string();
}

bool identify_file(const std::string& path, FileIdentity* identity) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  identity->volume = static_cast<uint64_t>(status.st_dev);
  identity->file = static_cast<uint64_t>(status.st_ino);
  return true;
}

ExistingName existing_name(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) return ExistingName::None;
  // A link counts as what it leads to: /dev/stdout is a link to a device.
  if (S_ISLNK(status.st_mode) && stat(path.c_str(), &status) != 0) return ExistingName::Other;
  return S_ISREG(status.st_mode) ? ExistingName::RegularFile : ExistingName::Other;
}

bool modification_time(const std::string& path, int64_t* modified) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  // An output from past 2262 is newer than any input whose time is known.
  *modified = nanoseconds(status.st_mtim).value_or(status.st_mtim.tv_sec > 0 ? INT64_MAX : INT64_MIN);
  return true;
}

bool code_page_name_of(const std::string& path, std::string* code_page_name) {
  *code_page_name = path;
  return true;
}

std::string list_folder(const std::string& folder, std::vector<FolderEntry>* entries) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return std::strerror(errno);
  int descriptor = dirfd(directory);
  errno = 0;
  while (dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    FolderEntry found;
    found.name = entry->d_name;
    struct stat status;
    bool link = entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN && fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      link = S_ISLNK(status.st_mode);
    }
    // A link counts as what it leads to, but a link to a folder is not
    // entered; a link that leads nowhere is no file.
    if (entry->d_type == DT_REG && !link) {
      found.kind = FolderEntry::Kind::File;
    } else if (fstatat(descriptor, entry->d_name, &status, 0) == 0) {
      if (S_ISREG(status.st_mode)) {
        found.kind = FolderEntry::Kind::File;
      } else if (S_ISDIR(status.st_mode)) {
        found.kind = link ? FolderEntry::Kind::FolderLink : FolderEntry::Kind::Folder;
        found.identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
      }
    } else if (errno == EACCES) {
      // Cannot be looked at, so it is not left out quietly: opening it will
      // say why.
      found.kind = FolderEntry::Kind::File;
    }
    entries->push_back(std::move(found));
    errno = 0;
  }
  int error = errno;
  closedir(directory);
  return error == 0 ? std::string() : std::strerror(error);
}

std::vector<std::string> expand_wildcards(const std::string& operand) { return {operand}; }

bool is_terminal(StandardStream stream) { return isatty(static_cast<int>(stream)) == 1; }

TerminalSize terminal_size(StandardStream stream) {
  struct winsize size;
  if (ioctl(static_cast<int>(stream), TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

bool output_and_error_share_a_file() {
  struct stat output, error;
  return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 && output.st_dev == error.st_dev &&
         output.st_ino == error.st_ino;
}

bool output_is_a_disk_file() {
  struct stat output;
  return fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode);
}

void binary_standard_output() {}

bool enable_escapes(StandardStream) {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

bool takes_dropped_files() { return false; }

bool started_by_explorer() { return false; }

void wait_for_a_key() {}

bool open_null_device_if_closed(int descriptor) {
  if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free number is the one that is closed.
  int null_device = open_retrying("/dev/null", O_RDWR);
  if (null_device >= 0 && null_device != descriptor) {
    dup2(null_device, descriptor);
    close(null_device);
  }
  return true;
}

void keep_freed_memory() {
  // glibc trims a thread's heap whenever its free top passes 128 KiB, with
  // a call that every thread's page faults wait on.
  constexpr int kKeptBytes = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
  // Setting that ends glibc's own raising of the size past which a block is
  // mapped alone, so a job's blocks of a few hundred KiB (the PNG
  // compressor's state of 650 KB, a screen's rows) were mapped and unmapped
  // for each job: each unmapping flushes the page tables of every thread,
  // and 2,000 screens to PNG took twice as long with -j 8 as with -j 1.
  // Blocks below 1 MiB are kept for the next job; a large picture's are
  // still handed back when it is done.
  constexpr int kKeptBlockBytes = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, kKeptBlockBytes);
  // Each thread's own heap reserves 64 MiB of address space, which a limit
  // on it (ulimit -v) would rather give to the pictures.
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
}

namespace {

// The kernel's own small files (/proc, /sys) that the memory look reads for
// every run are read whole through one descriptor: streams cost them more
// than the reading does. Bounded, so that something else mounted there
// cannot make the look take memory without end.
constexpr size_t kMostKernelFileBytes = 1 << 20;

bool read_small_file(const std::string& path, std::string* text) {
  int descriptor = open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  text->clear();
  char buffer[4096];
  while (text->size() < kMostKernelFileBytes) {
    ssize_t count = read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text->append(buffer, static_cast<size_t>(count));
  }
  close(descriptor);
  return true;
}

// What >> skips before a number: a file written on another system (a mock
// of /sys, a CRLF copy) may have a carriage return or a form feed there.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number at the start of `text` after any blanks, as >> reads one:
// none where a word ("max") or nothing stands there, or past 64 bits. A
// "+" before it is read as >> reads it, so that "+100000000" is a limit.
bool leading_number(std::string_view text, uint64_t* value) {
  size_t at = 0;
  while (at < text.size() && is_blank(text[at])) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), *value);
  return error == std::errc() && end != text.data() + at;
}

// The line of `text` that starts at `*at`, without its newline; *at moves
// to the next one.
std::string_view next_line(std::string_view text, size_t* at) {
  size_t end = std::min(text.find('\n', *at), text.size());
  std::string_view line = text.substr(*at, end - *at);
  *at = end + 1;
  return line;
}

// The value of the line that starts with `key` and a blank in a file of
// such lines ("MemAvailable: 123 kB", "inactive_file 456").
bool keyed_value(std::string_view text, std::string_view key, uint64_t* value) {
  for (size_t at = 0; at < text.size();) {
    std::string_view line = next_line(text, &at);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && is_blank(line[key.size()])) {
      return leading_number(line.substr(key.size()), value);
    }
  }
  return false;
}

bool read_number(const std::string& path, uint64_t* value) {
  std::string text;
  return read_small_file(path, &text) && leading_number(text, value);
}

// The group's file pages that were not used lately: the kernel reclaims
// them before it kills, so a group whose files filled its memory is not
// taken for full.
uint64_t reclaimable_bytes(const std::string& statistics, const std::string& key) {
  std::string text;
  uint64_t value = 0;
  return read_small_file(statistics, &text) && keyed_value(text, key, &value) ? value : 0;
}

// A control group's limit (a container's, a systemd unit's MemoryMax) ends
// the process when it is passed, whatever the machine has free. The group
// is named in /proc/self/cgroup: "0::/path" in the unified hierarchy, where
// memory.max says "max" for none, or "N:memory:/path" in the first one.
// Every group up to the root limits its own, so the tightest counts. A
// limit of the machine's memory or more (cgroup v1's "none" is 2^63 less a
// page) can leave no less than the machine has available, and its usage
// is not read.
uint64_t left_in_control_groups(uint64_t machine) {
  uint64_t left = UINT64_MAX;
  std::string groups;
  if (!read_small_file("/proc/self/cgroup", &groups)) return left;
  for (size_t at = 0; at < groups.size();) {
    std::string line(next_line(groups, &at));
    size_t first = line.find(':');
    size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string root, limit_name, usage_name, inactive_name;
    if (controllers.empty()) {
      root = "/sys/fs/cgroup";
      limit_name = "/memory.max";
      usage_name = "/memory.current";
      inactive_name = "inactive_file";
    } else if (controllers == "memory") {
      root = "/sys/fs/cgroup/memory";
      limit_name = "/memory.limit_in_bytes";
      usage_name = "/memory.usage_in_bytes";
      inactive_name = "total_inactive_file";
    } else {
      continue;
    }
    for (std::string group = line.substr(second + 1);;) {
      if (group == "/") group.clear();
      uint64_t limit = 0, used = 0;
      if (read_number(root + group + limit_name, &limit) && limit < machine) {
        read_number(root + group + usage_name, &used);
        uint64_t inactive = reclaimable_bytes(root + group + "/memory.stat", inactive_name);
        used = used > inactive ? used - inactive : 0;
        left = std::min(left, limit > used ? limit - used : 0);
      }
      if (group.empty()) break;
      size_t slash = group.find_last_of('/');
      group.erase(slash == std::string::npos ? 0 : slash);
    }
  }
  return left;
}

}  // namespace

uint64_t memory_left() {
  uint64_t total = UINT64_MAX, left = UINT64_MAX;
  std::string meminfo;
  uint64_t kilobytes = 0;
  if (read_small_file("/proc/meminfo", &meminfo)) {
    if (keyed_value(meminfo, "MemTotal:", &kilobytes)) total = kilobytes * 1024;
    if (keyed_value(meminfo, "MemAvailable:", &kilobytes)) left = kilobytes * 1024;
  }
  left = std::min(left, left_in_control_groups(total));
  // A limit on the address space (ulimit -v) counts what is mapped already.
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    uint64_t mapped_pages = 0;
    read_number("/proc/self/statm", &mapped_pages);
    uint64_t mapped = mapped_pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    left = std::min<uint64_t>(left, limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0);
  }
  return left;
}

unsigned processors_available() {
  // One call, where std::thread's count reads a file of /sys for every run,
  // and counts processors that taskset has put out of reach. A mask wider
  // than cpu_set_t's 1,024 processors is refused: then the online count.
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) return static_cast<unsigned>(CPU_COUNT(&mask));
  return std::thread::hardware_concurrency();
}

size_t descriptors_left() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  size_t open_now = 0;
  if (DIR* directory = opendir(kOwnDescriptors)) {
    while (readdir(directory) != nullptr) ++open_now;
    closedir(directory);
  }
  return limit.rlim_cur > open_now ? static_cast<size_t>(limit.rlim_cur - open_now) : 0;
}

}  // namespace ce2bp::cli
