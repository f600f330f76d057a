// Paths as the command handles them: UTF-8 on Windows, bytes as given
// elsewhere; on Windows '\' and '/' both separate, and a path is printed
// with the separators it was typed with.
#pragma once

#include <filesystem>
#include <string>

namespace ce2bp::cli {

// The extension after the last '.' of the last component, lower-cased;
// empty when there is none.
std::string lower_extension(const std::string& path);
// `name` without its last extension; a name that starts with its only dot
// (".hidden") keeps it.
std::string without_extension(const std::string& name);
// The last component of `path`.
std::string base_name(const std::string& path);
// The directory part of `path` with its separator, or "./".
std::string directory_of(const std::string& path);

// std::filesystem is told which encoding the text is in.
std::filesystem::path to_path(const std::string& text);
// Back from std::filesystem, with '/' between components.
std::string from_path(const std::filesystem::path& path);
// `relative` appended to `folder` with the separator `folder` already uses,
// so that a path typed with '\' is printed with '\'; with the system's own
// when `folder` has none.
std::string join_path(const std::string& folder, const std::string& relative);

// '/', and on Windows '\\' too.
bool is_separator(char c);
// The separator the system's own programs print: '\\' on Windows.
char own_separator();

// `path` as the system stores the name: Windows drops the trailing dots
// and spaces of its last component; unchanged elsewhere.
std::string as_the_system_names_it(const std::string& path);

// Whether the system's file names ignore case (Windows), and `text` in the
// one case used to compare them there; unchanged elsewhere.
bool file_names_ignore_case();
std::string fold_case(const std::string& text);

// The spelling under which two names of one output compare equal before
// anything is written: lexically normal, and on Windows, whose file systems
// ignore case, in one case.
std::string comparable_path(const std::string& path);
// The same for the absolute path, for folders reached from different
// starting points.
std::string absolute_comparable_path(const std::string& path);

}  // namespace ce2bp::cli
