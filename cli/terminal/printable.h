// Text for a person's terminal. A file name may hold any byte, and a
// terminal obeys escape sequences wherever they come from: a name holding
// ESC ] 0 ; ... BEL retitles the window, ESC [ 2 J clears it, and a newline
// forges a whole line of output. Every line the command prints for a person
// goes through here; JSON has its own escapes, and file names themselves
// are never changed.
#pragma once

#include <string>

namespace ce2bp::cli {

// `text` with each control character shown visibly: tab, newline and
// carriage return as \t, \n and \r, the other C0 controls and DEL in octal
// (\033), the C1 controls U+0080 to U+009F as \x80 to \x9f, and each byte
// that is not part of well-formed UTF-8 as \xHH. Valid UTF-8 (Ö, €) and the
// backslash itself stay as they are, so Windows paths print as typed.
std::string printable(const std::string& text);

}  // namespace ce2bp::cli
