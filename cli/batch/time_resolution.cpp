/*
 * Compares two times after cutting both to the coarser of their guessed steps.
 */
#include "cli/batch/time_resolution.h"

#include <algorithm>

namespace ce2bp::cli {

namespace {

// Coarsest first.
constexpr int64_t kSteps[] = {2000000000, 1000000000, 10000000, 1000000, 1000, 100};

// Rounded down, also before the clock's start.
int64_t floor_to(int64_t time, int64_t step) {
  // Division rounds towards zero: -5 with step 2 gives -4, which is later, so one step comes off
  // to give -6.
  int64_t cut = time / step * step;
  return cut > time ? cut - step : cut;
}

}  // namespace

int64_t time_step(int64_t stored) {
  // A time of 0 divides by every step and so gets 2 s.
  for (int64_t step : kSteps) {
    if (stored % step == 0) return step;
  }
  return 1;
}

bool up_to_date(int64_t input, int64_t output) {
  int64_t step = std::max(time_step(input), time_step(output));
  return floor_to(output, step) >= floor_to(input, step);
}

}  // namespace ce2bp::cli
