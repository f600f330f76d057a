#include "cli/system/paths.h"

#include "cli/system/ascii_case.h"

namespace ce2bp::cli {

namespace {

// Where the last component of `path` starts.
size_t last_component(const std::string& path) {
  for (size_t at = path.size(); at > 0; --at) {
    if (is_separator(path[at - 1])) return at;
  }
  return 0;
}

}  // namespace

std::string lower_extension(const std::string& path) {
  std::string name = base_name(path);
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return "";
  return lower_ascii(name.substr(dot + 1));
}

std::string without_extension(const std::string& name) {
  size_t dot = name.find_last_of('.');
  bool in_last_component = dot != std::string::npos && dot > last_component(name);
  return in_last_component ? name.substr(0, dot) : name;
}

std::string base_name(const std::string& path) { return path.substr(last_component(path)); }

std::string directory_of(const std::string& path) {
  size_t start = last_component(path);
  return start == 0 ? "./" : path.substr(0, start);
}

std::string join_path(const std::string& folder, const std::string& relative) {
  if (folder.empty()) return relative;
  // A folder typed with a separator keeps the last one typed; else the
  // system's own is put between, as its other programs print paths.
  char separator = own_separator();
  for (char c : folder) {
    if (is_separator(c)) separator = c;
  }
  std::string joined = folder;
  if (!is_separator(joined.back())) joined += separator;
  for (char c : relative) joined += is_separator(c) ? separator : c;
  return joined;
}

std::string absolute_comparable_path(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(to_path(path), error);
  return comparable_path(error ? path : from_path(absolute));
}

std::string comparable_path(const std::string& path) {
  std::string normal = from_path(to_path(path).lexically_normal());
  // "out/" is the folder "out"; the root ("/", "C:/") keeps its separator.
  while (normal.size() > 1 && normal.back() == '/' && normal[normal.size() - 2] != ':') normal.pop_back();
  return fold_case(normal);
}

}  // namespace ce2bp::cli
