// UTF-8 as names and lines for people need it: where a sequence ends, and
// text made valid.
#pragma once

#include <string>

namespace ce2bp::cli {

// Length of the well-formed UTF-8 sequence that starts at `at`, or 0 when
// the byte there starts none.
size_t utf8_sequence_length(const std::string& text, size_t at);

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// (a stray continuation, a cut-off sequence, an overlong form, a surrogate
// or a code point past U+10FFFF) replaced by U+FFFD.
std::string valid_utf8(const std::string& text);

}  // namespace ce2bp::cli
