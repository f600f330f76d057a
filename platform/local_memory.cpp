/*
 * Imitates the Windows local memory functions with malloc, beside a counted heap. Each block is a
 * header holding its size, lock count and data pointer, and the handle is the header's address.
 * LocalAlloc, LocalLock and heap_alloc share one call counter, through which a single chosen call
 * can be made to fail.
 */
#include "platform/local_memory.h"

#include <atomic>
#include <cstdlib>

namespace ce2bp::platform {

struct LocalBlock {
  size_t bytes;
  UINT flags;
  int lock_count;
  void* data;
};

namespace {

std::atomic<int> g_live_local{0};
std::atomic<int> g_live_heap{0};
std::atomic<int> g_calls{0};
std::atomic<int> g_fail_at{0};

// True when this call is the one chosen to fail.
bool next_call_fails() {
  // Numbers start at 1, which leaves 0 free to mean that no failure is armed.
  int call = g_calls.fetch_add(1) + 1;
  int fail_at = g_fail_at.load();
  return fail_at != 0 && call == fail_at;
}

}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  if (next_call_fails()) return nullptr;
  auto* block = static_cast<LocalBlock*>(std::malloc(sizeof(LocalBlock)));
  if (block == nullptr) return nullptr;
  // malloc(0) may answer null; a zero-byte block is still a block.
  block->data = std::malloc(bytes == 0 ? 1 : bytes);
  // The header is a separate allocation and must go back too, or it would leak uncounted.
  if (block->data == nullptr) {
    std::free(block);
    return nullptr;
  }
  block->bytes = bytes;
  block->flags = flags;
  block->lock_count = 0;
  g_live_local.fetch_add(1);
  return block;
}

void* LocalLock(HLOCAL block) {
  if (block == nullptr || next_call_fails()) return nullptr;
  ++block->lock_count;
  return block->data;
}

BOOL LocalUnlock(HLOCAL block) {
  // The count never drops below zero. After two locks the first unlock answers 1, still locked,
  // and the second answers 0.
  if (block == nullptr || block->lock_count == 0) return 0;
  --block->lock_count;
  return block->lock_count != 0;
}

HLOCAL LocalFree(HLOCAL block) {
  if (block == nullptr) return nullptr;
  std::free(block->data);
  std::free(block);
  g_live_local.fetch_sub(1);
  return nullptr;
}

SIZE_T LocalSize(HLOCAL block) { return block == nullptr ? 0 : block->bytes; }

UINT LocalFlags(HLOCAL block) {
  return block == nullptr ? 0 : static_cast<UINT>(block->lock_count) & LMEM_LOCKCOUNT;
}

void* heap_alloc(size_t bytes) {
  if (next_call_fails()) return nullptr;
  // At least one byte is asked for, so nullptr means failure even for an empty request.
  void* memory = std::malloc(bytes == 0 ? 1 : bytes);
  if (memory != nullptr) g_live_heap.fetch_add(1);
  return memory;
}

void heap_free(void* memory) {
  if (memory == nullptr) return;
  std::free(memory);
  g_live_heap.fetch_sub(1);
}

int live_local_blocks() { return g_live_local.load(); }
int live_heap_blocks() { return g_live_heap.load(); }

void fail_memory_call(int n) {
  // Counted from the calls already made: after 10 calls, n = 1 fails call 11 only.
  g_fail_at.store(n == 0 ? 0 : g_calls.load() + n);
}

int memory_calls() { return g_calls.load(); }

}  // namespace ce2bp::platform
