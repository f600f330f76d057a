// `ce2bp convert`: a request planned into jobs and run on as many threads
// as it asks and the system allows.
#pragma once

#include "cli/batch/convert_request.h"
#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

// Converts as asked; answers the exit status: 0, or 1 when any file failed.
int run_convert(const PluginHost& host, const ConvertRequest& request);

}  // namespace ce2bp::cli
