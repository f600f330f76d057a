#include "plugin/is_supported.h"

#include "plugin/windows_services.h"
#include "reader/bitmap_layout.h"
#include "reader/recognition.h"

namespace ce2bp {

namespace {

// Values with any of the upper 16 bits set are addresses; below that they
// are host file handles. The value 0 is therefore a handle, and nothing is
// ever read at address 0.
constexpr uintptr_t kLowestAddress = 0x10000;

uint32_t read_count(UINT got) {
  return got == static_cast<UINT>(HFILE_ERROR) ? 0 : got;
}

int32_t is_supported_handle(HFILE file) {
  // The handle is the host's: it is rewound and read but never closed, and
  // is left just after what was read.
  if (_llseek(file, 0, 0) == HFILE_ERROR) return 0;
  uint8_t headers[layout::kHeaderBytes];
  uint32_t got = read_count(_lread(file, headers, layout::kFileHeaderBytes));
  got += read_count(_lread(file, headers + layout::kFileHeaderBytes, layout::kInfoHeaderBytes));
  // A file of fewer than 30 bytes has not given all three values tested;
  // the buffer's tail holds nothing from the file.
  if (got < layout::kRecognitionBytes) return 0;
  return is_2bit_bitmap(headers) ? 1 : 0;
}

}  // namespace

int32_t is_supported(uintptr_t handle_or_address) {
  if (handle_or_address >= kLowestAddress) {
    return is_2bit_bitmap(reinterpret_cast<const uint8_t*>(handle_or_address)) ? 1 : 0;
  }
  return is_supported_handle(static_cast<HFILE>(handle_or_address));
}

}  // namespace ce2bp
