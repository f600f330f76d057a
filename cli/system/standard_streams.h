// Standard input and output as the command uses them: "-" names them in
// place of a file, and a descriptor that was closed when the command
// started is remembered, so that nothing of the command's own takes its
// number (an output opened as descriptor 2 would receive every error line)
// and so that a picture or report meant for it still fails.
#pragma once

#include <cstddef>
#include <string>

namespace ce2bp::cli {

// The operand that stands for standard input (as IN) or output (as OUT).
constexpr const char* kStandardStreamName = "-";
inline bool names_standard_stream(const std::string& name) { return name == kStandardStreamName; }

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

// Called first thing: each of the three that is closed is opened on the
// null device, and remembered as closed.
void guard_standard_streams();
bool was_closed(StandardStream stream);

// Everything the command writes to standard output goes through these, so
// that its end can tell whether any of it was lost.
void write_standard_output(const void* data, size_t count);
void print_standard_output(const std::string& text);
// For jobs' lines, written inside a Reporting section, which the handler
// waits for before it writes the lines still held after them, and even once
// an interrupt has begun. At once writes and flushes them; gathered (for a
// file on a disk) keeps whole lines up to the buffer's size, sent when it
// fills or anything else is written, or by the handler, which writes those
// gathered first (with write_gathered_lines: each line without its end, to
// `write`, 1 and the text; async-signal-safe).
void write_standard_output_at_once(const std::string& text);
void gather_standard_output_lines(const std::string& lines);
void write_gathered_lines(void (*write)(int stream, const char* text, size_t count));
// Sends what standard output holds, gathered lines too.
void flush_standard_output();
// A picture is about to be written to standard output by its own calls.
void claim_standard_output();
// A full disk, a closed pipe or a standard output that was closed at the
// start must not pass as success: answers `status`, or 1 with a line saying
// why standard output could not be written.
int finish_standard_output(int status);

}  // namespace ce2bp::cli
