// Files that a test writes and removes again, in the system's temporary
// directory, with names no other test or process shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ce2bp::test {

class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& contents);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  const char* c_str() const { return path_.c_str(); }

 private:
  std::string path_;
};

// The bytes of a file, for tests that compare against a fixture.
std::vector<uint8_t> read_file(const std::string& path);

// `prefix` filler bytes in front of `picture`, as when a picture is stored
// inside a larger file.
std::vector<uint8_t> behind_junk(const std::vector<uint8_t>& picture, size_t prefix);

// A path that names no file.
std::string missing_path();

}  // namespace ce2bp::test
