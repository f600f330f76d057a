// The memory one job holds at its peak, told from its input's headers
// before anything is allocated, so that the budget admits jobs by what they
// really take.
#pragma once

#include <cstdint>

#include "cli/batch/output_format.h"
#include "cli/reading/plugin_host.h"
#include "cli/system/system.h"
#include "cli/writing/palette_choice.h"

namespace ce2bp::cli {

// The plug-in's two blocks for a 2bp (0 when its headers plan no decode).
uint64_t decode_memory(const InputProbe& probe);

// What converting `probe` into `format` takes, at most: the blocks and
// rows of the picture in hand, what `choice` of a 2bp's colours holds (the
// colours counted, the error row of dithering), and the output's buffer
// and encoder.
uint64_t job_memory(const PluginHost& host, OutputFormat format, const InputProbe& probe,
                    const PaletteChoice& choice);

}  // namespace ce2bp::cli
