// The Windows services the plug-in calls: the real ones on Windows, the
// project's own stand-ins elsewhere, under the same names.
#pragma once

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>

namespace ce2bp {
// The general-purpose heap, for blocks that live within one call.
inline void* heap_alloc(size_t bytes) { return malloc(bytes); }
inline void heap_free(void* memory) { free(memory); }
}  // namespace ce2bp
#else
#include "platform/legacy_file.h"
#include "platform/local_memory.h"

namespace ce2bp {
using namespace platform;
}  // namespace ce2bp
#endif
