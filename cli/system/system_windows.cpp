/*
 * Answers the command's questions to Windows about files, folders, the console, processes and
 * memory, and keeps a temporary copy of standard input. Names arrive as UTF-8, are widened just
 * before a Win32 call and come back as UTF-8. For a copy, create() must succeed before append(),
 * which writes through the handle kept in temporary_; the destructor closes and deletes it.
 * Failures come back as a text, a false, an empty value or a "no limit" number, so callers test
 * the result instead of catching anything.
 */
#include "cli/system/system.h"

#include <windows.h>
#include <tlhelp32.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cli/system/file_time_windows.h"
#include "cli/system/paths.h"
#include "cli/system/windows_text.h"

namespace ce2bp::cli {

namespace {

// Shared by create(), which names copies with it, and remove_copies_of_ended_runs(), which finds
// them by it. The process number must stay directly behind it, or the search reads no number and
// leaves the copies.
constexpr const wchar_t* kCopyPrefix = L"ce2bp-stdin-";

HANDLE standard_handle(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input: return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output: return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error: break;
  }
  return GetStdHandle(STD_ERROR_HANDLE);
}

// Empty when GetTempPathW fails, since it then returns 0; create() tests for that. Otherwise the
// path ends in a backslash, so a file name can be appended as it is.
std::wstring temporary_folder() {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  return std::wstring(folder, length);
}

// Whether the run that made a copy of standard input is gone: no process
// has its number, or the one that has it started after the copy was made.
bool maker_is_gone(DWORD process_id, const FILETIME& made) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
  // A process that exists but may not be looked at is taken to be alive.
  if (process == nullptr) return GetLastError() != ERROR_ACCESS_DENIED;
  // A process that has ended can still be opened while someone holds a handle to it, so its exit
  // code is asked too. Where neither question gets an answer, `gone` stays false and the copy is
  // kept.
  DWORD exit_code = 0;
  FILETIME started, ended, kernel, user;
  bool gone = GetExitCodeProcess(process, &exit_code) && exit_code != STILL_ACTIVE;
  if (!gone && GetProcessTimes(process, &started, &ended, &kernel, &user)) {
    // Process numbers are used again: if 4312 made a copy at 10:00 and today's 4312 started at
    // 10:05, the maker was another process. A maker still running started before its copy and is
    // kept.
    gone = CompareFileTime(&started, &made) > 0;
  }
  CloseHandle(process);
  return gone;
}

// The plug-in opens files without sharing deletion, so a copy it is reading
// cannot be marked for deletion; a run killed outright leaves its copy, and
// the next run that copies standard input removes it.
void remove_copies_of_ended_runs(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + kCopyPrefix + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    // wcstoul stops at the "-" behind the number, so "ce2bp-stdin-4312-..." gives 4312. A name
    // without digits there gives 0 and is left alone.
    DWORD process_id = static_cast<DWORD>(std::wcstoul(name.c_str() + wcslen(kCopyPrefix), nullptr, 10));
    if (process_id != 0 && maker_is_gone(process_id, found.ftCreationTime)) DeleteFileW((folder + name).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

// open() closes its handle before it returns, so there is nothing to release here, unlike the
// POSIX class, which holds its descriptor.
CheckedFile::~CheckedFile() = default;

InputProbe CheckedFile::open(const std::string& path) {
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
  // Shares reading, writing and deletion, so that this short look neither hinders another
  // program's use of the file nor fails because a program has it open for writing.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    probe.reason = windows_error_text(GetLastError());
    return probe;
  }
  LARGE_INTEGER size;
  FILETIME written, read;
  // The attributes let some names through that are no disk files; the opened handle settles it.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    probe.kind = InputProbe::Kind::NotRegular;
  } else {
    probe.kind = InputProbe::Kind::Regular;
    probe.size = static_cast<uint64_t>(size.QuadPart);
    if (GetFileTime(file, nullptr, &read, &written)) {
      probe.modified = nanoseconds(written);
      probe.accessed = nanoseconds(read);
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information)) {
      probe.identity = {information.dwVolumeSerialNumber,
                        static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
    }
    // One ReadFile may bring less than was asked, so the loop goes on until the buffer is full. A
    // file shorter than probe.leading ends it with a read of 0 bytes, which is not reported as a
    // failure.
    DWORD done = 0;
    while (done < sizeof probe.leading) {
      DWORD got = 0;
      if (!ReadFile(file, probe.leading + done, sizeof probe.leading - done, &got, nullptr) || got == 0) break;
      done += got;
    }
  }
  CloseHandle(file);
  // The plug-in opens the name itself, an instant after this look at it.
  plugin_name_ = path;
  return probe;
}

