/*
 * Takes moveable blocks from the Windows local heap and scratch memory from malloc; each goes back
 * through its own free function.
 */
#include "platform/local_memory.h"

#include <stdlib.h>
#include <windows.h>

namespace ce2bp::platform {

LocalMemory local_alloc_moveable(size_t bytes) { return LocalAlloc(LMEM_MOVEABLE, bytes); }
void* local_lock(LocalMemory block) { return LocalLock(block); }
void local_unlock(LocalMemory block) { LocalUnlock(block); }
void local_free(LocalMemory block) { LocalFree(block); }
size_t local_size(LocalMemory block) { return LocalSize(block); }
// The low byte holds the lock count; the mask drops LocalFlags' other bits.
unsigned local_lock_count(LocalMemory block) { return LocalFlags(block) & LMEM_LOCKCOUNT; }

void* heap_alloc(size_t bytes) { return malloc(bytes); }
void heap_free(void* memory) { free(memory); }

}  // namespace ce2bp::platform
