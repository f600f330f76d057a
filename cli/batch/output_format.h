// The picture formats the command writes, and the extensions that name
// them; the one place where ".bmp", ".png" and ".2bp" are spelled.
#pragma once

#include <optional>
#include <string>

namespace ce2bp::cli {

enum class OutputFormat { Bmp, Png, TwoBit };

// The format a lower-case extension or --to value names, if any.
std::optional<OutputFormat> format_named(const std::string& name);
// "bmp", "png" or "2bp": the extension and the --to value.
const char* format_name(OutputFormat format);
// "use .bmp, .png or .2bp", for a line that refuses another.
std::string known_formats();
// Whether a lower-case extension names a picture format the command
// writes (and so reads).
bool is_picture_extension(const std::string& extension);

}  // namespace ce2bp::cli
