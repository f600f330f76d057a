// Memory shared out among jobs that run at once. Each job says what it will
// need before it allocates (the plug-in's blocks are known from the
// headers) and waits its turn until that fits beside the others; a job that
// needs more than the whole budget runs once it is alone, and one that needs
// more than all the memory left is refused before it allocates: the system
// would end the whole run half way through it (a control group's limit
// kills, it does not fail an allocation). So a batch of large pictures on
// many cores, or in the 2 GiB of a 32-bit process, does not fail pictures
// that one job at a time converts.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ce2bp::cli {

class MemoryBudget {
 public:
  // `left`: what the process may still take (memory_left()); jobs running
  // at once share half of it.
  explicit MemoryBudget(uint64_t left) : total_(left / 2), left_(left) {}

  uint64_t shared() const { return total_; }
  // Whether a job needing `bytes` can run at all, alone.
  bool can_ever_hold(uint64_t bytes) const { return bytes <= left_; }

  class Ticket {
   public:
    Ticket(MemoryBudget& budget, uint64_t bytes);
    ~Ticket();
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;

   private:
    MemoryBudget& budget_;
    uint64_t bytes_;
  };

 private:
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t total_;
  const uint64_t left_;
  uint64_t in_use_ = 0;
  unsigned holders_ = 0;
  // Tickets are served in the order asked for, so that a large job is not
  // passed over for ever by small ones.
  uint64_t next_number_ = 0;
  uint64_t serving_ = 0;
};

}  // namespace ce2bp::cli
