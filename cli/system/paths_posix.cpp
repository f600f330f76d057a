/*
 * Supplies the path helpers for systems where '/' alone separates: text goes into and out of
 * std::filesystem without conversion, and names that differ in case stay different.
 */
#include "cli/system/paths.h"

namespace ce2bp::cli {

bool is_separator(char c) { return c == '/'; }

char own_separator() { return '/'; }

std::filesystem::path to_path(const std::string& text) { return std::filesystem::path(text); }

std::string from_path(const std::filesystem::path& path) { return path.generic_string(); }

std::string as_the_system_names_it(const std::string& path) { return path; }

bool file_names_ignore_case() { return false; }

std::string fold_case(const std::string& text) { return text; }

}  // namespace ce2bp::cli
