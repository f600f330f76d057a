/*
 * Reads and frees blocks through the platform's local-memory functions, casting the host's untyped
 * handle to their type first. Each lock taken here is paired with an unlock, so inspecting a block
 * leaves its lock count as it was.
 */
#include "tests/support/block_access.h"

#include "platform/local_memory.h"

namespace ce2bp::test {

namespace {

platform::LocalMemory local(HostBlock block) { return static_cast<platform::LocalMemory>(block); }

}  // namespace

std::vector<uint8_t> block_bytes(HostBlock block) {
  size_t size = platform::local_size(local(block));
  auto* address = static_cast<const uint8_t*>(platform::local_lock(local(block)));
  // Copied before the unlock, because a moveable block's address holds only while it is locked.
  std::vector<uint8_t> bytes(address, address + size);
  platform::local_unlock(local(block));
  return bytes;
}

size_t block_size(HostBlock block) { return platform::local_size(local(block)); }

unsigned block_lock_count(HostBlock block) { return platform::local_lock_count(local(block)); }

unsigned block_lock_count_while_locked(HostBlock block) {
  platform::local_lock(local(block));
  unsigned count = platform::local_lock_count(local(block));
  platform::local_unlock(local(block));
  return count;
}

void free_block(HostBlock block) { platform::local_free(local(block)); }

}  // namespace ce2bp::test
