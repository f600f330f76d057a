// The PNG writer of 2bp pictures: libpng natively, the Windows Imaging
// Component in ce2bp.exe.
#pragma once

#include <string>

#include "cli/reading/decoded_picture.h"
#include "cli/system/output_file.h"

namespace ce2bp::cli {

// An indexed PNG of bit depth 2 with the picture's four colours, top row
// first whatever order the DIB's rows are in, written a row at a time.
// Empty on success, else the encoder's reason.
std::string write_png(const DecodedPicture& picture, OutputFile& out);

}  // namespace ce2bp::cli
