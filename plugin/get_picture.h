#pragma once

#include <cstdint>

#include "plugin/entry_points.h"

namespace ce2bp {

// Decodes a 2-bit picture file into a 4-bit DIB: a 104-byte header block
// and a bits block of moveable local memory, handed to the host unlocked
// through the two slots on ResultOk. On every other result the slots keep
// their contents and nothing stays allocated or open.
int32_t get_picture(const char* source, int32_t offset_or_length, uint32_t flags,
                    LocalMemoryHandle* header_slot, LocalMemoryHandle* bits_slot);

}  // namespace ce2bp
