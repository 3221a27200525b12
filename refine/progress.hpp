// A refinement's progress as its phases go: how many of a phase's bands are
// done, reported one call at a time whatever the threads fitting them.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace ondrel::refine {

// phase: what is being done ("first sweep"); done of total bands.
using ProgressReport = std::function<void(const char* phase, std::size_t done, std::size_t total)>;

class PhaseProgress {
 public:
  explicit PhaseProgress(const ProgressReport& report) : report_(report) {}

  // A new phase of total bands; between phases, from one thread.
  void begin(std::string phase, std::size_t total);
  // One band of the phase done; from any thread. The report is called
  // under a lock: never twice at once, its counts never going back.
  void one_done();

 private:
  const ProgressReport& report_;
  std::mutex lock_;
  std::string phase_;
  std::size_t done_ = 0, total_ = 0;
};

}  // namespace ondrel::refine
