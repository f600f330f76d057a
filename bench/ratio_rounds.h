// Two pieces of work timed against each other on a machine that other work
// shares: rounds that alternate which of the two goes first, each side
// timing a batch of calls long enough to swamp the clock, and the ratio of
// the two times within each round, so that a burst of load elsewhere lands
// on both sides of one ratio rather than on one side of the comparison.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace ce2bp::bench {

struct RatioRange {
  double median;
  double low;
  double high;
  double base_seconds;  // one call of the baseline, median of the rounds
  double ours_seconds;
};

// Seconds for `calls` calls of `work`, or a negative number when one fails.
template <typename Work>
double time_calls(int calls, Work& work) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    if (!work()) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Times of `ours` over `base` in `rounds` rounds of batches of about
// `batch_seconds` each. False when either fails.
template <typename Base, typename Ours>
bool compare_in_rounds(int rounds, double batch_seconds, Base base, Ours ours, RatioRange* range) {
  // Warm both (page cache, heap, branch predictors), then size the batch
  // from the baseline.
  if (time_calls(1, base) < 0 || time_calls(1, ours) < 0) return false;
  int calls = 1;
  for (double seconds; (seconds = time_calls(calls, base)) < batch_seconds; calls *= 2) {
    if (seconds < 0) return false;
  }
  std::vector<double> ratios, base_times, ours_times;
  for (int round = 0; round < rounds; ++round) {
    double base_time, ours_time;
    if (round % 2 == 0) {
      base_time = time_calls(calls, base);
      ours_time = time_calls(calls, ours);
    } else {
      ours_time = time_calls(calls, ours);
      base_time = time_calls(calls, base);
    }
    if (base_time <= 0 || ours_time < 0) return false;
    ratios.push_back(ours_time / base_time);
    base_times.push_back(base_time / calls);
    ours_times.push_back(ours_time / calls);
  }
  range->median = median_of(ratios);
  range->low = *std::min_element(ratios.begin(), ratios.end());
  range->high = *std::max_element(ratios.begin(), ratios.end());
  range->base_seconds = median_of(base_times);
  range->ours_seconds = median_of(ours_times);
  return true;
}

}  // namespace ce2bp::bench
