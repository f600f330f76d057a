// Loaded into the command with LD_PRELOAD, it makes the calls named in
// CE2BP_REFUSE fail the way a file system without them answers, and notes
// each refusal in the file CE2BP_REFUSED_LOG names, so that the tests can
// walk the command's fallbacks without a vfat, exFAT or SMB mount:
//   tmpfile    open(O_TMPFILE)            EOPNOTSUPP (vfat, exFAT, most network mounts)
//   renameat2  renameat2(RENAME_NOREPLACE) EINVAL (file systems without the flag)
//   link       link()                      EPERM (no hard links: vfat, exFAT)
//   linkat     linkat() of /proc/self/fd   EPERM (a sandbox that refuses it)
//   proc       /proc/self/fd opened or     ENOENT (a chroot or container
//              looked at                          without /proc)
//   closetemp  close() of a named          EIO once it is closed (a network
//              temporary (".ce2bp-...")           file system that reports a
//                                                 failed write only then)
//   renametemp rename() of a named         EIO (a network file system that
//              temporary                          loses its server)
//   short      the first malloc() of at    ENOMEM (memory that another
//              least 1 MiB                        process held for a moment)
//   newshort   the first operator new of   std::bad_alloc (the same, for a
//              at least 64 KiB                    buffer of the command's own)
//   slowlinkat linkat() of /proc/self/fd   not refused, but 1.5 s late (a
//                                          slow network file system); noted
//                                          as it starts, long enough for a
//                                          test on a loaded machine to see
//                                          every job naming at once
//   held       write() to a file other     not refused, but once three
//              than the standard streams   outputs are in place, each waits
//                                          a minute (a hung network file
//                                          system); noted as it starts: a
//                                          batch caught with outputs in
//                                          place and others half written,
//                                          however fast the machine runs it
//   heldlarge  write() that takes a file   not refused, but it waits a
//              other than the standard     minute; noted as it starts: one
//              streams past 4 KiB          large picture caught half
//                                          written while small ones finish
//   libcrypto  dlopen() of libcrypto      NULL (a system without libssl3)
//   libpng     dlopen() of libpng         NULL (a system without libpng16-16)
//   libz       dlopen() of zlib           NULL (a system without zlib1g)
//   dlopenonce the first dlopen() of       NULL (a descriptor or memory
//              libpng or zlib                     that another job held for
//                                                 a moment)
// CE2BP_SWAP_NAME names a file that is replaced by NAME.fifo, a FIFO, just
// before it is opened for the second time: the way a walked file can turn
// into something else between the command's look and the plug-in's open.
// CE2BP_SWAP_OUTPUT names an output that NAME.new (a file or a FIFO) is
// renamed to as the command makes its first temporary file, once the
// picture is converted: the way an output can be rewritten or replaced
// between the command's look at it and the rename that puts the new one in
// place.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

bool refused(const char* call) {
  const char* list = std::getenv("CE2BP_REFUSE");
  if (list == nullptr) return false;
  size_t length = std::strlen(call);
  for (const char* at = std::strstr(list, call); at != nullptr; at = std::strstr(at + 1, call)) {
    bool starts = at == list || at[-1] == ',';
    bool ends = at[length] == '\0' || at[length] == ',';
    if (starts && ends) return true;
  }
  return false;
}

void note(const char* call) {
  if (const char* log = std::getenv("CE2BP_REFUSED_LOG")) {
    if (FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "%s\n", call);
      std::fclose(file);
    }
  }
}

