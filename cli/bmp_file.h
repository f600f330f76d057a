#pragma once

#include <cstdint>
#include <vector>

#include "cli/plugin_host.h"

namespace ce2bp::cli {

// A standard 4-bit BMP file: a 14-byte file header in front of the header
// block and the bits block, exactly as the plug-in handed them over.
std::vector<uint8_t> encode_bmp(const Picture& picture);

}  // namespace ce2bp::cli
