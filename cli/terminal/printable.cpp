/*
 * Makes text fit to show on one terminal line: control characters and bytes that are not UTF-8
 * become visible escapes, and other characters pass unchanged. A backslash passes too, so the
 * result cannot be turned back reliably.
 */
#include "cli/terminal/printable.h"

#include <cstdio>

#include "cli/terminal/utf8.h"

namespace ce2bp::cli {

namespace {

void append_escaped(std::string& out, const char* format, unsigned value) {
  // The longest result here is four characters, such as \x9b or \177, and its terminator.
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, format, value);
  out += escaped;
}

}  // namespace

std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    auto byte = static_cast<unsigned char>(text[at]);
    size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      append_escaped(out, "\\x%02x", byte);
      // One byte only, so a good character right after a bad byte is still recognised.
      ++at;
    } else if (length == 1 && (byte < 0x20 || byte == 0x7F)) {
      switch (byte) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        // Three octal digits: ESC (0x1B) becomes \033.
        default: append_escaped(out, "\\%03o", byte); break;
      }
      ++at;
    } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      // U+0080 to U+009F: CSI (U+009B) alone starts an escape sequence on
      // terminals that take 8-bit controls.
      append_escaped(out, "\\x%02x", static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

}  // namespace ce2bp::cli
