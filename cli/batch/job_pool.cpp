#include "cli/batch/job_pool.h"

#include <pthread.h>

#include <atomic>
#include <vector>

#include "cli/system/interrupt_cleanup.h"

namespace ce2bp::cli {

namespace {

// A job needs little stack of its own (its blocks and buffers are on the
// heap); the system's default of several MiB a thread would take address
// space that a limit (ulimit -v, or the 2 GiB of a 32-bit process) leaves
// for the pictures.
constexpr size_t kStackBytes = 1 << 20;

struct Work {
  size_t count;
  const std::function<void(size_t)>& job;
  std::atomic<size_t> next{0};

  void run() {
    WorkingThread at_work;
    for (size_t index; (index = next.fetch_add(1)) < count;) {
      stop_if_interrupted();
      job(index);
    }
  }
};

void* run_work(void* work) {
  static_cast<Work*>(work)->run();
  return nullptr;
}

}  // namespace

void run_jobs(size_t count, size_t workers, const std::function<void(size_t)>& job) {
  Work work{count, job};
  std::vector<pthread_t> threads;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackBytes);
  for (size_t i = 0; i < workers && workers > 1; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attributes, run_work, &work) != 0) break;
    threads.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
  // Without threads, or with one job, the work is done here.
  if (threads.empty()) work.run();
  Waiting for_jobs;
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

}  // namespace ce2bp::cli
