// How far a long piece of work has got, on a terminal: one line on standard
// error that appears only once the work has taken two seconds (short work
// says nothing), is rewritten in place at most four times a second, and is
// wiped when the work ends, so that what stays on the screen is the
// program's report. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace ondrel::cli {

class Progress {
 public:
  // Seconds since some fixed moment.
  using Clock = std::function<double()>;

  // out nullptr: silent. start begins every line: the program and the work
  // ("ondrel-render: rendering 'x.wav'").
  Progress(std::ostream* out, std::string start, Clock clock = steady_seconds);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // done: the fraction of the work finished, 0 to 1; the time left is
  // reckoned from the rate so far.
  void update(double done);
  // For work in stages of their own pace: done is the fraction of the
  // stage, named before it ("<start>: <stage>: 30 %, about 8 s left"), its
  // time left reckoned from the stage's start (begin_stage).
  void update(double done, const std::string& stage);
  // The next stage starts now.
  void begin_stage();
  // Wipes the line if it was shown; the destructor does it too.
  void finish();

  static double steady_seconds();

 private:
  void show(double done, const std::string& stage);

  std::ostream* out_;
  std::string start_text_;
  Clock clock_;
  double start_;
  double stage_start_;
  double last_shown_ = -1.0;
  std::size_t shown_width_ = 0;
};

}  // namespace ondrel::cli
