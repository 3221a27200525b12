// How far a long rendering has got, on a terminal: one line on standard
// error that appears only once the work has taken two seconds (a short
// rendering says nothing), is rewritten in place at most four times a
// second, and is wiped when the rendering ends, so that what stays on the
// screen is the program's report.
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace ondrel::render {

class Progress {
 public:
  // Seconds since some fixed moment.
  using Clock = std::function<double()>;

  // out nullptr: silent. what names the work ("rendering 'x.wav'").
  Progress(std::ostream* out, std::string what, Clock clock = steady_seconds);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done: the fraction of the work finished, 0 to 1.
  void update(double done);
  // Wipes the line if it was shown; the destructor does it too.
  void finish();

  static double steady_seconds();

 private:
  std::ostream* out_;
  std::string what_;
  Clock clock_;
  double start_;
  double last_shown_ = -1.0;
  std::size_t shown_width_ = 0;
};

}  // namespace ondrel::render
