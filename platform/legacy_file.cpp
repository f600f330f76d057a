/*
 * Seeks and reads on a POSIX descriptor, with errors turned into HFILE_ERROR.
 */
#include "platform/legacy_file.h"

#include <cerrno>
#include <unistd.h>

namespace ce2bp::platform {

LONG _llseek(HFILE file, LONG offset, int origin) {
  off_t position = lseek(file, offset, origin);
  return position < 0 ? HFILE_ERROR : static_cast<LONG>(position);
}

UINT _lread(HFILE file, void* buffer, UINT bytes) {
  auto* out = static_cast<unsigned char*>(buffer);
  UINT done = 0;
  while (done < bytes) {
    // One read may deliver less than asked, so the loop continues behind what has arrived.
    ssize_t got = read(file, out + done, bytes - done);
    if (got < 0 && errno == EINTR) continue;
    // Bytes read before the error are still answered.
    if (got < 0) return done == 0 ? static_cast<UINT>(HFILE_ERROR) : done;
    if (got == 0) break;
    done += static_cast<UINT>(got);
  }
  return done;
}

}  // namespace ce2bp::platform
