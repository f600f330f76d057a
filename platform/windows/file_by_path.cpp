#include "platform/file_by_path.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdio.h>

namespace ce2bp::platform {

// _SH_DENYNO shares reading and writing but not deletion, so a host that
// holds the file open for writing does not stand in the way.
int open_shared_read_only(const char* path) { return _sopen(path, _O_RDONLY | _O_BINARY, _SH_DENYNO); }

bool seek_absolute(int descriptor, int64_t position) {
  return _lseeki64(descriptor, position, SEEK_SET) == position;
}

int64_t file_length(int descriptor) { return _filelengthi64(descriptor); }

// _read takes an unsigned int count; the plug-in never asks for more than
// 0x7FFFFFFF bytes.
long read_some(int descriptor, void* destination, size_t count) {
  return _read(descriptor, destination, static_cast<unsigned>(count));
}

void close_descriptor(int descriptor) { _close(descriptor); }

}  // namespace ce2bp::platform
