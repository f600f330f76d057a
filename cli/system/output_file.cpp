#include "cli/system/output_file.h"

#include "cli/system/standard_streams.h"

namespace ce2bp::cli {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

const char* const kAlreadyExists = "already exists (use --force to replace it)";
const char* const kChangedMeanwhile = "changed while its input was converted, and is kept";

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::create(const std::string& path) {
  path_ = path;
  if (!names_standard_stream(path)) return make_temporary_file();
  // Nothing to put in place: the picture goes out as it comes.
  standard_output_ = true;
  claim_standard_output();
  return std::string();
}

void OutputFile::write(const void* data, size_t count) {
  if (!error_.empty()) return;
  auto* bytes = static_cast<const uint8_t*>(data);
  if (buffer_.size() + count > kBufferBytes) flush();
  // A whole block of rows goes straight to the file rather than through
  // the buffer.
  if (count >= kBufferBytes) {
    write_through(bytes, count);
  } else {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
  }
}

void OutputFile::flush() {
  if (!buffer_.empty() && error_.empty()) write_through(buffer_.data(), buffer_.size());
  buffer_.clear();
}

std::string OutputFile::commit(bool overwrite, const std::function<bool()>& still_as_judged) {
  flush();
  std::string error = error_.empty() ? place(overwrite, still_as_judged) : error_;
  if (!error.empty()) discard();
  return error;
}

}  // namespace ce2bp::cli
