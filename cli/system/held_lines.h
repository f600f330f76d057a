// Lines of a job that is done but waits for the jobs before it, so that
// lines go out in the jobs' order: an interrupt writes those that are
// still held, in that order, before it ends the run.
#pragma once

#include <cstddef>
#include <string>

namespace ce2bp::cli {

// `tagged` is whole lines, each led by '1' for standard output or '2' for
// standard error.
void reserve_held_lines(size_t jobs);
void hold_lines(size_t job, const std::string& tagged);
// The lines held for `job`, which the handler then no longer writes.
std::string take_held_lines(size_t job);
// For the handlers: each line held, without its tag and its line end, to
// `write` (1 or 2, the text), job by job. Async-signal-safe.
void write_held_lines(void (*write)(int stream, const char* text, size_t count));

}  // namespace ce2bp::cli
