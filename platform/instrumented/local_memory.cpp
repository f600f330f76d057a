/*
 * Hands out local blocks and heap memory, counts those alive and can fail one chosen call.
 * Allocations and locks draw numbers from one shared counter, and the call whose number is armed
 * answers nullptr before touching any memory. The live counts rise only on a successful allocation
 * and fall only when a non-null pointer is freed.
 */
#include <atomic>

#include "platform/instrumented/test_hooks.h"
#include "platform/native/local_block.h"

namespace ce2bp::platform {

namespace {

std::atomic<int> g_live_local{0};
std::atomic<int> g_live_heap{0};
std::atomic<int> g_calls{0};
std::atomic<int> g_fail_at{0};

// True when this call is the one chosen to fail.
bool next_call_fails() {
  int call = g_calls.fetch_add(1) + 1;
  int fail_at = g_fail_at.load();
  return fail_at != 0 && call == fail_at;
}

}  // namespace

LocalMemory local_alloc_moveable(size_t bytes) {
  if (next_call_fails()) return nullptr;
  LocalBlock* block = make_block(bytes);
  if (block != nullptr) g_live_local.fetch_add(1);
  return block;
}

void* local_lock(LocalMemory block) {
  // The null test comes first, so locking a null block uses up no call number.
  if (block == nullptr || next_call_fails()) return nullptr;
  return lock_block(block);
}

void local_unlock(LocalMemory block) { unlock_block(block); }

void local_free(LocalMemory block) {
  if (block == nullptr) return;
  free_block(block);
  g_live_local.fetch_sub(1);
}

size_t local_size(LocalMemory block) { return block == nullptr ? 0 : block->bytes; }
unsigned local_lock_count(LocalMemory block) { return block == nullptr ? 0 : block->lock_count; }

void* heap_alloc(size_t bytes) {
  if (next_call_fails()) return nullptr;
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

// The target is an absolute call number: after 5 calls, n = 2 arms call 7, and call 8 succeeds
// again.
void fail_memory_call(int n) { g_fail_at.store(n == 0 ? 0 : g_calls.load() + n); }

int memory_calls() { return g_calls.load(); }

}  // namespace ce2bp::platform
