#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/plugin_host.h"

namespace ce2bp::cli {

// An indexed PNG of bit depth 2 with the picture's four colours, top row
// first whatever order the DIB's rows are in. Empty `error` on success.
std::vector<uint8_t> encode_png(const Picture& picture, std::string* error);

}  // namespace ce2bp::cli
