// The BMP writer of 2bp pictures: what the plug-in decoded, written as a
// 4-bit Windows bitmap.
#pragma once

#include "cli/reading/decoded_picture.h"
#include "cli/system/output_file.h"

namespace ce2bp::cli {

// A plain 4-bit BMP of the picture: a 40-byte BI_RGB info header that says
// only what the file holds, the 16 colour entries, and the bits block as
// the plug-in handed it over.
void write_bmp(const DecodedPicture& picture, OutputFile& out);

}  // namespace ce2bp::cli
