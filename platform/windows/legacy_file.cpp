/*
 * Rewinds and reads a file handle that stays open.
 */
#include "platform/legacy_file.h"

#include <windows.h>

namespace ce2bp::platform {

bool legacy_rewind(LegacyHandle handle) { return _llseek(handle, 0, FILE_BEGIN) != HFILE_ERROR; }

uint32_t legacy_read(LegacyHandle handle, void* buffer, uint32_t bytes) {
  UINT got = _lread(handle, buffer, bytes);
  // HFILE_ERROR is -1, which as unsigned would pass for a huge count.
  return got == static_cast<UINT>(HFILE_ERROR) ? 0 : got;
}

}  // namespace ce2bp::platform
