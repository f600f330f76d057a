// Blocks that one call of GetPicture owns. Each releases itself when it goes
// out of scope unless it was handed over, so every early return frees
// exactly what was allocated up to that point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/local_memory.h"

namespace ce2bp {

// A moveable local-memory block, locked once while it is filled.
class MoveableBlock {
 public:
  MoveableBlock() = default;
  ~MoveableBlock() {
    if (handle_ == nullptr) return;
    if (address_ != nullptr) platform::local_unlock(handle_);
    platform::local_free(handle_);
  }
  MoveableBlock(const MoveableBlock&) = delete;
  MoveableBlock& operator=(const MoveableBlock&) = delete;

  // The locked block's address, or nullptr when the block cannot be made or
  // locked.
  uint8_t* allocate_locked(size_t bytes) {
    handle_ = platform::local_alloc_moveable(bytes);
    if (handle_ == nullptr) return nullptr;
    address_ = static_cast<uint8_t*>(platform::local_lock(handle_));
    return address_;
  }

  // Unlocks the block and gives it up: from here on it is the host's.
  platform::LocalMemory hand_over() {
    platform::local_unlock(handle_);
    platform::LocalMemory handle = handle_;
    handle_ = nullptr;
    address_ = nullptr;
    return handle;
  }

 private:
  platform::LocalMemory handle_ = nullptr;
  uint8_t* address_ = nullptr;
};

// Heap memory that lives only during the call.
class ScratchBlock {
 public:
  ScratchBlock() = default;
  ~ScratchBlock() { platform::heap_free(address_); }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;

  uint8_t* allocate(size_t bytes) {
    address_ = static_cast<uint8_t*>(platform::heap_alloc(bytes));
    return address_;
  }

 private:
  uint8_t* address_ = nullptr;
};

}  // namespace ce2bp
