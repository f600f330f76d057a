// Stand-in for the Windows legacy file-handle functions in the native build:
// an HFILE is a POSIX descriptor.
#pragma once

namespace ce2bp::platform {

using HFILE = int;
using LONG = long;
using UINT = unsigned int;

constexpr HFILE HFILE_ERROR = -1;

// Answers the new position, or HFILE_ERROR when it cannot be reached.
LONG _llseek(HFILE file, LONG offset, int origin);
// Answers the bytes read, short only at the end of the file, or
// (UINT)HFILE_ERROR when the descriptor cannot be read.
UINT _lread(HFILE file, void* buffer, UINT bytes);

}  // namespace ce2bp::platform
