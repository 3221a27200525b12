// A refinement's progress as its phases go: how many of a phase's bands are
// done, reported one call at a time whatever the threads fitting them; and
// the line a terminal shows of it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "cli/progress.hpp"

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

// The progress line of a refinement ("<start>: first sweep, band 12 of 40:
// 30 %, about 8 s left", cli/progress.hpp), drawn by a thread of its own
// four times a second, so that it shows, and its time left runs, while one
// long band holds up the others. out nullptr: silent, and no thread.
class ProgressLine {
 public:
  ProgressLine(std::ostream* out, std::string start, cli::Progress::Clock clock = cli::Progress::steady_seconds);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // What RefineOptions::progress takes: none when silent. Valid while this
  // lives.
  ProgressReport report();
  // Stops drawing and wipes the line; the destructor does it too.
  void finish();

 private:
  void draw_until_finished();

  cli::Progress line_;
  bool shown_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::string phase_;     // the latest report's
  std::string drawn_;     // the phase the line last drew
  std::size_t done_ = 0, total_ = 0;
  std::thread drawer_;
};

}  // namespace ondrel::refine
