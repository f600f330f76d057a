// What an input is, from its leading bytes: a 2bp (as the plug-in tells),
// a PNG, another BMP, or anything else. The writing direction reads each
// kind its own way, and a batch chooses an output by it.
#pragma once

#include <cstdint>

#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

enum class InputKind { TwoBit, Png, Bmp, Other };
InputKind input_kind(const PluginHost& host, const uint8_t* leading, uint64_t size);

}  // namespace ce2bp::cli
