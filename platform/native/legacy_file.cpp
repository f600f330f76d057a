/*
 * Rewinds and reads a host's descriptor, which stays open throughout.
 */
#include "platform/legacy_file.h"

#include <cerrno>
#include <unistd.h>

namespace ce2bp::platform {

bool legacy_rewind(LegacyHandle handle) { return lseek(handle, 0, SEEK_SET) == 0; }

uint32_t legacy_read(LegacyHandle handle, void* buffer, uint32_t bytes) {
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t done = 0;
  while (done < bytes) {
    ssize_t got = read(handle, out + done, bytes - done);
    if (got < 0 && errno == EINTR) continue;
    // End of file and errors both stop here, so the caller sees only a short count.
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

}  // namespace ce2bp::platform
