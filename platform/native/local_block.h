// The native stand-in's moveable block: its bytes and a lock count, kept
// as Windows keeps them. Shared by the plain stand-in that the command
// links and the instrumented one of the tests.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "platform/local_memory.h"
#include "platform/native/huge_pages.h"

namespace ce2bp::platform {

struct LocalBlock {
  size_t bytes;
  unsigned lock_count;
  void* data;
};

// A large block asks for transparent huge pages: an 8192 x 8192 picture's
// 32 MiB bits block is filled once, and in 4 KiB pages its 8192 first-touch
// faults cost more than the widening that fills it. The block itself stays
// malloc's, of its exact size: memory that a batch's next picture reuses is
// not mapped afresh (an aligned allocation would be, which made repeated
// 2048 x 2048 decodes 1.5 times slower), and the sanitizers keep its
// bounds.
inline void* allocate_data(size_t bytes) {
  void* data = std::malloc(bytes == 0 ? 1 : bytes);  // malloc(0) may answer null
  if (data != nullptr) advise_huge_pages(data, bytes);
  return data;
}

inline LocalBlock* make_block(size_t bytes) {
  auto* block = static_cast<LocalBlock*>(std::malloc(sizeof(LocalBlock)));
  if (block == nullptr) return nullptr;
  block->data = allocate_data(bytes);
  if (block->data == nullptr) {
    std::free(block);
    return nullptr;
  }
  block->bytes = bytes;
  block->lock_count = 0;
  return block;
}

inline void* lock_block(LocalBlock* block) {
  if (block == nullptr) return nullptr;
  ++block->lock_count;
  return block->data;
}

inline void unlock_block(LocalBlock* block) {
  if (block != nullptr && block->lock_count != 0) --block->lock_count;
}

inline void free_block(LocalBlock* block) {
  if (block == nullptr) return;
  std::free(block->data);
  std::free(block);
}

}  // namespace ce2bp::platform
