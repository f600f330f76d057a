// Words the command takes whatever their case (extensions, format and
// palette names), compared in ASCII alone: a locale's rules (the Turkish
// dotless i) must not make "BMP" or "GRAY" another word.
#pragma once

#include <string>

namespace ce2bp::cli {

inline std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace ce2bp::cli
