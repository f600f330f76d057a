// The PNG writer of 2bp pictures: its own chunks around libdeflate or zlib
// natively, the Windows Imaging Component in ce2bp.exe.
#pragma once

#include <cstdint>
#include <string>

#include "cli/reading/decoded_picture.h"
#include "cli/system/output_file.h"

namespace ce2bp::cli {

// An indexed PNG of bit depth 2 with the picture's four colours, top row
// first whatever order the DIB's rows are in. Empty on success, else the
// encoder's reason.
std::string write_png(const DecodedPicture& picture, OutputFile& out);

// Maps what write_png needs for a picture of this size, if it can, before
// a job opens its output: the mapping takes a descriptor of its own for a
// moment, which the job might not have left under a tight limit on open
// files. write_png says why when it still cannot write.
void prepare_png_writing(uint32_t width, uint32_t rows);

// The memory the encoder holds for a picture of this size, beyond the
// picture itself.
uint64_t png_writer_memory(uint32_t width, uint32_t rows);

}  // namespace ce2bp::cli