// The handle is closed before the deletion: it was opened without FILE_SHARE_DELETE, so
// DeleteFileW would fail while it is open. A slot below 0 means there is no temporary file to
// remove.
PrivateCopy::~PrivateCopy() {
  if (temporary_.slot < 0) return;
  if (forget_temporary(&temporary_)) CloseHandle(static_cast<HANDLE>(temporary_.handle));
  DeleteFileW(utf8_to_wide(temporary_.name).c_str());
}

std::string PrivateCopy::create() {
  std::wstring folder = temporary_folder();
  if (folder.empty()) return "cannot find the folder for temporary files";
  remove_copies_of_ended_runs(folder);
  // The plug-in opens the copy itself, sharing reading and writing; the
  // command keeps its handle open to it, so it shares those too.
  std::string prefix = wide_to_utf8(folder + kCopyPrefix) + std::to_string(GetCurrentProcessId()) + "-";
  // The callback answers 0, kNameTaken or a Win32 error number. The number passes through
  // make_temporary as an int and is turned back into a DWORD for its text, after kInterrupted has
  // been told apart.
  int error = make_temporary(
      prefix, ".2bp",
      [](const std::string& name, void** handle) {
        // CREATE_NEW tests and creates in one step, so two runs cannot both get the same name.
        // FILE_ATTRIBUTE_TEMPORARY asks Windows to keep the data in its cache where it can.
        HANDLE file = CreateFileW(utf8_to_wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
          *handle = file;
          return 0;
        }
        DWORD failed = GetLastError();
        return failed == ERROR_FILE_EXISTS || failed == ERROR_ALREADY_EXISTS ? kNameTaken : static_cast<int>(failed);
      },
      &temporary_);
  if (error != 0) {
    return "cannot make a file for standard input: " +
           (error == kInterrupted ? std::string("interrupted") : windows_error_text(static_cast<DWORD>(error)));
  }
  plugin_name_ = temporary_.name;
  return std::string();
}

// Needs the handle that a successful create() left. There is no loop as on POSIX: a write that
// comes up short is reported as a failure.
std::string PrivateCopy::append(const void* data, size_t count) {
  DWORD wrote = 0;
  if (!WriteFile(static_cast<HANDLE>(temporary_.handle), data, static_cast<DWORD>(count), &wrote, nullptr) ||
      wrote != count) {
    return "cannot keep standard input: " + windows_error_text(GetLastError());
  }
  return std::string();
}

long read_standard_input(void* destination, size_t count) {
  // The static's initializer is there for its side effect: it switches the stream to binary once,
  // at the first call. In text mode the runtime would turn CR LF into LF and take a byte 0x1A for
  // the end, which would damage a picture.
  static const bool binary = _setmode(_fileno(stdin), _O_BINARY) != -1 || true;
  (void)binary;
  // Gives the bytes read, which may be fewer than `count`, 0 at the end and -1 on failure.
  return _read(_fileno(stdin), destination, static_cast<unsigned>(count));
}

// An empty text means that the file can be opened for reading; nothing is read from it.
std::string open_failure(const std::string& path) {
  HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return windows_error_text(GetLastError());
  CloseHandle(file);
  return std::string();
}

