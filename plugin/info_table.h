// The four fixed strings that describe the plug-in to its host.
#pragma once

#include <cstdint>

namespace ce2bp {

// Copies string `index` into `buffer`, writing at most `buffer_length` bytes
// of which the last is a NUL, and answers the characters written before the
// NUL. Writes nothing and answers 0 for an unknown index, a null buffer or a
// length of 0 or below.
int32_t copy_info_string(int32_t index, char* buffer, int32_t buffer_length);

}  // namespace ce2bp
