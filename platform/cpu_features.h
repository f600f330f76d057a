#pragma once

namespace ce2bp::platform {

// True where the processor runs SSE2: asked of Windows, since the DLL is
// built for any i686; natively whatever the target was built for.
bool processor_has_sse2();

}  // namespace ce2bp::platform
