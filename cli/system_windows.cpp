/*
 * Answers the command's questions about files and consoles through Win32 calls, and turns standard
 * input into a temporary file that can be opened by path. Paths come in as UTF-8 and are widened
 * for the system; plugin_path_of() narrows them again to the system code page.
 * StandardInputFile::copy() creates and fills the file, and the destructor closes and deletes it.
 */
#include "cli/system.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <random>

#include "cli/interrupt_cleanup.h"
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
  // Sharing everything lets the probe open a file that another program holds open for writing or
  // deletion.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    probe.reason = windows_error_text(GetLastError());
    return probe;
  }
  LARGE_INTEGER size;
  // Catches what the attributes did not show, such as a pipe. The size is asked only of a disk
  // file.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    probe.kind = InputProbe::Kind::NotRegular;
  } else {
    probe.kind = InputProbe::Kind::Regular;
    probe.size = static_cast<uint64_t>(size.QuadPart);
    DWORD done = 0;
    // Ends at a full buffer, at the end of the file (success with 0 bytes) or at an error; the
    // file counts as Regular in each case.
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
  // Access 0 asks for no reading or writing, only for the file's information.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened too.
  HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return false;
  identity->volume = information.dwVolumeSerialNumber;
  // Widened before the shift, since a 32-bit value cannot be shifted by 32. High 1 and low 2 give
  // 0x100000002.
  identity->file = static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return true;
}

// False means that the name cannot be written in the code page; *plugin_path is then left
// untouched.
bool plugin_path_of(const std::string& path, std::string* plugin_path) {
  // The plug-in's interface takes 8-bit names in the system code page; a
  // character that has no place there would be replaced by a look-alike or
  // '?', naming another file or none.
  std::wstring wide = utf8_to_wide(path);
  // The conversion fails on a length of 0, which would look like a name without a place in the
  // code page.
  if (wide.empty()) {
    plugin_path->clear();
    return true;
  }
  BOOL lossy = FALSE;
  // This first call measures and sets `lossy` if a character had to be replaced; only a name that
  // passes is converted by the second.
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                   static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
  if (length == 0 || lossy) return false;
  plugin_path->assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      plugin_path->data(), length, nullptr, nullptr);
  return true;
}

bool is_terminal(int stream) { return _isatty(stream) != 0; }

int terminal_columns(int stream) {
  CONSOLE_SCREEN_BUFFER_INFO information;
  HANDLE console = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (!GetConsoleScreenBufferInfo(console, &information)) return 0;
  // Both edges are inclusive: columns 0 to 119 make 120. The window is measured, not the buffer,
  // which can be wider.
  return information.srWindow.Right - information.srWindow.Left + 1;
}

void binary_standard_output() {
  // Text already buffered must go out under the old mode; after the switch, "\n" is no longer
  // written as "\r\n".
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

void keep_freed_memory() {}

void enable_terminal_colours() {
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails when output is redirected, and then nothing is changed. The other mode
  // bits are kept.
  if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | 0x0004);  // virtual terminal
}

// The handle must be closed first: it was opened without FILE_SHARE_DELETE, so deleting the file
// while it is open would fail.
StandardInputFile::~StandardInputFile() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  if (!name_.empty()) DeleteFileW(utf8_to_wide(name_).c_str());
  forget_temporary(interrupt_slot_);
}

// Answers an empty string on success, otherwise the message to show. After a failure midway the
// partial file stays until the destructor removes it.
std::string StandardInputFile::copy() {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0) return "cannot find the folder for temporary files";
  std::mt19937_64 random{std::random_device{}()};
  // The plug-in opens the copy itself, sharing reading and writing; the
  // command keeps its handle open to it, so it shares those too.
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring name;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    // GetTempPathW's result ends in a backslash, so the name follows directly.
    name = std::wstring(folder, length) + L"c2b" + std::to_wstring(random() % 100000000) + L".2bp";
    file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    // Only a name already taken is worth another try; any other error, such as a folder that
    // cannot be written, would meet each new name too.
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    return "cannot make a file for standard input: " + windows_error_text(GetLastError());
  }
  // Set before anything is read, so that the destructor cleans up after a failed copy. handle_
  // never holds INVALID_HANDLE_VALUE, so its test against null is enough.
  handle_ = file;
  name_ = path_ = wide_to_utf8(name);
  interrupt_slot_ = remember_temporary(name_);
  // In text mode "\r\n" would shrink to "\n" and a 0x1A byte would end the input, spoiling binary
  // data.
  _setmode(_fileno(stdin), _O_BINARY);
  char buffer[1 << 16];
  for (;;) {
    int got = _read(_fileno(stdin), buffer, sizeof buffer);
    if (got < 0) return "cannot read standard input";
    if (got == 0) break;
    DWORD wrote = 0;
    if (!WriteFile(file, buffer, static_cast<DWORD>(got), &wrote, nullptr) || wrote != static_cast<DWORD>(got)) {
      return "cannot keep standard input: " + windows_error_text(GetLastError());
    }
  }
  return std::string();
}

}  // namespace ce2bp::cli
