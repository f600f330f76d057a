/*
 * Admits jobs strictly by ticket number, each holding its bytes from constructor to destructor.
 */
#include "cli/batch/memory_budget.h"

namespace ce2bp::cli {

MemoryBudget::Ticket::Ticket(MemoryBudget& budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {
  std::unique_lock<std::mutex> lock(budget.mutex_);
  uint64_t number = budget.next_number_++;
  budget.turn_.wait(lock, [&] {
    // Comparing in_use_ with total_ first keeps the subtraction from wrapping while an oversized
    // job runs alone.
    bool fits = budget.holders_ == 0 || (budget.in_use_ <= budget.total_ && bytes <= budget.total_ - budget.in_use_);
    return budget.serving_ == number && fits;
  });
  ++budget.serving_;
  budget.in_use_ += bytes;
  ++budget.holders_;
  // Wakes all waiters, as only one has the next number.
  budget.turn_.notify_all();
}

MemoryBudget::Ticket::~Ticket() {
  std::lock_guard<std::mutex> lock(budget_.mutex_);
  budget_.in_use_ -= bytes_;
  --budget_.holders_;
  budget_.turn_.notify_all();
}

}  // namespace ce2bp::cli
