// Bytes as lower-case hexadecimal, two digits a byte: how the command
// writes digests and a name's exact bytes into text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ce2bp::cli {

inline std::string hex_text(const void* data, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string hex;
  hex.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

}  // namespace ce2bp::cli
