// The writing direction's work for one input file: read it, whatever kind
// it is, and build its 2bp in memory, so that nothing is written before the
// whole picture is known to have one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/input_file.h"
#include "cli/output_format.h"
#include "cli/palette_choice.h"
#include "cli/plugin_host.h"
#include "cli/two_bit_writer.h"

namespace ce2bp::cli {

// A 2bp (by its content, as the plug-in tells), a PNG, another BMP, or
// anything else.
enum class InputKind { TwoBit, Png, Bmp, Other };
InputKind input_kind(const PluginHost& host, const uint8_t* leading, uint64_t size);

// The format of the output a file gets when --to does not say: a BMP for a
// 2bp, a 2bp for a PNG or another BMP (and a BMP for what is neither,
// which then fails as no 2bp).
OutputFormat output_format_following(const PluginHost& host, const std::string& path);

// Whether a walk converts the file into `format` (empty when --to did not
// say): into 2bp the PNG and BMP pictures that are not 2bp already, which
// are rewritten only when named; into anything else the 2bp files.
bool walk_takes(const PluginHost& host, const InputProbe& probe, const std::optional<OutputFormat>& format);

// How much of standard input to keep for an output in `format`: a 2bp up
// to the end of its rows; for a 2bp output also a BMP up to the end of its
// rows and a PNG whole.
StreamRule convert_stream_rule(const PluginHost& host, const std::optional<OutputFormat>& format);

// The memory that making a 2bp of this input takes, at most: the 2bp's own
// rows, and a 2bp input's blocks.
uint64_t memory_for_2bp(const PluginHost& host, const InputProbe& probe);

// Empty with `picture` whole, else why the file has no 2bp, in words.
std::string make_2bp(const PluginHost& host, const InputFile& input, const PaletteChoice& choice,
                     TwoBitPicture* picture);

}  // namespace ce2bp::cli
