// The native stand-in's moveable block: its bytes and a lock count, kept
// as Windows keeps them. Shared by the plain stand-in that the command
// links and the instrumented one of the tests.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "platform/local_memory.h"

namespace ce2bp::platform {

struct LocalBlock {
  size_t bytes;
  unsigned lock_count;
  void* data;
};

inline LocalBlock* make_block(size_t bytes) {
  auto* block = static_cast<LocalBlock*>(std::malloc(sizeof(LocalBlock)));
  if (block == nullptr) return nullptr;
  // malloc(0) may answer null; a zero-byte block is still a block.
  block->data = std::malloc(bytes == 0 ? 1 : bytes);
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
