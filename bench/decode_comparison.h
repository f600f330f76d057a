// GetPicture against the read-and-widen baseline for each benchmark
// picture, in rounds that interleave the two: one table, the same for the
// native library and for the real ce2bp.spi under Wine.
#pragma once

#include <string>

#include "plugin/entry_points.h"

namespace ce2bp::bench {

using GetPictureFunction = decltype(&GetPicture);

// Prints each picture's time per call of both and the ratio of GetPicture's
// time to the baseline's: the median of the rounds and their range. Answers
// the exit status: 1 when a decode failed.
int compare_decoding(GetPictureFunction get_picture, const std::string& directory, const char* label);

}  // namespace ce2bp::bench
