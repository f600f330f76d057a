// The words for files that a walk leaves alone because they are not
// pictures of the kind it takes, as convert -r and info -r both say them.
#pragma once

#include <cstddef>
#include <string>

namespace ce2bp::cli {

// Why one file is left alone, for --verbose: `making_2bp` when the walk
// takes PNG and BMP files to make 2bp files, else it takes 2bp files.
std::string skipped_because(bool making_2bp);
// The line that counts them at the end of a run.
std::string skipped_line(bool making_2bp, size_t skipped);

}  // namespace ce2bp::cli
