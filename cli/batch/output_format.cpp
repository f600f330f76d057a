/*
 * Keeps formats and their names in one table, which both lookups and the refusal text read, so
 * that they cannot disagree.
 */
#include "cli/batch/output_format.h"

namespace ce2bp::cli {

namespace {

struct Named {
  OutputFormat format;
  const char* name;
};

constexpr Named kFormats[] = {{OutputFormat::Bmp, "bmp"}, {OutputFormat::Png, "png"}, {OutputFormat::TwoBit, "2bp"}};

}  // namespace

std::optional<OutputFormat> format_named(const std::string& name) {
  for (const Named& known : kFormats) {
    // The match is exact: "BMP" or ".bmp" finds nothing.
    if (name == known.name) return known.format;
  }
  return std::nullopt;
}

const char* format_name(OutputFormat format) {
  for (const Named& known : kFormats) {
    if (known.format == format) return known.name;
  }
  return "";
}

bool is_picture_extension(const std::string& extension) { return format_named(extension).has_value(); }

std::string known_formats() {
  std::string text = "use";
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    // The test for the first name comes before that for the last, so a single row would read "use
    // .bmp".
    text += i == 0 ? " ." : i + 1 == std::size(kFormats) ? " or ." : ", .";
    text += kFormats[i].name;
  }
  return text;
}

}  // namespace ce2bp::cli
