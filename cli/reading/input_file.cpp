#include "cli/reading/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ce2bp::cli {

namespace {

constexpr size_t kChunkBytes = 1 << 16;

}  // namespace

std::string InputFile::open(const std::string& path, const StreamRule& rule) {
  if (names_standard_stream(path)) return copy_standard_input(rule);
  probe_ = file_.open(path);
  plugin_name_ = file_.plugin_name();
  switch (probe_.kind) {
    case InputProbe::Kind::Regular: return std::string();
    case InputProbe::Kind::NotRegular: return "not a regular file";
    case InputProbe::Kind::CannotOpen: break;
  }
  return "cannot open: " + probe_.reason;
}

std::string InputFile::copy_standard_input(const StreamRule& rule) {
  if (was_closed(StandardStream::Input)) return "cannot read standard input: it is closed";
  // `yes | ce2bp info -` must not copy until the disk is full: the first
  // bytes say whether this is a picture at all.
  uint8_t chunk[kChunkBytes];
  size_t have = 0;
  while (have < sizeof probe_.leading) {
    long got = read_standard_input(chunk + have, sizeof probe_.leading - have);
    if (got < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  probe_.kind = InputProbe::Kind::Regular;
  probe_.size = have;
  std::memcpy(probe_.leading, chunk, have);
  std::optional<uint64_t> extent = rule(probe_.leading);
  if (!extent) return std::string();
  if (watch_) watch_(0, chunk, have);

  // A picture is kept up to the end of its rows; what follows is read and
  // thrown away rather than left unread, so that the program writing into
  // the pipe is not cut off.
  uint64_t keep = *extent;
  std::string error = copy_.create();
  if (error.empty()) error = copy_.append(chunk, have);
  if (!error.empty()) return error;
  uint64_t kept = have;
  uint64_t total = have;
  for (;;) {
    long got = read_standard_input(chunk, sizeof chunk);
    if (got < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
    if (got == 0) break;
    if (watch_) watch_(total, chunk, static_cast<size_t>(got));
    uint64_t wanted = keep > kept ? std::min<uint64_t>(keep - kept, static_cast<uint64_t>(got)) : 0;
    if (wanted > 0) {
      error = copy_.append(chunk, static_cast<size_t>(wanted));
      if (!error.empty()) return error;
      kept += wanted;
    }
    total += static_cast<uint64_t>(got);
  }
  // The stream's own length, as a file's would be: whether its picture is
  // whole is judged by all of it, though only what a decode reads is kept.
  probe_.size = total;
  plugin_name_ = copy_.plugin_name();
  return std::string();
}

}  // namespace ce2bp::cli
