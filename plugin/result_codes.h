// The one table of codes that GetPictureInfo, GetPicture and GetPreview
// answer.
#pragma once

#include <cstdint>

namespace ce2bp {

enum ResultCode : int32_t {
  ResultOk = 0,
  ResultNotImplemented = -1,
  // The bytes present cannot be a picture (too short, or sizes that have no
  // meaning or do not fit), or the host gave no record or no handle slot to
  // answer into.
  ResultBrokenData = 3,
  ResultOutOfMemory = 4,
  ResultFileError = 6,
  ResultUnsupportedSource = 8,
};

}  // namespace ce2bp
