// Where a batch sends an input of each kind: the output format it gets when
// --to does not say, whether a walk takes it, and how much of it to keep
// when it comes on standard input.
#pragma once

#include <optional>

#include "cli/batch/output_format.h"
#include "cli/reading/input_file.h"
#include "cli/reading/plugin_host.h"

namespace ce2bp::cli {

// A BMP for a 2bp, a 2bp for a PNG or another BMP (and a BMP for what is
// neither, which then fails as no 2bp).
OutputFormat output_format_following(const PluginHost& host, const InputProbe& probe);

// Whether a walk converts the file into `format` (empty when --to did not
// say): into 2bp the PNG and BMP pictures that are not 2bp already, which
// are rewritten only when named; into anything else the 2bp files.
bool walk_takes(const PluginHost& host, const InputProbe& probe, const std::optional<OutputFormat>& format);

// How much of standard input to keep for an output in `format`: a 2bp up
// to the end of its rows; for a 2bp output also a BMP up to the end of its
// rows and a PNG whole.
StreamRule convert_stream_rule(const PluginHost& host, const std::optional<OutputFormat>& format);

}  // namespace ce2bp::cli
