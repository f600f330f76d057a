// An output picture, written into a temporary file beside its final name and
// put in place only when complete, so that the name never holds a
// half-written picture and an interrupted run leaves nothing behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/system/interrupt_cleanup.h"

namespace ce2bp::cli {

// Why a commit without overwriting failed when the name was taken, and why
// one with overwriting kept what had changed at the name.
extern const char* const kAlreadyExists;
extern const char* const kChangedMeanwhile;

class OutputFile {
 public:
  OutputFile() = default;
  // A file that was not committed is removed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the temporary file for `path`, or takes standard output for "-".
  // Empty on success, else why not.
  std::string create(const std::string& path);

  // Buffered. After a failed write the rest are dropped and commit() says
  // what went wrong.
  void write(const void* data, size_t count);

  // Gives the file these times (nanoseconds on the clock of
  // InputProbe::modified) when it is put in place, as cp -p does; nothing
  // for standard output.
  void keep_times(int64_t modified, std::optional<int64_t> accessed) {
    modified_ = modified;
    accessed_ = accessed;
  }

  // Puts the complete file at its name. An existing file there is replaced
  // only when `overwrite` is set, and only if `still_as_judged`, asked just
  // before the rename, says that the name still holds what the caller
  // judged replaceable; of two runs that race for a new name, exactly one
  // succeeds. Empty on success; on failure the temporary is gone.
  std::string commit(bool overwrite, const std::function<bool()>& still_as_judged);
  // After a commit that failed: whether a file had taken the name, and
  // whether what was there had changed since it was judged.
  bool name_was_taken() const { return name_taken_; }
  bool name_changed() const { return name_changed_; }

 private:
  void write_through(const uint8_t* data, size_t count);
  void flush();
  std::string make_temporary_file();
  std::string place(bool overwrite, const std::function<bool()>& still_as_judged);
  // Sets the times asked for on the open file: empty, or why it could not.
  std::string stamp();
  void discard();

  std::string path_;
  std::string error_;
  std::vector<uint8_t> buffer_;
  bool standard_output_ = false;
  bool name_taken_ = false;
  bool name_changed_ = false;
  std::optional<int64_t> modified_, accessed_;  // none: the time of writing stays
  Temporary temporary_;   // a named temporary, when there is one
  void* handle_ = nullptr;  // Windows
  int descriptor_ = -1;     // POSIX
};

}  // namespace ce2bp::cli
