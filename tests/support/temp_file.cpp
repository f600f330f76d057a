/*
 * Creates uniquely named files for tests and removes them when their TempFile goes out of scope.
 * Temporary and missing paths draw on the same name source, so neither repeats a name within a
 * run.
 */
#include "tests/support/temp_file.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <process.h>
#define current_process_id _getpid
#else
#include <unistd.h>
#define current_process_id getpid
#endif

namespace ce2bp::test {

namespace {

std::string unique_path(const char* suffix) {
  // Atomic, so threads get different numbers; the process id separates programs running at once.
  static std::atomic<unsigned> counter{0};
  auto name = "ce2bp-test-" + std::to_string(current_process_id()) + "-" +
              std::to_string(counter.fetch_add(1)) + suffix;
  return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace

TempFile::TempFile(const std::vector<uint8_t>& contents) : path_(unique_path(".2bp")) {
  // The stream closes when the constructor ends, so the contents are written out before a test
  // opens the path.
  std::ofstream out(path_, std::ios::binary);
  out.write(reinterpret_cast<const char*>(contents.data()),
            static_cast<std::streamsize>(contents.size()));
}

TempFile::~TempFile() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> behind_junk(const std::vector<uint8_t>& picture, size_t prefix) {
  std::vector<uint8_t> file(prefix, 0x5A);
  file.insert(file.end(), picture.begin(), picture.end());
  return file;
}

std::string missing_path() { return unique_path(".missing"); }

}  // namespace ce2bp::test
