/*
 * Opens a disk file with full sharing, so others may write, rename or delete it meanwhile, and
 * reads it at absolute offsets within the size measured at opening. A read either fills the whole
 * request or returns false, possibly with part of the buffer written.
 */
#include "cli/writing/file_bytes.h"

#include <windows.h>

#include "cli/system/windows_text.h"

namespace ce2bp::cli {

FileBytes::~FileBytes() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
}

std::string FileBytes::open(const std::string& path) {
  HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "cannot open: " + windows_error_text(GetLastError());
  // Stored only after the INVALID_HANDLE_VALUE test, since the destructor takes any non-null value
  // for an open handle.
  handle_ = file;
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) return "not a regular file";
  size_ = static_cast<uint64_t>(size.QuadPart);
  return std::string();
}

bool FileBytes::read_at(uint64_t offset, void* data, size_t count) const {
  if (offset > size_ || size_ - offset < count) return false;
  auto* bytes = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    OVERLAPPED at = {};
    uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    // The offset travels in two halves: 0x140000000 becomes Offset 0x40000000 and OffsetHigh 1.
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    // ReadFile counts in 32 bits, so larger requests go in pieces of 1 GiB.
    DWORD chunk = count - done > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - done);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), bytes + done, chunk, &got, &at) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace ce2bp::cli