int refuse(const char* call, int error) {
  note(call);
  errno = error;
  return -1;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Outputs are put in place from hidden temporaries (".ce2bp-..."); only a
// call that gives a file its final name counts as an output placed.
std::atomic<int> g_placed{0};

bool names_temporary(const char* path) {
  const char* base = std::strrchr(path, '/');
  return std::strncmp(base == nullptr ? path : base + 1, ".ce2bp-", 7) == 0;
}

void count_placing(const char* to) {
  if (!names_temporary(to)) ++g_placed;
}

bool holds_temporary(int descriptor) {
  std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  char target[4096];
  ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  if (length < 0) return false;
  target[length] = '\0';
  return names_temporary(target);
}

constexpr off_t kLargeFile = 4096;

bool holds(int descriptor, size_t count) {
  if (g_placed >= 3 && refused("held")) {
    note("held");
    return true;
  }
  off_t at = lseek(descriptor, 0, SEEK_CUR);
  if (at >= 0 && at + static_cast<off_t>(count) > kLargeFile && refused("heldlarge")) {
    note("heldlarge");
    return true;
  }
  return false;
}

void hold_writing(int descriptor, size_t count) {
  // The note writes too.
  static thread_local bool noting = false;
  if (noting || descriptor <= STDERR_FILENO) return;
  noting = true;
  bool held = holds(descriptor, count);
  noting = false;
  if (held) sleep(60);
}

bool takes_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

bool names_own_descriptor(const char* path) { return std::strncmp(path, "/proc/self/fd", 13) == 0; }

void swap_before_second_open(const char* path) {
  static int opens = 0;
  const char* name = std::getenv("CE2BP_SWAP_NAME");
  if (name == nullptr) return;
  size_t length = std::strlen(path), name_length = std::strlen(name);
  if (length < name_length || std::strcmp(path + length - name_length, name) != 0) return;
  using Rename = int (*)(const char*, const char*);
  if (++opens == 2) next<Rename>("rename")((std::string(path) + ".fifo").c_str(), path);
}

void swap_output_as_temporary_made(const char* path, int flags) {
  static bool swapped = false;
  const char* name = std::getenv("CE2BP_SWAP_OUTPUT");
  if (name == nullptr || swapped) return;
  const char* base = std::strrchr(path, '/');
  bool named_temporary = (flags & O_CREAT) && std::strncmp(base == nullptr ? path : base + 1, ".ce2bp-", 7) == 0;
  if ((flags & O_TMPFILE) != O_TMPFILE && !named_temporary) return;
  swapped = true;
  using Rename = int (*)(const char*, const char*);
  next<Rename>("rename")((std::string(name) + ".new").c_str(), name);
}

int open_or_refuse(const char* name, const char* path, int flags, mode_t mode) {
  swap_output_as_temporary_made(path, flags);
  if ((flags & O_TMPFILE) == O_TMPFILE && refused("tmpfile")) return refuse("tmpfile", EOPNOTSUPP);
  if (names_own_descriptor(path) && refused("proc")) return refuse("proc", ENOENT);
  swap_before_second_open(path);
  using Open = int (*)(const char*, int, ...);
  return next<Open>(name)(path, flags, mode);
}

// A shortage of memory comes once: what is tried again finds the memory.
std::atomic<bool> g_short{false};

bool runs_short(const char* call, size_t bytes, size_t at_least) {
  if (bytes < at_least || !refused(call) || g_short.exchange(true)) return false;
  note(call);
  return true;
}

}  // namespace

void* operator new(std::size_t bytes) {
  if (runs_short("newshort", bytes, 64 << 10)) throw std::bad_alloc();
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

extern "C" void* __libc_malloc(size_t bytes);

extern "C" {

void* malloc(size_t bytes) {
  if (runs_short("short", bytes, 1 << 20)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(bytes);
}

int renameat2(int from_directory, const char* from, int to_directory, const char* to,
              unsigned int flags) {
  if (refused("renameat2")) return refuse("renameat2", EINVAL);
  count_placing(to);
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
  return next<Renameat2>("renameat2")(from_directory, from, to_directory, to, flags);
}

int link(const char* from, const char* to) {
  if (refused("link")) return refuse("link", EPERM);
  using Link = int (*)(const char*, const char*);
  return next<Link>("link")(from, to);
}

int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
  if (names_own_descriptor(from) && refused("linkat")) return refuse("linkat", EPERM);
  if (names_own_descriptor(from) && refused("slowlinkat")) {
    note("slowlinkat");
    usleep(1500 * 1000);
  }
  if (names_own_descriptor(from) && refused("proc")) return refuse("proc", ENOENT);
  count_placing(to);
  using Linkat = int (*)(int, const char*, int, const char*, int);
  return next<Linkat>("linkat")(from_directory, from, to_directory, to, flags);
}

int rename(const char* from, const char* to) {
  if (names_temporary(from) && refused("renametemp")) return refuse("renametemp", EIO);
  count_placing(to);
  using Rename = int (*)(const char*, const char*);
  return next<Rename>("rename")(from, to);
}

ssize_t write(int descriptor, const void* data, size_t count) {
  hold_writing(descriptor, count);
  using Write = ssize_t (*)(int, const void*, size_t);
  return next<Write>("write")(descriptor, data, count);
}

int close(int descriptor) {
  bool fails = refused("closetemp") && holds_temporary(descriptor);
  using Close = int (*)(int);
  int closed = next<Close>("close")(descriptor);
  return fails && closed == 0 ? refuse("closetemp", EIO) : closed;
}

int access(const char* path, int mode) {
  if (names_own_descriptor(path) && refused("proc")) return refuse("proc", ENOENT);
  using Access = int (*)(const char*, int);
  return next<Access>("access")(path, mode);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = takes_mode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return open_or_refuse("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = takes_mode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return open_or_refuse("open64", path, flags, mode);
}

std::atomic<bool> g_dlopen_refused{false};

void* dlopen(const char* file, int flags) {
  for (const char* library : {"libcrypto", "libpng", "libz"}) {
    if (file != nullptr && std::strstr(file, library) != nullptr && refused(library)) {
      note(library);
      return nullptr;
    }
  }
  bool png_or_zlib = file != nullptr && (std::strstr(file, "libpng") != nullptr || std::strstr(file, "libz") != nullptr);
  if (png_or_zlib && refused("dlopenonce") && !g_dlopen_refused.exchange(true)) {
    note("dlopenonce");
    return nullptr;
  }
  using Dlopen = void* (*)(const char*, int);
  return next<Dlopen>("dlopen")(file, flags);
}

}  // extern "C"
