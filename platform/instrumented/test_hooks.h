// What the instrumented stand-in, linked into the tests and the fuzzer and
// never into the command, lets a test see and steer: the blocks alive, and
// failures of a chosen memory call or a short read, to walk every failure
// path of the plug-in.
#pragma once

namespace ce2bp::platform {

// Local blocks and heap allocations made and not yet freed.
int live_local_blocks();
int live_heap_blocks();

// Makes the n-th call from now (1 = the next) of local_alloc_moveable,
// local_lock or heap_alloc fail; 0 turns it off.
void fail_memory_call(int n);
// Calls of those three functions so far, for tests that count the steps.
int memory_calls();

// Lets reads of files by path deliver `bytes` more bytes in all and nothing
// after them, as when a file shrinks while it is read; a negative value
// turns it off.
void cut_reads_after(long bytes);

}  // namespace ce2bp::platform
