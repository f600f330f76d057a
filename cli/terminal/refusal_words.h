// Words of refusals that several parts of the command say, and that a
// batch tells apart: written here once.
#pragma once

#include "reader/decode_status.h"
#include "reader/recognition.h"

namespace ce2bp::cli {

// Any allocation failed (the reader's kNotEnoughMemory); a batch tries
// such a file again once other jobs have finished.
using ce2bp::kNotEnoughMemory;
// A file that the plug-in does not read, in the reader's own words.
inline const char* const kNotTwoBitBitmap = describe_unrecognised();

}  // namespace ce2bp::cli
