#pragma once

#include <cstdint>

namespace ce2bp {

// Reports a picture's size in the host's 26-byte record, from a file at a
// start offset or from memory. The record is written only on ResultOk.
int32_t get_picture_info(const char* source, int32_t offset_or_length, uint32_t flags,
                         uint8_t* record);

}  // namespace ce2bp
