#include <cstring>

#include "plugin/entry_points.h"

namespace {

constexpr int32_t kInfoStringCount = 4;

// The four fixed strings that describe the plug-in to its host.
constexpr const char* kInfoStrings[kInfoStringCount] = {
    "00IN",
    "2bp reader plug-in ver 1.0",
    "*.2bp",
    "2bp(WindowsCE 2bit BMP)",
};

}  // namespace

// Copies string `index` into `buffer`, writing at most `buffer_length` bytes
// of which the last is a NUL, and answers the characters written before the
// NUL. Writes nothing and answers 0 for an unknown index, a null buffer or a
// length of 0 or below.
extern "C" int32_t CE2BP_API GetPluginInfo(int32_t index, char* buffer, int32_t buffer_length) {
  if (index < 0 || index >= kInfoStringCount || buffer == nullptr || buffer_length <= 0) return 0;
  const char* text = kInfoStrings[index];
  // A host that passes a short buffer gets as much as fits with its NUL,
  // never a byte past buffer_length.
  size_t length = std::strlen(text);
  size_t room = static_cast<size_t>(buffer_length) - 1;
  size_t copied = length < room ? length : room;
  std::memcpy(buffer, text, copied);
  buffer[copied] = '\0';
  return static_cast<int32_t>(copied);
}
