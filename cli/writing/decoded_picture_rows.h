// A 2bp read back for the writing direction: the plug-in's decoded
// picture as rows for a 2bp of other colours.
#pragma once

#include <string>

#include "cli/reading/decoded_picture.h"
#include "cli/writing/picture_rows.h"

namespace ce2bp::cli {

// Hands a picture the plug-in decoded to `sink` in the neutral form: its
// four colours, one index a pixel, top row first, and the resolution its
// header carries. Empty, or the sink's refusal.
std::string deliver_rows(const DecodedPicture& picture, RowSink& sink);

}  // namespace ce2bp::cli
