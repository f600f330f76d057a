#include "bench/bench_files.h"
#include "platform/file_by_path.h"
#include "plugin/owned_blocks.h"
#include "reader/decoder.h"
#include "reader/widening.h"

namespace ce2bp::bench {

bool baseline_decode(const std::string& path, size_t bytes) {
  int descriptor = platform::open_shared_read_only(path.c_str());
  if (descriptor < 0) return false;
  // GetPicture's own blocks from GetPicture's own allocators, so that the
  // two pay alike for the heap, for the local-memory stand-in and for the
  // huge pages it asks for on a large block; the baseline's only saving
  // is every check and plan.
  MoveableBlock header_block;
  ScratchBlock scratch_block;
  MoveableBlock bits_block;
  HeadersAndPalette headers;
  bool ok = platform::file_length(descriptor) >= static_cast<int64_t>(kPixelOffset + bytes) &&
            platform::read_some(descriptor, headers, sizeof headers) == static_cast<long>(sizeof headers);
  uint8_t* header = ok ? header_block.allocate_locked(kHeaderBlockBytes) : nullptr;
  uint8_t* stored = header != nullptr ? scratch_block.allocate(bytes) : nullptr;
  uint8_t* widened = stored != nullptr ? bits_block.allocate_locked(2 * bytes) : nullptr;
  ok = widened != nullptr && platform::read_some(descriptor, stored, bytes) == static_cast<long>(bytes);
  if (ok) {
    fill_header_block(headers, {header, kHeaderBlockBytes});
    widening_function(WideningPath::Sse2)(stored, bytes, widened);
    platform::local_free(header_block.hand_over());
    platform::local_free(bits_block.hand_over());
  }
  platform::close_descriptor(descriptor);
  return ok;
}

}  // namespace ce2bp::bench
