#include "refine/progress.hpp"
#include "refine/progress_line.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "refine/refinement.hpp"
#include "tests/refine/synthetic_sound.hpp"

namespace ondrel::refine {
namespace {

struct Told {
  std::string phase;
  std::size_t done, total;
};

// A refinement on four threads tells every phase from its start to its
// end, in order, each count once: the first sweep first, the residual
// searches last.
TEST(RefineProgress, TellsEveryPhaseFromStartToEnd) {
  using testing_support::Mode;
  const std::vector<Mode> modes = {{440.0, 0.2, 2.0, 0.3}, {1250.0, 0.1, 4.0, 1.0}, {3100.0, 0.05, 8.0, 2.0}};
  const std::vector<float> x = testing_support::synthetic_sound(modes, 44100.0, 44100, 1e-4, 3);
  std::vector<Seed> seeds;
  for (const Mode& m : modes) seeds.push_back({m.frequency * 1.0001, m.amplitude, m.bandwidth * 1.1});
  std::vector<Told> told;
  RefineOptions options;
  options.jobs = 4;
  options.progress = [&](const char* phase, std::size_t done, std::size_t total) { told.push_back({phase, done, total}); };
  refine_model(x, 44100.0, seeds, options);

  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front().phase, "first sweep");
  EXPECT_EQ(told.back().phase, "searching the residuals");
  for (std::size_t k = 0; k < told.size(); ++k) {
    SCOPED_TRACE(k);
    const bool starts = k == 0 || told[k].phase != told[k - 1].phase;
    EXPECT_EQ(told[k].done, starts ? 0 : told[k - 1].done + 1);
    EXPECT_GT(told[k].total, 0u);
    const bool ends = k + 1 == told.size() || told[k + 1].phase != told[k].phase;
    if (ends) {
      EXPECT_EQ(told[k].done, told[k].total) << told[k].phase;
    }
  }
}

// The line is drawn by its own thread, whether or not a band has finished
// lately, and wiped at the end; silent, it draws nothing and reports to no
// one.
TEST(RefineProgress, LineDrawsTheLatestReportAndWipesItself) {
  std::atomic<double> now{0.0};
  std::atomic<int> clock_calls{0};
  std::ostringstream err;
  {
    ProgressLine line(&err, "ondrel-refine: refining 'x.wav'", [&] {
      ++clock_calls;
      return now.load();
    });
    now = 10.0;  // past the first two seconds
    const ProgressReport report = line.report();
    ASSERT_TRUE(report);
    report("first sweep", 1, 4);
    // The start, the stage's start and one drawing at least.
    for (int wait = 0; wait < 400 && clock_calls < 3; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    line.finish();
  }
  const std::string drawn = "\rondrel-refine: refining 'x.wav': first sweep, band 1 of 4: 25 %";
  EXPECT_EQ(err.str().rfind(drawn, 0), 0u) << err.str();
  const std::string wipe = std::string(drawn.size() - 1, ' ') + "\r";
  EXPECT_EQ(err.str().substr(err.str().size() - wipe.size()), wipe);

  ProgressLine silent(nullptr, "ondrel-refine");
  EXPECT_FALSE(silent.report());
}

}  // namespace
}  // namespace ondrel::refine
