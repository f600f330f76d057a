// The plain stand-in, for the command: no counters and no failures made up.
#include "platform/native/local_block.h"

namespace ce2bp::platform {

LocalMemory local_alloc_moveable(size_t bytes) { return make_block(bytes); }
void* local_lock(LocalMemory block) { return lock_block(block); }
void local_unlock(LocalMemory block) { unlock_block(block); }
void local_free(LocalMemory block) { free_block(block); }
size_t local_size(LocalMemory block) { return block == nullptr ? 0 : block->bytes; }
unsigned local_lock_count(LocalMemory block) { return block == nullptr ? 0 : block->lock_count; }

void* heap_alloc(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void heap_free(void* memory) { std::free(memory); }

}  // namespace ce2bp::platform
