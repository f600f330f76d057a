// Moveable local memory, in which GetPicture hands its host the two blocks,
// and the general-purpose heap for memory that lives within one call. On
// Windows these are LocalAlloc and its kin and the runtime's malloc;
// natively a stand-in that behaves the same, lock counts included.
#pragma once

#include <cstddef>

namespace ce2bp::platform {

#ifdef _WIN32
using LocalMemory = void*;  // HLOCAL
#else
struct LocalBlock;
using LocalMemory = LocalBlock*;
#endif

// LocalAlloc(LMEM_MOVEABLE, bytes): not zero-filled; nullptr when the
// memory cannot be had.
LocalMemory local_alloc_moveable(size_t bytes);
// The block's address while locked, nullptr when it cannot be locked.
void* local_lock(LocalMemory block);
void local_unlock(LocalMemory block);
void local_free(LocalMemory block);
size_t local_size(LocalMemory block);
// How often the block is locked now (LocalFlags & LMEM_LOCKCOUNT).
unsigned local_lock_count(LocalMemory block);

void* heap_alloc(size_t bytes);
void heap_free(void* memory);

}  // namespace ce2bp::platform
