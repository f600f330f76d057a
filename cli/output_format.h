// The picture formats the command writes, and the extensions that name
// them; the one place where ".bmp" and ".png" are spelled.
#pragma once

#include <optional>
#include <string>

namespace ce2bp::cli {

enum class OutputFormat { Bmp, Png };

// The format a lower-case extension or --to value names, if any.
std::optional<OutputFormat> format_named(const std::string& name);
// "bmp" or "png": the extension and the --to value.
const char* format_name(OutputFormat format);
// "use .bmp or .png", for a line that refuses another.
std::string known_formats();

}  // namespace ce2bp::cli
