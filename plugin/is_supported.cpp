#include "platform/legacy_file.h"
#include "plugin/entry_points.h"
#include "reader/bitmap_layout.h"
#include "reader/recognition.h"

namespace ce2bp {

namespace {

// Values with any of the upper 16 bits set are addresses; below that they
// are host file handles. The value 0 is therefore a handle, and nothing is
// ever read at address 0.
constexpr uintptr_t kLowestAddress = 0x10000;

int32_t is_supported_handle(platform::LegacyHandle file) {
  // The handle is the host's: it is rewound and read but never closed, and
  // is left just after what was read.
  if (!platform::legacy_rewind(file)) return 0;
  uint8_t file_and_info_header[layout::kFileAndInfoHeaderBytes];
  uint32_t got = platform::legacy_read(file, file_and_info_header, layout::kFileHeaderBytes);
  got += platform::legacy_read(file, file_and_info_header + layout::kFileHeaderBytes,
                               layout::kInfoHeaderBytes);
  // A file of fewer than 30 bytes has not given all three values tested;
  // the buffer's tail holds nothing from the file.
  if (got < layout::kRecognitionBytes) return 0;
  return is_2bit_bitmap(file_and_info_header) ? 1 : 0;
}

}  // namespace

}  // namespace ce2bp

// 1 when the file behind the host's handle, or the leading bytes at the
// host's address, are a 2-bit Windows bitmap; 0 otherwise. The name is not
// consulted.
extern "C" int32_t CE2BP_API IsSupported(const char* /*file_name*/, HandleOrAddress handle_or_address) {
  if (handle_or_address >= ce2bp::kLowestAddress) {
    return ce2bp::is_2bit_bitmap(reinterpret_cast<const uint8_t*>(handle_or_address)) ? 1 : 0;
  }
  return ce2bp::is_supported_handle(static_cast<ce2bp::platform::LegacyHandle>(handle_or_address));
}
