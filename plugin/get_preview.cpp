#include "plugin/entry_points.h"
#include "plugin/result_codes.h"

// The plug-in has no preview: none of the arguments is read or written.
extern "C" int32_t CE2BP_API GetPreview(const char*, int32_t, uint32_t, LocalMemoryHandle*,
                                        LocalMemoryHandle*, ProgressCallback, int32_t) {
  return ce2bp::ResultNotImplemented;
}
