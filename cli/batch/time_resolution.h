// Whether an output is as new as its input when the two file systems keep
// times to different steps: vfat keeps 2 s, so an output given its input's
// time by --preserve is stored up to 2 s earlier than it, and --update
// would convert it again on every run.
#pragma once

#include <cstdint>

namespace ce2bp::cli {

// The step a file system keeps times to, guessed from one stored time (in
// nanoseconds): the coarsest of 2 s, 1 s, 10 ms (exFAT), 1 ms, 1 us and
// 100 ns (NTFS) that divides it, else 1 ns. A time on a finer file system
// that happens to fall on such a step is taken for that step: an input
// newer than its output by less than it then counts as up to date.
int64_t time_step(int64_t stored);

// Whether `output` is no older than `input` once both are cut to the
// coarser step of the two.
bool up_to_date(int64_t input, int64_t output);

}  // namespace ce2bp::cli