bool identify_file(const std::string& path, FileIdentity* identity) {
  // Access 0 asks for metadata only, so a file that another program holds without sharing can
  // still be identified. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
  HANDLE file = CreateFileW(utf8_to_wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return false;
  identity->volume = information.dwVolumeSerialNumber;
  // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and
  // low 2 give 0x100000002.
  identity->file = static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  return true;
}

ExistingName existing_name(const std::string& path) {
  DWORD attributes = GetFileAttributesW(utf8_to_wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ExistingName::None;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? ExistingName::Other
                                                                          : ExistingName::RegularFile;
}

bool modification_time(const std::string& path, int64_t* modified) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(utf8_to_wide(path).c_str(), GetFileExInfoStandard, &data)) return false;
  // An output from past 2262 is newer than any input whose time is known,
  // one from before 1677 older.
  const FILETIME& written = data.ftLastWriteTime;
  // Only matters when nanoseconds() has no value: a time after 1970 must then lie past the upper
  // end of the range, any other before the lower end.
  bool past = (uint64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime) > uint64_t{kStepsBefore1970};
  *modified = nanoseconds(written).value_or(past ? INT64_MAX : INT64_MIN);
  return true;
}

bool code_page_name_of(const std::string& path, std::string* code_page_name) {
  // The plug-in's interface takes 8-bit names in the system code page; a
  // character that has no place there would be replaced by a look-alike or
  // '?', naming another file or none.
  std::wstring wide = utf8_to_wide(path);
  // Answered apart because WideCharToMultiByte fails on a length of 0, which would read below as a
  // name without a place in the code page.
  if (wide.empty()) {
    code_page_name->clear();
    return true;
  }
  BOOL lossy = FALSE;
  // The first call only measures and reports through `lossy` whether a character had to be
  // replaced; the second fills the string. The length is passed explicitly, so no terminating null
  // is counted.
  int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, &lossy);
  if (length == 0 || lossy) return false;
  code_page_name->assign(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      code_page_name->data(), length, nullptr, nullptr);
  return true;
}

