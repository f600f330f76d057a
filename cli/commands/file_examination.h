// What info says of one file: whether the plug-in reads it, its size, row
// order and colours, and what its headers hold.
#pragma once

#include <string>

#include "cli/batch/memory_budget.h"
#include "cli/commands/picture_report.h"
#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

// Decodes nothing, unless `hash_budget` is given: then the picture is
// decoded, within that budget, for its fingerprint.
FileReport examine(const PluginHost& host, const std::string& path, MemoryBudget* hash_budget);

}  // namespace ce2bp::cli
