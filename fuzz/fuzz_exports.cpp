// Feeds each input to every export the way a host would, and checks what
// must hold rather than only that nothing crashed: decoded blocks match the
// format's rules, failures touch no slot and leave nothing allocated or
// open, and nothing is allocated for a file that could not fill it.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/require.h"
#include "platform/instrumented/test_hooks.h"
#include "plugin/entry_points.h"
#include "tests/support/block_access.h"
#include "tests/support/expected_codes.h"
#include "tests/support/reference_decoder.h"

using ce2bp::platform::live_heap_blocks;
using ce2bp::platform::live_local_blocks;
using ce2bp::platform::memory_calls;
using ce2bp::test::block_bytes;
using ce2bp::test::block_lock_count;
using ce2bp::test::block_size;
using ce2bp::test::kBrokenData;
using ce2bp::test::kOk;

namespace {

constexpr size_t kJunk = 7;


// The input as a file the plug-in can open by path, without touching disk.
class MemoryFile {
 public:
  MemoryFile(const std::vector<uint8_t>& bytes) : descriptor_(memfd_create("input", 0)) {
    REQUIRE(descriptor_ >= 0);
    REQUIRE(write(descriptor_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
  }
  ~MemoryFile() { close(descriptor_); }
  const char* path() const { return path_.c_str(); }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
  std::string path_;
};

int lowest_free_descriptor() {
  int probe = open("/dev/null", O_RDONLY);
  close(probe);
  return probe;
}

void check_is_supported(const std::vector<uint8_t>& input, const MemoryFile& file) {
  std::vector<uint8_t> padded = input;
  if (padded.size() < 30) padded.resize(30, 0);
  int32_t from_buffer = IsSupported(nullptr, reinterpret_cast<uintptr_t>(padded.data()));
  REQUIRE(from_buffer == 0 || from_buffer == 1);
  int32_t from_handle = IsSupported(nullptr, static_cast<uintptr_t>(file.descriptor()));
  REQUIRE(from_handle == 0 || from_handle == 1);
  if (input.size() >= 30) REQUIRE(from_handle == from_buffer);
}

void check_picture_info(const std::vector<uint8_t>& input, const MemoryFile& file) {
  // An exact copy, so that any read past the count is caught.
  uint8_t* exact = static_cast<uint8_t*>(std::malloc(input.size() + 1));
  if (!input.empty()) std::memcpy(exact, input.data(), input.size());
  for (int source = 0; source < 2; ++source) {
    PictureInfoRecord record;
    std::memset(record.bytes, 0xCD, sizeof record.bytes);
    int32_t result = source == 0
                         ? GetPictureInfo(file.path(), 0, 0, &record)
                         : GetPictureInfo(reinterpret_cast<const char*>(exact),
                                          static_cast<int32_t>(input.size()), 1, &record);
    if (input.size() >= 54) {
      REQUIRE(result == kOk);
      REQUIRE(std::memcmp(record.bytes + 8, input.data() + 18, 8) == 0);
    } else {
      REQUIRE(result == kBrokenData);
      for (uint8_t byte : record.bytes) REQUIRE(byte == 0xCD);
    }
  }
  std::free(exact);
}

void check_picture(const std::vector<uint8_t>& file_bytes, size_t start, const char* path) {
  ce2bp::test::ExpectedDecode expected = ce2bp::test::reference_decode(file_bytes, start);
  LocalMemoryHandle sentinel_header = reinterpret_cast<LocalMemoryHandle>(uintptr_t{0xDEAD0001});
  LocalMemoryHandle sentinel_bits = reinterpret_cast<LocalMemoryHandle>(uintptr_t{0xDEAD0002});
  LocalMemoryHandle header = sentinel_header;
  LocalMemoryHandle bits = sentinel_bits;
  int calls_before = memory_calls();
  int32_t result = GetPicture(path, static_cast<int32_t>(start), 0, &header, &bits, nullptr, 0);
  REQUIRE(result == expected.result);
  REQUIRE(live_heap_blocks() == 0);
  if (result != kOk) {
    REQUIRE(header == sentinel_header && bits == sentinel_bits);
    REQUIRE(live_local_blocks() == 0);
    // Refused before anything was allocated.
    REQUIRE(memory_calls() == calls_before);
    return;
  }
  REQUIRE(live_local_blocks() == 2);
  REQUIRE(block_lock_count(header) == 0);
  REQUIRE(block_lock_count(bits) == 0);
  REQUIRE(block_size(header) == 104);
  REQUIRE(block_size(bits) == expected.bits.size());
  // Never more than the file's pixel bytes could fill, twice over.
  REQUIRE(block_size(bits) <= 2 * (file_bytes.size() - start) + 8);
  REQUIRE(block_bytes(header) == expected.header);
  REQUIRE(block_bytes(bits) == expected.bits);
  ce2bp::test::free_block(header);
  ce2bp::test::free_block(bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  std::vector<uint8_t> behind_junk(kJunk, 0x5A);
  behind_junk.insert(behind_junk.end(), input.begin(), input.end());
  int free_before = lowest_free_descriptor();
  {
    MemoryFile file(input);
    MemoryFile junk_file(behind_junk);
    int free_with_inputs = lowest_free_descriptor();
    check_is_supported(input, file);
    check_picture_info(input, file);
    check_picture(input, 0, file.path());
    check_picture(behind_junk, kJunk, junk_file.path());
    // Every descriptor the plug-in opened has been closed again.
    REQUIRE(lowest_free_descriptor() == free_with_inputs);
  }
  REQUIRE(lowest_free_descriptor() == free_before);
  return 0;
}