std::string list_folder(const std::string& folder, std::vector<FolderEntry>* entries) {
  WIN32_FIND_DATAW found;
  std::string pattern = join_path(folder, "*");
  HANDLE search = FindFirstFileExW(utf8_to_wide(pattern).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A folder normally lists at least "."; the root of an empty drive does not, and is an empty
    // list rather than an error.
    return error == ERROR_FILE_NOT_FOUND ? std::string() : windows_error_text(error);
  }
  do {
    std::wstring name = found.cFileName;
    // In a do loop `continue` goes to the condition, so the search still moves on.
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    entry.name = wide_to_utf8(name);
    bool folder_entry = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Junctions and directory links are reparse points: never entered.
    bool reparse = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A link to a file has no directory attribute and so counts as a file; only links to folders
    // are told apart.
    if (!folder_entry) {
      entry.kind = found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE ? FolderEntry::Kind::Other : FolderEntry::Kind::File;
    } else {
      entry.kind = reparse ? FolderEntry::Kind::FolderLink : FolderEntry::Kind::Folder;
    }
    entries->push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  // Read before FindClose, which may overwrite it. Any code but ERROR_NO_MORE_FILES means the
  // listing broke off, though the entries found so far stay in *entries.
  DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? std::string() : windows_error_text(error);
}

std::vector<std::string> expand_wildcards(const std::string& operand) {
  // A plain name is passed on even if no such file exists, so that opening it can say why. A
  // pattern without a match gives an empty list instead.
  if (operand.find_first_of("*?") == std::string::npos) return {operand};
  // FindFirstFile takes wildcards in the last component only, as cmd.exe
  // users know them; the folder part is kept as it was typed.
  std::string folder = operand.substr(0, operand.size() - base_name(operand).size());
  std::vector<std::string> matches;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(utf8_to_wide(operand).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return matches;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") matches.push_back(folder + wide_to_utf8(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The order of a search depends on the file system; sorting makes it the same everywhere.
  std::sort(matches.begin(), matches.end());
  return matches;
}

bool is_terminal(StandardStream stream) {
  DWORD mode = 0;
  // GetConsoleMode succeeds for console handles only, so the null device, a character device too,
  // is not taken for a terminal.
  return GetConsoleMode(standard_handle(stream), &mode) != 0;
}

TerminalSize terminal_size(StandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO information;
  if (!GetConsoleScreenBufferInfo(standard_handle(stream), &information)) return {};
  // The window, not the scroll-back buffer, is measured. Its edges are inclusive: Left 0 and Right
  // 119 make 120 columns.
  return {information.srWindow.Right - information.srWindow.Left + 1,
          information.srWindow.Bottom - information.srWindow.Top + 1};
}

bool output_and_error_share_a_file() {
  BY_HANDLE_FILE_INFORMATION output, error;
  if (!GetFileInformationByHandle(GetStdHandle(STD_OUTPUT_HANDLE), &output) ||
      !GetFileInformationByHandle(GetStdHandle(STD_ERROR_HANDLE), &error)) {
    // Consoles and pipes tell nothing: take them to be shared.
    return true;
  }
  return output.dwVolumeSerialNumber == error.dwVolumeSerialNumber && output.nFileIndexHigh == error.nFileIndexHigh &&
         output.nFileIndexLow == error.nFileIndexLow;
}

bool output_is_a_disk_file() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_DISK; }

void binary_standard_output() {
  // Flushed first, so that text already buffered goes out under the mode it was written for. In
  // text mode each LF byte written later would become CR LF.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

bool enable_escapes(StandardStream stream) {
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
  // Not a console: a pipe or a file takes what it is given.
  HANDLE console = standard_handle(stream);
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return true;
  // The other mode bits are kept. A console that refuses the flag gives false, and would show
  // escapes as stray characters.
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool takes_dropped_files() { return true; }

bool started_by_explorer() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  std::wstring parent_name;
  // Two passes, since the parent may be listed before this process. Without a parent the name
  // stays empty and the answer is false.
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  for (BOOL more = Process32FirstW(snapshot, &entry); more && parent != 0; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == parent) parent_name = entry.szExeFile;
  }
  CloseHandle(snapshot);
  return CompareStringOrdinal(parent_name.c_str(), -1, L"explorer.exe", -1, TRUE) == CSTR_EQUAL;
}

void wait_for_a_key() {
  std::fputs("Press a key to close this window.", stderr);
  HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
  // Drops keys typed during the run, which would otherwise end the wait at once.
  FlushConsoleInputBuffer(console);
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(console, &record, 1, &read) && read == 1) {
    // Key releases, mouse and window events are passed over. When the input is no console,
    // ReadConsoleInputW fails and the wait ends.
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
}

// `descriptor` must be 0, 1 or 2, as it indexes kStreams. The C runtime and Win32 each keep their
// own record of a standard stream, so both are checked.
bool open_null_device_if_closed(int descriptor) {
  static const DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE handle = GetStdHandle(kStreams[descriptor]);
  if (_get_osfhandle(descriptor) != -1 && handle != nullptr && handle != INVALID_HANDLE_VALUE) return false;
  int null_device = _open("NUL", _O_RDWR | _O_BINARY);
  if (null_device >= 0 && null_device != descriptor) {
    _dup2(null_device, descriptor);
    _close(null_device);
  }
  // Brings the Win32 record in line with the descriptor, because standard_handle() and others here
  // ask GetStdHandle.
  SetStdHandle(kStreams[descriptor], reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
  return true;
}

void keep_freed_memory() {}

uint64_t memory_left() {
  // A 32-bit process has 2 GiB of address space, whatever memory the
  // machine has; several large pictures at once can exhaust it.
  MEMORYSTATUSEX status;
  // GlobalMemoryStatusEx fails unless the size is set first.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return UINT64_MAX;
  // The scarcer one counts: 1.5 GiB of free address space and 12 GiB of free memory give 1.5 GiB.
  return std::min(status.ullAvailVirtual, status.ullAvailPhys);
}

// SIZE_MAX stands for no limit, as in the POSIX version.
size_t descriptors_left() { return SIZE_MAX; }

// The standard allows 0 here when the count is not known.
unsigned processors_available() { return std::thread::hardware_concurrency(); }

}  // namespace ce2bp::cli
