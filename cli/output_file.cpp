/*
 * Writes a whole byte buffer to a temporary file beside the target and then gives it the target's
 * name, with one version of write_file_atomically for Windows and one for POSIX. Both go through
 * the same stages: make the temporary, fill it with write_all, move it into place. Each failure
 * after the temporary exists removes it before the error text is returned.
 */
#include "cli/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ce2bp::cli {

namespace {

// The slash stays on, so a file name can be appended directly: "out/a.bmp" gives "out/", and a
// bare "a.bmp" gives "./".
std::string directory_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Takes over `file` and closes it even when the write fell short. fclose flushes what is still
// buffered, so a full disk may show only there; both results must be good.
bool write_all(FILE* file, const std::vector<uint8_t>& bytes) {
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

#ifdef _WIN32
std::string write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                  bool overwrite) {
  char temporary[MAX_PATH];
  // The 0 makes Windows pick an unused name and create the file at once, so every later failure
  // has to delete it.
  if (GetTempFileNameA(directory_of(path).c_str(), "c2b", 0, temporary) == 0) {
    return "cannot create a file in " + directory_of(path);
  }
  FILE* file = std::fopen(temporary, "wb");
  if (file == nullptr || !write_all(file, bytes)) {
    DeleteFileA(temporary);
    return "cannot write";
  }
  DWORD flags = overwrite ? MOVEFILE_REPLACE_EXISTING : 0;
  if (!MoveFileExA(temporary, path.c_str(), flags)) {
    // Read before DeleteFileA, which may set an error code of its own.
    DWORD error = GetLastError();
    DeleteFileA(temporary);
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
               ? "already exists (use --force to replace it)"
               : "cannot write";
  }
  return std::string();
}
#else
std::string write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                                  bool overwrite) {
  std::string temporary = directory_of(path) + ".ce2bp-XXXXXX";
  // mkstemp overwrites the six X's in place, so it needs the string's writable buffer.
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return "cannot create a file in " + directory_of(path);
  // mkstemp makes the file private; give it the mode a new file would get.
  mode_t mask = umask(0);
  // umask can only be read by setting it, so the old value goes straight back. With 022, the file
  // ends up 0644.
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    // Until fdopen succeeds the descriptor has no other owner; afterwards write_all's fclose
    // closes it.
    close(descriptor);
    unlink(temporary.c_str());
    return "cannot write";
  }
  if (!write_all(file, bytes)) {
    unlink(temporary.c_str());
    return "cannot write";
  }
  // link() refuses an existing name, so two runs cannot both think they
  // made the file; rename() replaces it in one step.
  int status = overwrite ? rename(temporary.c_str(), path.c_str()) : link(temporary.c_str(), path.c_str());
  // Saved before unlink can change errno. After link the temporary is a second name to remove;
  // after a successful rename it is already gone and unlink merely fails.
  int error = errno;
  unlink(temporary.c_str());
  if (status != 0) {
    return error == EEXIST ? "already exists (use --force to replace it)"
                           : std::string("cannot write: ") + std::strerror(error);
  }
  return std::string();
}
#endif

}  // namespace ce2bp::cli
