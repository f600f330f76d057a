#pragma once

#include <cstdint>

namespace ce2bp {

// 1 when the file behind the host's handle, or the leading bytes at the
// host's address, are a 2-bit Windows bitmap; 0 otherwise.
int32_t is_supported(uintptr_t handle_or_address);

}  // namespace ce2bp
