/*
 * Draws one status line by returning the cursor to the start and writing over it. Both update
 * forms go through show(), which decides from the clock whether to draw. finish() blanks the
 * widest line drawn and resets the width, so a second call does nothing.
 */
#include "cli/progress.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace ondrel::cli {

namespace {

constexpr double quiet_seconds = 2.0;    // no line for work shorter than this
constexpr double update_seconds = 0.25;  // between two rewrites of the line

}  // namespace

double Progress::steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// clock_ must stay declared before start_, and start_ before stage_start_, since members
// initialise in declaration order.
Progress::Progress(std::ostream* out, std::string start, Clock clock)
    : out_(out), start_text_(std::move(start)), clock_(std::move(clock)), start_(clock_()), stage_start_(start_) {}

Progress::~Progress() { finish(); }

void Progress::update(double done) { show(done, std::string()); }

void Progress::update(double done, const std::string& stage) { show(done, stage); }

void Progress::begin_stage() {
  if (out_ != nullptr) stage_start_ = clock_();
}

void Progress::show(double done, const std::string& stage) {
  if (out_ == nullptr) return;
  const double now = clock_();
  // last_shown_ is negative until the first draw, so only the two-second wait holds that one back.
  if (now - start_ < quiet_seconds || (last_shown_ >= 0.0 && now - last_shown_ < update_seconds)) return;
  last_shown_ = now;
  const int percent = int(std::floor(std::clamp(done, 0.0, 1.0) * 100.0));
  std::string line = start_text_ + ": " + (stage.empty() ? "" : stage + ": ") + std::to_string(percent) + " %";
  // Neither end gets an estimate: 0 would divide by zero. At 0.3 done after 6 s, 6 * 0.7 / 0.3
  // gives 14 s left.
  if (done > 0.0 && done < 1.0) {
    const double elapsed = now - stage_start_;
    const long left = std::lround(elapsed * (1.0 - done) / done);
    line += ", about " + std::to_string(left) + " s left";
  }
  // Padding wipes what a longer earlier line left behind.
  const std::size_t width = line.size();
  if (width < shown_width_) line += std::string(shown_width_ - width, ' ');
  shown_width_ = std::max(shown_width_, width);
  *out_ << '\r' << line << std::flush;
}

void Progress::finish() {
  if (out_ == nullptr || shown_width_ == 0) return;
  *out_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  shown_width_ = 0;
}

}  // namespace ondrel::cli
