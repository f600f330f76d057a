#include "cli/system/output_file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "cli/system/file_time_windows.h"
#include "cli/system/paths.h"
#include "cli/system/windows_text.h"

namespace ce2bp::cli {

namespace {

constexpr const char* kTemporaryPrefix = ".ce2bp-";
constexpr const char* kTemporarySuffix = ".tmp";

std::string reason(const std::string& what, DWORD error) {
  if (static_cast<int>(error) == kInterrupted) return what + ": interrupted";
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
// A target that someone has open for a moment (a virus scanner, a viewer,
// another run replacing it too) cannot be replaced until they close it:
// that is tried again a few times before it counts.
DWORD rename_open_file(HANDLE file, const std::wstring& target, bool replace) {
  constexpr int kAttempts = 20;
  constexpr DWORD kPauseMilliseconds = 10;
  std::vector<uint8_t> storage(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(storage.size()))) {
      return ERROR_SUCCESS;
    }
    error = GetLastError();
    if (!replace || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) break;
    Sleep(kPauseMilliseconds);
  }
  return error;
}

std::wstring full_path(const std::wstring& path) {
  DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  std::wstring full(length, L'\0');
  length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return full;
}

// Creates the temporary and marks it for deletion at once. A forced end of
// the process (TerminateProcess) between the two calls is the one way an
// empty temporary can be left behind; Ctrl-C waits for both.
int create_marked(const std::string& name, void** handle) {
  HANDLE file = CreateFileW(utf8_to_wide(name).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? kNameTaken : static_cast<int>(error);
  }
  if (!mark_for_deletion(file, true)) {
    DWORD error = GetLastError();
    CloseHandle(file);
    DeleteFileW(utf8_to_wide(name).c_str());
    return static_cast<int>(error);
  }
  *handle = file;
  return 0;
}

}  // namespace

std::string OutputFile::make_temporary_file() {
  std::string directory = directory_of(path_);
  int error = make_temporary(directory + kTemporaryPrefix, kTemporarySuffix, create_marked, &temporary_);
  if (error != 0) return reason("cannot create a file in " + directory, static_cast<DWORD>(error));
  handle_ = temporary_.handle;
  return std::string();
}

void OutputFile::write_through(const uint8_t* data, size_t count) {
  HANDLE file = standard_output_ ? GetStdHandle(STD_OUTPUT_HANDLE) : static_cast<HANDLE>(handle_);
  // An interrupt waits for this job to end: the rest of the picture
  // would go into a file that is to be deleted.
  if (interrupt_begun()) {
    error_ = reason("cannot write", static_cast<DWORD>(kInterrupted));
    return;
  }
  size_t done = 0;
  while (done < count) {
    DWORD chunk = static_cast<DWORD>(count - done > 0x40000000 ? 0x40000000 : count - done);
    DWORD wrote = 0;
    if (!WriteFile(file, data + done, chunk, &wrote, nullptr)) {
      error_ = reason("cannot write", GetLastError());
      return;
    }
    done += wrote;
  }
}

std::string OutputFile::stamp() {
  if (!modified_) return std::string();
  FILETIME written = file_time(*modified_), read{};
  if (accessed_) read = file_time(*accessed_);
  bool set = SetFileTime(static_cast<HANDLE>(handle_), nullptr, accessed_ ? &read : nullptr, &written) != 0;
  return set ? std::string() : reason("cannot keep the input's times", GetLastError());
}

std::string OutputFile::place(bool overwrite, const std::function<bool()>& still_as_judged) {
  if (standard_output_) return std::string();
  auto file = static_cast<HANDLE>(handle_);
  // Every byte is written: nothing after this moves the time again, and
  // the file has it before its name shows it.
  std::string stamped = stamp();
  if (!stamped.empty()) return stamped;
  DWORD error = ERROR_SUCCESS;
  {
    // From here the file is kept: an interrupt waits until it has its name.
    Placing placing(&temporary_);
    if (!placing.allowed()) {
      // The handler has taken the handle: the file stays marked for
      // deletion and goes when the process ends.
      handle_ = nullptr;
      forget_temporary(&temporary_);
      return reason("cannot write", static_cast<DWORD>(kInterrupted));
    }
    // The last look before replacing: what changes at the name after it,
    // before the rename, is not seen. A file not put in place is still
    // marked for deletion, and goes with its handle.
    name_changed_ = overwrite && !still_as_judged();
    if (!name_changed_) {
      error = mark_for_deletion(file, false) ? ERROR_SUCCESS : GetLastError();
      if (error == ERROR_SUCCESS) error = rename_open_file(file, full_path(utf8_to_wide(path_)), overwrite);
      if (error != ERROR_SUCCESS) mark_for_deletion(file, true);
    }
    CloseHandle(file);
    handle_ = nullptr;
    forget_temporary(&temporary_);
  }
  if (name_changed_) return kChangedMeanwhile;
  if (error == ERROR_SUCCESS) return std::string();
  name_taken_ = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  return name_taken_ ? kAlreadyExists : reason("cannot write", error);
}

void OutputFile::discard() {
  if (handle_ != nullptr && forget_temporary(&temporary_)) CloseHandle(static_cast<HANDLE>(handle_));
  forget_temporary(&temporary_);
  handle_ = nullptr;
}

}  // namespace ce2bp::cli
