#include "refine/progress_line.hpp"

#include <chrono>
#include <system_error>
#include <utility>

namespace ondrel::refine {

namespace {

constexpr auto draw_every = std::chrono::milliseconds(250);

}  // namespace

ProgressLine::ProgressLine(std::ostream* out, std::string start, cli::Progress::Clock clock)
    : line_(out, std::move(start), std::move(clock)), shown_(out != nullptr) {
  if (!shown_) return;
  try {
    drawer_ = std::thread([this] { draw_until_finished(); });
  } catch (const std::system_error&) {
    // No thread to be had (an address space near its limit): the
    // refinement goes on without its line.
    shown_ = false;
  }
}

ProgressLine::~ProgressLine() { finish(); }

ProgressReport ProgressLine::report() {
  if (!shown_) return {};
  return [this](const char* phase, std::size_t done, std::size_t total) {
    const std::lock_guard held(lock_);
    phase_ = phase;
    done_ = done;
    total_ = total;
  };
}

void ProgressLine::draw_until_finished() {
  std::unique_lock held(lock_);
  while (!finished_) {
    wake_.wait_for(held, draw_every, [this] { return finished_; });
    if (finished_ || total_ == 0) continue;
    // A phase's time left is reckoned from when the line first saw it.
    if (phase_ != drawn_) {
      drawn_ = phase_;
      line_.begin_stage();
    }
    line_.update(double(done_) / double(total_),
                 phase_ + ", band " + std::to_string(done_) + " of " + std::to_string(total_));
  }
}

void ProgressLine::finish() {
  {
    const std::lock_guard held(lock_);
    finished_ = true;
  }
  wake_.notify_all();
  if (drawer_.joinable()) drawer_.join();
  line_.finish();
}

}  // namespace ondrel::refine
