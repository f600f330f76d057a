// Loaded into the command with LD_PRELOAD, it makes the calls named in
// CE2BP_REFUSE fail the way a file system without them answers, and notes
// each refusal in the file CE2BP_REFUSED_LOG names, so that the tests can
// walk the command's fallbacks without a vfat, exFAT or SMB mount:
//   tmpfile    open(O_TMPFILE)            EOPNOTSUPP (vfat, exFAT, most network mounts)
//   renameat2  renameat2(RENAME_NOREPLACE) EINVAL (file systems without the flag)
//   link       link()                      EPERM (no hard links: vfat, exFAT)
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

int refuse(const char* call, int error) {
  if (const char* log = std::getenv("CE2BP_REFUSED_LOG")) {
    if (FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "%s\n", call);
      std::fclose(file);
    }
  }
  errno = error;
  return -1;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool takes_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

int open_or_refuse(const char* name, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE && refused("tmpfile")) return refuse("tmpfile", EOPNOTSUPP);
  using Open = int (*)(const char*, int, ...);
  return next<Open>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

int renameat2(int from_directory, const char* from, int to_directory, const char* to,
              unsigned int flags) {
  if (refused("renameat2")) return refuse("renameat2", EINVAL);
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
  return next<Renameat2>("renameat2")(from_directory, from, to_directory, to, flags);
}

int link(const char* from, const char* to) {
  if (refused("link")) return refuse("link", EPERM);
  using Link = int (*)(const char*, const char*);
  return next<Link>("link")(from, to);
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

}  // extern "C"
