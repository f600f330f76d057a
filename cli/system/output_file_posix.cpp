#include "cli/system/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cli/system/own_descriptors_posix.h"
#include "cli/system/paths.h"

namespace ce2bp::cli {

namespace {

constexpr const char* kTemporaryPrefix = ".ce2bp-";

std::string reason(const std::string& what, int error) {
  if (error == kInterrupted) return what + ": interrupted";
  return what + ": " + std::strerror(error);
}

// An unnamed file (O_TMPFILE) vanishes with the process however it ends,
// even by SIGKILL, and is named through /proc once complete. In a chroot or
// container without /proc, or where a sandbox refuses linkat, it can never
// be named, so the run turns to named temporaries for good.
std::atomic<bool> g_unnamed_files_can_be_named{own_descriptors_have_names()};

bool cannot_name_unnamed_files(int error) {
  return error == EPERM || error == EACCES || error == ENOSYS || error == EOPNOTSUPP ||
         (error == ENOENT && !own_descriptors_have_names());
}

// Ways of putting `from` at `to` without ever replacing a file there. Each
// returns 0, an errno, or kNoSuchCall when this file system lacks the call
// and the next way is to be tried.
constexpr int kNoSuchCall = -100;

int rename_without_replacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL: the file system does not take the flag (older vfat, many FUSE
  // and SMB mounts); ENOSYS: the kernel predates the call.
  return errno == EINVAL || errno == ENOSYS ? kNoSuchCall : errno;
}

int link_then_unlink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) {
    // EPERM is how vfat and exFAT say they have no hard links.
    return errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS ? kNoSuchCall : errno;
  }
  unlink(from.c_str());
  return 0;
}

// Claims the name with an exclusive create, then renames over the empty
// file it made. Only a kill between the two steps can leave that empty
// file, and only on file systems that offer neither of the calls above.
int claim_then_rename(const std::string& from, const std::string& to) {
  int claimed = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (claimed < 0) return errno;
  close(claimed);
  if (rename(from.c_str(), to.c_str()) != 0) {
    int error = errno;
    unlink(to.c_str());
    return error;
  }
  return 0;
}

int place_without_replacing(const std::string& from, const std::string& to) {
  int error = rename_without_replacing(from, to);
  if (error == kNoSuchCall) error = link_then_unlink(from, to);
  if (error == kNoSuchCall) error = claim_then_rename(from, to);
  return error;
}

int create_exclusively(const std::string& name, int* descriptor) {
  *descriptor = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (*descriptor >= 0) return 0;
  return errno == EEXIST ? kNameTaken : errno;
}

// Copies what was written into `from` to the start of `to`.
int copy_contents(int from, int to) {
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    ssize_t got = pread(from, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      ssize_t wrote = pwrite(to, buffer + done, static_cast<size_t>(got - done), at + done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return errno;
      done += wrote;
    }
    at += got;
  }
}

// A rename that would have replaced what changed since it was judged.
constexpr int kChangedName = -101;

std::string placement_error(int error, bool* name_taken, bool* name_changed) {
  *name_taken = error == EEXIST;
  *name_changed = error == kChangedName;
  if (*name_changed) return kChangedMeanwhile;
  return *name_taken ? kAlreadyExists : reason("cannot write", error);
}

// The last look before a rename replaces what is at `to`. What happens at
// the name between that look and the rename itself is not seen.
int replace_if_unchanged(const std::string& from, const std::string& to, const std::function<bool()>& still_as_judged) {
  if (!still_as_judged()) return kChangedName;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string OutputFile::make_temporary_file() {
  std::string directory = directory_of(path_);
  if (g_unnamed_files_can_be_named) {
    descriptor_ = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) return std::string();
  }
  // File systems without unnamed files (vfat, exFAT, most network mounts)
  // get a named one that interrupts remove.
  int error = make_temporary(
      directory + kTemporaryPrefix, "",
      [this](const std::string& name, void**) { return create_exclusively(name, &descriptor_); }, &temporary_);
  return error == 0 ? std::string() : reason("cannot create a file in " + directory, error);
}

