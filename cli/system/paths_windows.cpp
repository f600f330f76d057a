#include "cli/system/paths.h"

#include <windows.h>

#include "cli/system/windows_text.h"

namespace ce2bp::cli {

bool is_separator(char c) { return c == '/' || c == '\\'; }

char own_separator() { return '\\'; }

std::filesystem::path to_path(const std::string& text) { return std::filesystem::u8path(text); }

std::string from_path(const std::filesystem::path& path) { return path.generic_u8string(); }

std::string as_the_system_names_it(const std::string& path) {
  std::string name = path;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // "." and ".." stay what they are.
  return name.empty() || is_separator(name.back()) ? path : name;
}

bool file_names_ignore_case() { return true; }

std::string fold_case(const std::string& text) {
  // As NTFS compares names: each UTF-16 unit upper-cased by the system's
  // own table, without regard to the user's locale.
  std::wstring wide = utf8_to_wide(text);
  if (wide.empty()) return text;
  std::wstring folded(wide.size(), L'\0');
  int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                             folded.data(), static_cast<int>(folded.size()), nullptr, nullptr, 0);
  if (length <= 0) return text;
  folded.resize(static_cast<size_t>(length));
  return wide_to_utf8(folded);
}

}  // namespace ce2bp::cli
