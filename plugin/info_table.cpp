#include "plugin/info_table.h"

#include <cstring>

namespace ce2bp {

namespace {

constexpr int32_t kInfoStringCount = 4;

constexpr const char* kInfoStrings[kInfoStringCount] = {
    "00IN",
    "2bp reader plug-in ver 1.0",
    "*.2bp",
    "2bp(WindowsCE 2bit BMP)",
};

// The string at `index`, or nullptr when there is none.
const char* info_string(int32_t index) {
  if (index < 0 || index >= kInfoStringCount) return nullptr;
  return kInfoStrings[index];
}

}  // namespace

int32_t copy_info_string(int32_t index, char* buffer, int32_t buffer_length) {
  const char* text = info_string(index);
  if (text == nullptr || buffer == nullptr || buffer_length <= 0) return 0;
  // A host that passes a short buffer gets as much as fits with its NUL,
  // never a byte past buffer_length.
  size_t length = std::strlen(text);
  size_t room = static_cast<size_t>(buffer_length) - 1;
  size_t copied = length < room ? length : room;
  std::memcpy(buffer, text, copied);
  buffer[copied] = '\0';
  return static_cast<int32_t>(copied);
}

}  // namespace ce2bp
