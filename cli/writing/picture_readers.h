// The readers of the pictures ce2bp makes 2bp files from: PNG of every
// colour type and depth, and BMP of 1, 4, 8, 16, 24 and 32 bits. Natively
// PNG comes through libpng and BMP through ce2bp's own reader; on Windows
// both come through the Windows Imaging Component, after the same checks
// of a BMP's headers. Either way the rows reach `sink` in the neutral form
// of picture_rows.h, transparency composited over `background`, 16-bit
// channels rounded to the nearest 8-bit value.
#pragma once

#include <cstdint>
#include <string>

#include "cli/writing/byte_source.h"
#include "cli/writing/picture_rows.h"

namespace ce2bp::cli {

// Each answers empty when every row reached the sink, else why not in
// words; the sink's own refusals come back as they are.
std::string read_png(const ByteSource& bytes, Rgb background, RowSink& sink);
std::string read_bmp(const ByteSource& bytes, Rgb background, RowSink& sink);

// Maps what read_png needs, if it can, before a job opens its files: the
// mapping takes a descriptor of its own for a moment, which a job holding
// its input twice might not have left under a tight limit on open files.
// read_png says why when it still cannot read.
void prepare_png_reading();

}  // namespace ce2bp::cli
