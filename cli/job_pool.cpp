/*
 * Runs job(0) to job(count - 1), each index once, on threads that draw from one shared counter.
 */
#include "cli/job_pool.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace ce2bp::cli {

void run_jobs(size_t count, size_t workers, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    // With a count of 3, a thread that draws 3 or more stops.
    for (size_t index; (index = next.fetch_add(1)) < count;) job(index);
  };
  std::vector<std::thread> threads;
  for (size_t i = 0; i < workers && workers > 1; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      // The threads already started share out all the work between them.
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  // Without threads, or with one job, the work is done here.
  if (threads.empty()) work();
  // The threads use next and job by reference, so they must end before this returns.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace ce2bp::cli
