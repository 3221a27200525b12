// The line a terminal shows of a refinement's progress.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "cli/progress.hpp"
#include "refine/progress.hpp"

namespace ondrel::refine {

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
