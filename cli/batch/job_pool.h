// Runs a batch's jobs on several threads at once.
#pragma once

#include <cstddef>
#include <functional>

namespace ce2bp::cli {

// Calls `job` once for each index below `count`, on up to `workers`
// threads. A thread that the system will not start (no memory for its
// stack, a limit on threads) leaves its share to those that started; when
// none starts, the calling thread does the work itself.
void run_jobs(size_t count, size_t workers, const std::function<void(size_t)>& job);

}  // namespace ce2bp::cli
