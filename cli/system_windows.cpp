#include "cli/system.h"

#include <windows.h>

#include "cli/windows_text.h"

namespace ce2bp::cli {

InputProbe probe_input(const std::string& path) {
  InputProbe probe;
  std::wstring wide = utf8_to_wide(path);
  // A directory or a device has no place in the plug-in's open; ask before
  // opening, since opening a pipe could wait for its other end.
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    probe.reason = windows_error_text(GetLastError());
    return probe;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    probe.kind = InputProbe::Kind::NotRegular;
    return probe;
  }
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    probe.reason = windows_error_text(GetLastError());
    return probe;
  }
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    probe.kind = InputProbe::Kind::NotRegular;
  } else {
    probe.kind = InputProbe::Kind::Regular;
    probe.size = static_cast<uint64_t>(size.QuadPart);
    DWORD done = 0;
    while (done < sizeof probe.leading) {
      DWORD got = 0;
      if (!ReadFile(file, probe.leading + done, sizeof probe.leading - done, &got, nullptr) || got == 0) break;
      done += got;
    }
  }
  CloseHandle(file);
  return probe;
}

bool identify_file(const std::string& path, FileIdentity* identity) {
  HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return false;
  identity->volume = information.dwVolumeSerialNumber;
  identity->file = static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return true;
}

bool plugin_path_of(const std::string& path, std::string* plugin_path) {
  // The plug-in's interface takes 8-bit names in the system code page; a
  // character that has no place there would be replaced by a look-alike or
  // '?', naming another file or none.
  std::wstring wide = utf8_to_wide(path);
  if (wide.empty()) {
    plugin_path->clear();
    return true;
  }
  BOOL lossy = FALSE;
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                   static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
  if (length == 0 || lossy) return false;
  plugin_path->assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      plugin_path->data(), length, nullptr, nullptr);
  return true;
}

}  // namespace ce2bp::cli
