// How a convert command line names its inputs and outputs: IN OUT, FILE...
// -o DIR, or FILE... DIR with the last operand an existing folder, as cp
// takes it; the output format from --to, else from OUT's extension.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/batch/convert_request.h"

namespace ce2bp::cli {

// Expands the wildcards in operands that name inputs (on Windows), in place.
using OperandExpander = std::function<void(std::vector<std::string>&)>;
// Whether a file whose first bytes are these is a picture the command reads.
using Recogniser = std::function<bool(const uint8_t* leading)>;

// Fills in the request's inputs, its output or output folder and its
// format from the operands, --to (empty when not given) and -o (already in
// the request). `reads` tells a picture the command reads by its first
// bytes. Empty on success, else the mistake in words.
std::string settle_convert_operands(std::vector<std::string> operands, const std::string& to,
                                    const Recogniser& reads, const OperandExpander& expand,
                                    ConvertRequest* request);

}  // namespace ce2bp::cli
