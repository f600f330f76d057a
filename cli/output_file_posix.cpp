#include "cli/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/interrupt_cleanup.h"

namespace ce2bp::cli {

namespace {

constexpr const char* kAlreadyExists = "already exists (use --force to replace it)";
constexpr const char* kTemporaryPrefix = ".ce2bp-";

std::string reason(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// Ways of putting `from` at `to` without ever replacing a file there. Each
// returns 0, an errno, or kNoSuchCall when this file system lacks the call
// and the next way is to be tried.
constexpr int kNoSuchCall = -1;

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

std::string placement_error(int error) {
  return error == EEXIST ? kAlreadyExists : reason("cannot write", error);
}

}  // namespace

std::string OutputFile::create(const std::string& path) {
  path_ = path;
  std::string directory = directory_of(path);
  // An unnamed file vanishes with the process however it ends, even by
  // SIGKILL; it gets its name only once it is complete.
  descriptor_ = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor_ >= 0) return std::string();
  // File systems without unnamed files (vfat, exFAT, most network mounts)
  // get a named one that interrupts remove.
  int error = make_remembered_temporary(
      directory + kTemporaryPrefix,
      [this](const std::string& name) {
        descriptor_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return descriptor_ >= 0 ? 0 : errno;
      },
      &temporary_, &interrupt_slot_);
  if (error == 0) return std::string();
  temporary_.clear();
  return reason(("cannot create a file in " + directory).c_str(), error);
}

void OutputFile::create_standard_output() {
  standard_output_ = true;
  descriptor_ = STDOUT_FILENO;
}

void OutputFile::write_through(const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t wrote = ::write(descriptor_, data + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      error_ = reason("cannot write", errno);
      return;
    }
    done += static_cast<size_t>(wrote);
  }
}

std::string OutputFile::place(bool overwrite) {
  if (standard_output_) {
    descriptor_ = -1;
    return std::string();
  }
  if (temporary_.empty()) {
    // linkat through /proc gives the unnamed file a name; it refuses an
    // existing one, which is the no-overwrite guarantee in one call.
    std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    int error = 0;
    if (!overwrite) {
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0) error = errno;
    } else {
      // Replacing needs a rename, so the file first gets a temporary name.
      std::string name;
      int slot = -1;
      error = make_remembered_temporary(
          directory_of(path_) + kTemporaryPrefix,
          [&self](const std::string& candidate) {
            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
          },
          &name, &slot);
      if (error == 0) {
        if (rename(name.c_str(), path_.c_str()) != 0) {
          error = errno;
          unlink(name.c_str());
        }
        forget_temporary(slot);
      }
    }
    close(descriptor_);
    descriptor_ = -1;
    return error == 0 ? std::string() : placement_error(error);
  }
  // A named temporary is closed first: some file systems report a failed
  // write only when the file is closed.
  int closed = close(descriptor_);
  descriptor_ = -1;
  if (closed != 0) return reason("cannot write", errno);
  int error = overwrite ? (rename(temporary_.c_str(), path_.c_str()) == 0 ? 0 : errno)
                        : place_without_replacing(temporary_, path_);
  if (error != 0) return placement_error(error);
  temporary_.clear();
  forget_temporary(interrupt_slot_);
  interrupt_slot_ = -1;
  return std::string();
}

void OutputFile::discard() {
  if (standard_output_) descriptor_ = -1;
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  forget_temporary(interrupt_slot_);
  interrupt_slot_ = -1;
}

}  // namespace ce2bp::cli
