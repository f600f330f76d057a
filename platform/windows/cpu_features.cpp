/*
 * Asks Windows for SSE2, which decides how GetPicture widens rows.
 */
#include "platform/cpu_features.h"

#include <windows.h>

namespace ce2bp::platform {

bool processor_has_sse2() { return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0; }

}  // namespace ce2bp::platform
