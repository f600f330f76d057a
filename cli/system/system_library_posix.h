// Libraries of the system's that only some runs need, mapped by those runs
// alone: a 2bp made into a PNG maps neither libpng nor zlib, which are a
// large part of a small file's start-up, and a run without --hash never
// maps libcrypto. Each stays the system's shared library, so that its
// security updates reach the command.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace ce2bp::cli {

// The library of that soname, mapped for the rest of the run; nullptr, with
// the dynamic loader's reason in *why, when it cannot be.
void* map_system_library(const char* soname, std::string* why);

// The address `name` has in `library`, or nullptr.
void* library_symbol(void* library, const char* name);

// `name` of `library`, as a function of the type *function has.
template <typename Function>
bool find_function(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(library_symbol(library, name));
  return *function != nullptr;
}

// The table `Calls` of a library's functions, filled by `find` the first
// time a job asks and kept to the end of the run. A mapping that fails is
// tried again by the next job: a descriptor or memory that another job
// held for a moment fails that one file, not the rest of the batch.
template <typename Calls>
class SystemLibraryCalls {
 public:
  // Fills the table from the mapped library; false when a call is missing.
  using Finder = bool (*)(void* library, Calls* calls);

  SystemLibraryCalls(const char* soname, Finder find) : soname_(soname), find_(find) {}

  // The calls, or nullptr with why not in *why: the loader's reason, or
  // that the library lacks a call.
  const Calls* get(std::string* why) {
    if (const Calls* calls = found_.load(std::memory_order_acquire)) return calls;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Calls* calls = found_.load(std::memory_order_relaxed)) return calls;
    void* library = map_system_library(soname_, why);
    if (library == nullptr) return nullptr;
    if (!find_(library, &calls_)) {
      *why = "it lacks calls that the command makes";
      return nullptr;
    }
    found_.store(&calls_, std::memory_order_release);
    return &calls_;
  }

  // The calls once get() has answered them, without a lock: for callbacks
  // from inside the library.
  const Calls& found() const { return *found_.load(std::memory_order_acquire); }

 private:
  const char* soname_;
  Finder find_;
  std::mutex mutex_;
  Calls calls_;
  std::atomic<const Calls*> found_{nullptr};
};

}  // namespace ce2bp::cli
