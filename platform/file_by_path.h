// Files the plug-in opens by path, through the runtime's descriptor calls:
// read-only and binary, sharing reading and writing with others but not
// deletion, never created or truncated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ce2bp::platform {

// A descriptor, or -1 when the file cannot be opened.
int open_shared_read_only(const char* path);
bool seek_absolute(int descriptor, int64_t position);
// The file's length in bytes, or -1 when it cannot be told.
int64_t file_length(int descriptor);
// Up to `count` bytes from the current position: the bytes read, 0 at the
// end, below 0 when the descriptor cannot be read.
long read_some(int descriptor, void* destination, size_t count);
void close_descriptor(int descriptor);

}  // namespace ce2bp::platform
