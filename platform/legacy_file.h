// A host's file handle of the kind the Windows functions _llseek and _lread
// take; natively a POSIX descriptor.
#pragma once

#include <cstdint>

namespace ce2bp::platform {

using LegacyHandle = int;  // HFILE

// _llseek(handle, 0, FILE_BEGIN); false when the position cannot be reached.
bool legacy_rewind(LegacyHandle handle);
// _lread: the bytes read, fewer only at the end of the file; 0 when the
// handle cannot be read.
uint32_t legacy_read(LegacyHandle handle, void* buffer, uint32_t bytes);

}  // namespace ce2bp::platform
