#include "cli/reading/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "reader/byte_order.h"
#include "reader/decoder.h"

namespace ce2bp::cli {

namespace {

constexpr size_t kChunkBytes = 1 << 16;

}  // namespace

std::string far_rows_refusal(uint64_t rows_at) {
  if (rows_at <= kFarthestRowsOnStandardInput) return {};
  return "its rows begin at byte " + std::to_string(rows_at) + ", past the " +
         std::to_string(kFarthestRowsOnStandardInput) + " bytes a picture on standard input may have before them";
}

StreamKeeping two_bit_keeping(const uint8_t (&leading)[layout::kHeadersAndPaletteBytes]) {
  StreamKeeping keeping(stored_extent(leading));
  keeping.refusal = far_rows_refusal(load_u32le(leading + layout::kOffBitsOffset));
  return keeping;
}

std::string InputFile::open(const std::string& path, const StreamRule& rule) {
  if (names_standard_stream(path)) return copy_standard_input(rule);
  if (looked_) {
    probe_ = looked_->probe;
    plugin_name_ = looked_->file.plugin_name();
  } else {
    probe_ = file_.open(path);
    plugin_name_ = file_.plugin_name();
  }
  switch (probe_.kind) {
    case InputProbe::Kind::Regular: return std::string();
    case InputProbe::Kind::NotRegular: return "not a regular file";
    case InputProbe::Kind::CannotOpen: break;
  }
  return "cannot open: " + probe_.reason;
}

long InputFile::read_piece(uint8_t* destination, size_t count) {
  long got = read_standard_input(destination, count);
  if (got > 0 && watch_) watch_(read_, destination, static_cast<size_t>(got));
  if (got > 0) read_ += static_cast<uint64_t>(got);
  return got;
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
  // What is no picture, or refused, is left unread: `yes |` never ends.
  std::optional<StreamKeeping> keeping = rule(probe_.leading);
  if (!keeping) return std::string();
  if (!keeping->refusal.empty()) return keeping->refusal;
  undrained_ = true;
  if (watch_) watch_(0, chunk, have);
  read_ = have;
  uint64_t keep = keeping->keep;
  std::string error = keeping->end ? keeping->end(0, chunk, have, &keep) : std::string();
  if (error.empty()) error = copy_.create();
  if (error.empty()) error = copy_.append(chunk, static_cast<size_t>(std::min<uint64_t>(have, keep)));
  if (!error.empty()) return error;
  // A picture is kept up to its end; what follows is left for drain().
  uint64_t kept = std::min<uint64_t>(have, keep);
  while (kept < keep) {
    long got = read_piece(chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, keep - kept)));
    if (got < 0) return std::string("cannot read standard input: ") + std::strerror(errno);
    if (got == 0) break;
    if (keeping->end) error = keeping->end(read_ - static_cast<uint64_t>(got), chunk, static_cast<size_t>(got), &keep);
    if (!error.empty()) return error;
    uint64_t wanted = std::min<uint64_t>(keep - kept, static_cast<uint64_t>(got));
    error = copy_.append(chunk, static_cast<size_t>(wanted));
    if (!error.empty()) return error;
    kept += wanted;
  }
  // Whether the picture is whole is judged by the bytes it occupies, as
  // for a file that ends there.
  probe_.size = kept;
  plugin_name_ = copy_.plugin_name();
  return std::string();
}

void InputFile::drain() {
  if (!undrained_) return;
  undrained_ = false;
  uint8_t chunk[kChunkBytes];
  while (read_piece(chunk, sizeof chunk) > 0) {
  }
  // The stream's own length, as a file's would be.
  probe_.size = read_;
}

}  // namespace ce2bp::cli
