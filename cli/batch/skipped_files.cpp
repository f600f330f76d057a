/*
 * Words the reason for one skipped file and the closing count, with making_2bp choosing the same
 * case in both.
 */
#include "cli/batch/skipped_files.h"

#include "cli/terminal/refusal_words.h"

namespace ce2bp::cli {

std::string skipped_because(bool making_2bp) {
  return making_2bp ? "not a PNG or BMP picture, or a 2bp already" : kNotTwoBitBitmap;
}

std::string skipped_line(bool making_2bp, size_t skipped) {
  // Only 1 is singular, so a count of 0 would read "0 files".
  bool one = skipped == 1;
  std::string files = std::to_string(skipped) + (one ? " file" : " files");
  if (making_2bp) {
    return "skipped " + files + (one ? " that is not a PNG or BMP picture, or is a 2bp already"
                                     : " that are not PNG or BMP pictures, or are 2bp already");
  }
  return "skipped " + files + " that the plug-in does not read";
}

}  // namespace ce2bp::cli
