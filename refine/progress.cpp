/*
 * Counts a phase's finished bands and reports while holding the lock, so a report must not call
 * back in.
 */
#include "refine/progress.hpp"

#include <utility>

namespace ondrel::refine {

void PhaseProgress::begin(std::string phase, std::size_t total) {
  if (!report_) return;
  const std::lock_guard held(lock_);
  phase_ = std::move(phase);
  done_ = 0;
  total_ = total;
  report_(phase_.c_str(), done_, total_);
}

void PhaseProgress::one_done() {
  if (!report_) return;
  const std::lock_guard held(lock_);
  // Extra calls still report, with done held at total.
  if (done_ < total_) ++done_;
  report_(phase_.c_str(), done_, total_);
}

}  // namespace ondrel::refine
