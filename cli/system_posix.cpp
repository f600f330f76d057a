#include "cli/system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  if (fstat(descriptor, &status) != 0) {
    probe.reason = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    probe.kind = InputProbe::Kind::NotRegular;
  } else {
    probe.kind = InputProbe::Kind::Regular;
    probe.size = static_cast<uint64_t>(status.st_size);
    size_t done = 0;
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

}  // namespace ce2bp::cli
