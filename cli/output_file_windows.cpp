/*
 * Produces an output file on Windows through one open handle, so that an unfinished file
 * disappears when that handle closes. create opens a randomly named temporary beside the target
 * and marks it for deletion, write_through fills it, and place lifts the mark and renames it while
 * still open; discard closes it with the mark on. handle_ and interrupt_slot_ carry the state
 * between these calls, and the slot ties the handle to the interrupt cleanup. Standard output uses
 * the same methods but is neither renamed nor closed here.
 */
#include "cli/output_file.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <vector>

#include "cli/interrupt_cleanup.h"
#include "cli/windows_text.h"

namespace ce2bp::cli {

namespace {

constexpr int kNameAttempts = 100;

std::string reason(const std::string& what, DWORD error) {
  return what + ": " + windows_error_text(error);
}

// While the temporary is marked for deletion, closing its handle in any way,
// a crash or Ctrl-C included, removes it.
bool mark_for_deletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Renames the open file to `target`; with `replace` unset an existing
// target is refused (ERROR_ALREADY_EXISTS), so two runs cannot both make it.
DWORD rename_open_file(HANDLE file, const std::wstring& target, bool replace) {
  // FILE_RENAME_INFO ends in a name of variable length, so the buffer is the structure plus the
  // name: 10 characters add 20 bytes. The vector's zeros leave the name terminated.
  std::vector<uint8_t> storage(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  // Counted in bytes, not characters, and without a terminator.
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  if (SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(storage.size()))) {
    return ERROR_SUCCESS;
  }
  return GetLastError();
}

// The first call answers the size with the terminating null, the second the length without it, so
// resize drops the null: for "C:\a.bmp", 9 and then 8.
std::wstring full_path(const std::wstring& path) {
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

}  // namespace

std::string OutputFile::create(const std::string& path) {
  path_ = path;
  std::string directory = directory_of(path);
  std::wstring wide_directory = utf8_to_wide(directory);
  std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring name = wide_directory + L"c2b" + std::to_wstring(random() % 100000000) + L".tmp";
    // DELETE access is needed for both the deletion mark and the rename. Share mode 0 keeps others
    // from opening the file meanwhile, and CREATE_NEW refuses a name already in use.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      // Only a taken name is worth another try; other errors, such as a missing directory, end the
      // search at once.
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return reason("cannot create a file in " + directory, error);
    }
    if (!mark_for_deletion(file, true)) {
      DWORD error = GetLastError();
      CloseHandle(file);
      // Without the mark, closing the handle leaves the file, so it is deleted by name.
      DeleteFileW(name.c_str());
      return reason("cannot create a file in " + directory, error);
    }
    handle_ = file;
    interrupt_slot_ = remember_open_output(file);
    return std::string();
  }
  return "cannot create a file in " + directory + ": no free temporary name";
}

void OutputFile::create_standard_output() {
  standard_output_ = true;
  handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
}

void OutputFile::write_through(const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three calls.
    DWORD chunk = static_cast<DWORD>(count - done > 0x40000000 ? 0x40000000 : count - done);
    DWORD wrote = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), data + done, chunk, &wrote, nullptr)) {
      error_ = reason("cannot write", GetLastError());
      return;
    }
    done += wrote;
  }
}

// Gives the finished file its name. Whether or not that works, the handle is closed and handle_
// cleared, so a later discard finds nothing to close.
std::string OutputFile::place(bool overwrite) {
  if (standard_output_) {
    handle_ = nullptr;
    return std::string();
  }
  auto file = static_cast<HANDLE>(handle_);
  // From here the file is kept: an interrupt waits until it has its name.
  if (!begin_keeping_output(interrupt_slot_)) {
    handle_ = nullptr;
    return "interrupted";
  }
  interrupt_slot_ = -1;
  // The mark must come off first, or the file would be removed on closing despite its new name. If
  // either step fails the mark is set again, so CloseHandle deletes the temporary.
  DWORD error = mark_for_deletion(file, false) ? ERROR_SUCCESS : GetLastError();
  if (error == ERROR_SUCCESS) error = rename_open_file(file, full_path(utf8_to_wide(path_)), overwrite);
  if (error != ERROR_SUCCESS) mark_for_deletion(file, true);
  CloseHandle(file);
  handle_ = nullptr;
  // Pairs with begin_keeping_output, and comes after the close so that the file is settled by
  // then.
  end_keeping_output();
  if (error == ERROR_SUCCESS) return std::string();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
             ? "already exists (use --force to replace it)"
             : reason("cannot write", error);
}

void OutputFile::discard() {
  if (standard_output_) handle_ = nullptr;
  // The handle is closed here only if forget_open_output agrees; that close deletes the file,
  // since create marked it.
  if (handle_ != nullptr && forget_open_output(interrupt_slot_)) CloseHandle(static_cast<HANDLE>(handle_));
  interrupt_slot_ = -1;
  handle_ = nullptr;
}

}  // namespace ce2bp::cli
