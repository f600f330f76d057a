// Stand-in for the Windows local-memory functions in the native build.
// Blocks keep a lock count as Windows does, and the layer counts the blocks
// that are alive so that tests can show a call left nothing behind. Tests can
// also make the n-th allocation or lock fail, to walk every failure path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp::platform {

struct LocalBlock;
using HLOCAL = LocalBlock*;
using UINT = unsigned int;
using BOOL = int;
using SIZE_T = size_t;

constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_LOCKCOUNT = 0x00FF;

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
void* LocalLock(HLOCAL block);
// Answers nonzero while the block is still locked, 0 once it is unlocked.
BOOL LocalUnlock(HLOCAL block);
// Answers nullptr on success, as Windows does.
HLOCAL LocalFree(HLOCAL block);
SIZE_T LocalSize(HLOCAL block);
// The low byte holds the lock count.
UINT LocalFlags(HLOCAL block);

// The general-purpose heap, for blocks that live within one call.
void* heap_alloc(size_t bytes);
void heap_free(void* memory);

// Local blocks and heap allocations that have been made and not yet freed.
int live_local_blocks();
int live_heap_blocks();

// Makes the n-th call from now (1 = the next) of LocalAlloc, LocalLock or
// heap_alloc fail; 0 turns failure injection off.
void fail_memory_call(int n);
// Calls of those three functions so far, for tests that count the steps.
int memory_calls();

}  // namespace ce2bp::platform
