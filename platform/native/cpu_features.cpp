#include "platform/cpu_features.h"

namespace ce2bp::platform {

bool processor_has_sse2() {
#ifdef __SSE2__
  return true;  // part of the x86-64 baseline
#else
  return false;  // aarch64 and others widen by table
#endif
}

}  // namespace ce2bp::platform