void OutputFile::write_through(const uint8_t* data, size_t count) {
  int descriptor = standard_output_ ? STDOUT_FILENO : descriptor_;
  size_t done = 0;
  while (done < count) {
    ssize_t wrote = ::write(descriptor, data + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      error_ = reason("cannot write", errno);
      return;
    }
    done += static_cast<size_t>(wrote);
  }
}

std::string OutputFile::stamp() {
  if (!modified_) return std::string();
  auto at = [](int64_t nanoseconds) {
    // Floored, so that a time before 1970 keeps its nanoseconds positive.
    int64_t seconds = nanoseconds / 1000000000 - (nanoseconds % 1000000000 < 0 ? 1 : 0);
    return timespec{static_cast<time_t>(seconds), static_cast<long>(nanoseconds - seconds * 1000000000)};
  };
  timespec times[2] = {accessed_ ? at(*accessed_) : timespec{0, UTIME_OMIT}, at(*modified_)};
  return futimens(descriptor_, times) == 0 ? std::string() : reason("cannot keep the input's times", errno);
}

std::string OutputFile::place(bool overwrite, const std::function<bool()>& still_as_judged) {
  if (standard_output_) return std::string();
  // Every byte is written: nothing after this moves the time again, and
  // the file has it before any name shows it.
  std::string stamped = stamp();
  if (!stamped.empty()) return stamped;
  int error = 0;
  if (temporary_.slot < 0) {
    std::string self = descriptor_name(descriptor_);
    auto name_unnamed = [&self](const std::string& name) {
      return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    };
    if (!overwrite) {
      // linkat refuses an existing name: the no-overwrite promise in one call.
      Placing placing(&temporary_);
      error = placing.allowed() ? name_unnamed(path_) : kInterrupted;
    } else {
      // Replacing needs a rename, so the file first gets a temporary name.
      error = make_temporary(
          directory_of(path_) + kTemporaryPrefix, "",
          [&](const std::string& name, void**) {
            int failed = name_unnamed(name);
            return failed == EEXIST ? kNameTaken : failed;
          },
          &temporary_);
      if (error == 0) {
        Placing placing(&temporary_);
        error = !placing.allowed() ? kInterrupted : replace_if_unchanged(temporary_.name, path_, still_as_judged);
        if (error != 0) unlink(temporary_.name.c_str());
        forget_temporary(&temporary_);
      }
    }
    if (error == 0 || !cannot_name_unnamed_files(error)) {
      close(descriptor_);
      descriptor_ = -1;
      return error == 0 ? std::string() : placement_error(error, &name_taken_, &name_changed_);
    }
    // The whole picture is in a file that cannot be named: it moves into a
    // named temporary, as every later output of this run will be.
    g_unnamed_files_can_be_named = false;
    int unnamed = descriptor_;
    descriptor_ = -1;
    std::string made = make_temporary_file();
    int copied = made.empty() ? copy_contents(unnamed, descriptor_) : 0;
    close(unnamed);
    if (!made.empty()) return made;
    if (copied != 0) return reason("cannot write", copied);
    stamped = stamp();
    if (!stamped.empty()) return stamped;
  }
  // A named temporary is closed first: some file systems report a failed
  // write only when the file is closed.
  int closed = close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) return reason("cannot write", errno);
  Placing placing(&temporary_);
  if (!placing.allowed()) return reason("cannot write", kInterrupted);
  error = overwrite ? replace_if_unchanged(temporary_.name, path_, still_as_judged)
                    : place_without_replacing(temporary_.name, path_);
  if (error != 0) return placement_error(error, &name_taken_, &name_changed_);
  forget_temporary(&temporary_);
  return std::string();
}

void OutputFile::discard() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (temporary_.slot >= 0) {
    unlink(temporary_.name.c_str());
    forget_temporary(&temporary_);
  }
}

}  // namespace ce2bp::cli
