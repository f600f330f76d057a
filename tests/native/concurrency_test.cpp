// The exports keep no shared state: calls from several threads at once, on
// different files and on the same file, each get their own correct answer.
// Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "plugin/entry_points.h"
#include "tests/support/bitmap_writer.h"
#include "tests/support/decode_check.h"
#include "tests/support/temp_file.h"

namespace ce2bp::test {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 40;

TEST(Concurrency, PictureInfoAndDecodingFromManyThreads) {
  std::vector<TestPicture> pictures;
  std::vector<std::unique_ptr<TempFile>> files;
  for (int i = 0; i < kThreads / 2; ++i) {
    pictures.push_back(patterned(10 + 7 * i, 3 + i));
    files.push_back(std::make_unique<TempFile>(encode_2bp(pictures.back())));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Threads t and t + 4 share a file.
      int which = t % (kThreads / 2);
      const TestPicture& picture = pictures[which];
      const char* path = files[which]->c_str();
      std::vector<uint8_t> expected = expected_bits(picture);
      for (int round = 0; round < kRounds; ++round) {
        PictureInfoRecord record;
        if (GetPictureInfo(path, 0, 0, &record) != kOk ||
            (record.bytes[8] | record.bytes[9] << 8) != picture.width) {
          ++failures;
        }
        Decoded out = decode(path, 0);
        if (out.result != kOk || out.bits != expected) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace ce2bp::test
