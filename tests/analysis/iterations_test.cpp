// The run of a preset's iterations: its count, the order of its steps, and
// a run of the real analysis checked against the physics of its sound.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/iterations.hpp"
#include "tests/analysis/analysis_fixture.hpp"

namespace ondrel {
namespace {

// --- the count ---------------------------------------------------------------

struct CountCase {
  const char* name;
  std::uint64_t defined;
  std::int32_t default_iterations;  // Step_End + 1, 0 without one
  std::optional<std::uint64_t> requested;
  std::uint64_t count;
  bool from_step_end;
  bool refused;
};

class IterationCounting : public ::testing::TestWithParam<CountCase> {};

TEST_P(IterationCounting, FollowsTheRequestThenStepEndThenEveryIteration) {
  const CountCase& c = GetParam();
  const IterationCount n = count_iterations(c.defined, c.default_iterations, c.requested);
  EXPECT_EQ(n.defined, c.defined);
  EXPECT_EQ(n.count, c.count);
  EXPECT_EQ(n.from_step_end, c.from_step_end);
  EXPECT_EQ(n.refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IterationCounting,
    ::testing::Values(CountCase{"every_defined_without_step_end", 3, 0, std::nullopt, 3, false, false},
                      CountCase{"step_end_below_defined", 3, 2, std::nullopt, 2, true, false},
                      CountCase{"step_end_at_defined", 3, 3, std::nullopt, 3, true, false},
                      CountCase{"step_end_beyond_defined_refused", 3, 6, std::nullopt, 6, true, true},
                      CountCase{"step_end_one_beyond_refused", 1, 2, std::nullopt, 2, true, true},
                      CountCase{"negative_default_is_none", 3, -4, std::nullopt, 3, false, false},
                      CountCase{"request_below_step_end", 3, 3, 1, 1, false, false},
                      CountCase{"request_at_defined", 3, 0, 3, 3, false, false},
                      CountCase{"request_overrides_step_end_beyond", 3, 6, 2, 2, false, false},
                      CountCase{"request_beyond_defined_refused", 3, 2, 4, 4, false, true},
                      CountCase{"request_of_32_bits_refused", 9, 0, 4294967296ull, 4294967296ull, false, true},
                      CountCase{"largest_step_end_refused", 9, 2147483647, std::nullopt, 2147483647, true,
                                true}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(IterationCounting, RequestOfZeroIsACallersFault) {
  EXPECT_THROW(count_iterations(3, 0, 0), std::invalid_argument);
}

// --- the order of a run ------------------------------------------------------

// Steps told apart by their times: step k has t1 = k, t2 = 10 + k, wsize
// 0.1 (k + 1) and right_dB_floor -90 - k; merge entry k has res_threshold k.
AnalysisSteps steps(int n) {
  AnalysisSteps a;
  for (int k = 0; k < n; ++k) {
    AnalysisSettings s;
    s.t1 = static_cast<float>(k);
    s.t2 = 10.0f + static_cast<float>(k);
    s.wsize = 0.1f * static_cast<float>(k + 1);
    s.right_dB_floor = -90.0f - static_cast<float>(k);
    a.push_back(s);
  }
  return a;
}

MergeSteps merges(int n) {
  MergeSteps m;
  for (int k = 0; k < n; ++k) {
    MergeSettings s;
    s.res_threshold = static_cast<float>(k);
    m.push_back(s);
  }
  return m;
}

std::string text(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Logs every call of the run, analyser and listener alike, in one list.
// Iteration k's basic model holds k + 1 resonances at 100 (k + 1) Hz + j;
// its peak counts are 10 + k and 20 + k. The merge moves every resonance
// but the last, which it leaves behind as the real one never does: the run
// must not hand that on.
struct Recorder final : IterationAnalyser, IterationListener {
  mutable std::vector<std::string> log;
  mutable int builds = 0;
  int failing_build = -1;
  std::vector<const WindowCache*> caches;
  std::vector<const ResonanceModel*> models_built;
  std::vector<std::size_t> finished_sizes;

  void build_basic_model(const AnalysisSettings& s, WindowCache&, ResonanceModel& model, std::int32_t& p1,
                         std::int32_t& p2) const override {
    const int k = builds++;
    log.push_back("build t1=" + text(s.t1) + (model.empty() ? "" : " NONEMPTY"));
    if (k == failing_build) throw std::runtime_error("window size greater that FFT size");
    for (int j = 0; j <= k; ++j) {
      model.push_back(Resonance{100.0f * static_cast<float>(k + 1) + static_cast<float>(j), -10.0f, 5.0f, 0});
    }
    p1 = 10 + k;
    p2 = 20 + k;
  }
  void merge_models(const MergeSettings& m, ResonanceModel& basic, ResonanceModel& merged, float floor_dB, float t2,
                    float wsize) const override {
    log.push_back("merge entry " + text(m.res_threshold) + " floor=" + text(floor_dB) + " t2=" + text(t2) +
                  " wsize=" + text(wsize));
    merged.splice(merged.end(), basic, basic.begin(), std::prev(basic.end()));
  }

  void starting(std::uint32_t i, const AnalysisSettings& s) override {
    log.push_back("starting " + std::to_string(i) + " t1=" + text(s.t1));
  }
  void built(std::uint32_t i, const ResonanceModel& basic, std::int32_t p1, std::int32_t p2,
             WindowCache& windows) override {
    log.push_back("built " + std::to_string(i) + ": " + std::to_string(basic.size()) + " resonances, peaks " +
                  std::to_string(p1) + " " + std::to_string(p2));
    caches.push_back(&windows);
    models_built.push_back(&basic);
  }
  void merging(std::uint32_t i, const MergeSettings& m) override {
    log.push_back("merging " + std::to_string(i) + " entry " + text(m.res_threshold));
  }
  void finished(std::uint32_t i, const ResonanceModel& merged) override {
    log.push_back("finished " + std::to_string(i) + ": " + std::to_string(merged.size()) + " resonances");
    finished_sizes.push_back(merged.size());
    if (i == 0) {
      EXPECT_EQ(&merged, models_built.front()) << "iteration 0 is built into the run's model";
    }
  }
};

TEST(IterationRun, CallsEveryStepInOrderAndMergesIntoTheFirstModel) {
  Recorder r;
  const ResonanceModel model = run_iterations(r, steps(3), merges(2), r);
  const std::vector<std::string> expected = {
      "starting 0 t1=0",
      "build t1=0",
      "built 0: 1 resonances, peaks 10 20",
      "finished 0: 1 resonances",
      "starting 1 t1=1",
      "build t1=1",
      "built 1: 2 resonances, peaks 11 21",
      "merging 1 entry 0",
      "merge entry 0 floor=-91 t2=11 wsize=0.2",
      "finished 1: 2 resonances",
      "starting 2 t1=2",
      "build t1=2",
      "built 2: 3 resonances, peaks 12 22",
      "merging 2 entry 1",
      "merge entry 1 floor=-92 t2=12 wsize=0.3",
      "finished 2: 4 resonances",
  };
  EXPECT_EQ(r.log, expected);
  // One window cache for the whole run.
  ASSERT_EQ(r.caches.size(), 3u);
  EXPECT_EQ(r.caches[0], r.caches[1]);
  EXPECT_EQ(r.caches[1], r.caches[2]);
  // The model returned is the one after the last iteration, without what
  // the merges left behind: 100; 200; 300, 301.
  std::vector<float> frequencies;
  for (const Resonance& x : model) frequencies.push_back(x.frequency);
  EXPECT_EQ(frequencies, (std::vector<float>{100.0f, 200.0f, 300.0f, 301.0f}));
}

TEST(IterationRun, OneIterationIsItsBasicModel) {
  Recorder r;
  const ResonanceModel model = run_iterations(r, steps(1), merges(0), r);
  EXPECT_EQ(r.log, (std::vector<std::string>{"starting 0 t1=0", "build t1=0", "built 0: 1 resonances, peaks 10 20",
                                             "finished 0: 1 resonances"}));
  EXPECT_EQ(model.size(), 1u);
}

TEST(IterationRun, WithoutListenerGivesTheSameModel) {
  Recorder heard;
  Recorder silent;
  const ResonanceModel a = run_iterations(heard, steps(3), merges(2), heard);
  const ResonanceModel b = run_iterations(silent, steps(3), merges(2));
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(silent.builds, 3);
}

TEST(IterationRun, StopsAtAFailedBuild) {
  Recorder r;
  r.failing_build = 1;
  EXPECT_THROW(run_iterations(r, steps(3), merges(2), r), std::runtime_error);
  EXPECT_EQ(r.log, (std::vector<std::string>{"starting 0 t1=0", "build t1=0", "built 0: 1 resonances, peaks 10 20",
                                             "finished 0: 1 resonances", "starting 1 t1=1", "build t1=1"}));
}

struct ListCase {
  const char* name;
  int analysis;
  int merge;
};

class InconsistentLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(InconsistentLists, AreRefusedBeforeAnyStep) {
  Recorder r;
  EXPECT_THROW(run_iterations(r, steps(GetParam().analysis), merges(GetParam().merge), r), std::logic_error);
  EXPECT_TRUE(r.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, InconsistentLists,
                         ::testing::Values(ListCase{"no_step", 0, 0}, ListCase{"no_step_one_merge", 0, 1},
                                           ListCase{"merge_for_iteration_0", 2, 2},
                                           ListCase{"merge_missing", 3, 1}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// --- the real analysis -------------------------------------------------------

// A sound of a fast mode (12 Hz wide: 196 dB down by 0.6 s) and a slow
// one. Iteration 0 looks at the attack, iteration 1 from 0.6 s on, when the
// fast mode is gone: the run's model still holds it from iteration 0, and
// the slow mode once, at its frequency and bandwidth.
TEST(IterationRunPhysics, LaterIterationsMergeIntoTheFirstModel) {
  test::TempDir dir;
  const std::vector<test::Mode> modes = {{440.0, 0.5, 12.0, 0.0}, {1000.0, 0.3, 0.8, 1.1}};
  const std::string path = test::write_modes(dir, "two.wav", modes, 1.5);
  readsnd::FileObj sound(path.c_str());
  const AnalysisSteps analysis{test::default_resolved(0.0f, 1.5f).analysis,
                               test::default_resolved(0.6f, 1.5f).analysis};
  const MergeSteps merge{test::default_merge()};

  struct Sizes final : IterationListener {
    std::vector<std::size_t> basic;
    void built(std::uint32_t, const ResonanceModel& b, std::int32_t, std::int32_t, WindowCache&) override {
      basic.push_back(b.size());
    }
  } sizes;
  const ResonanceModel model = run_iterations(SoundAnalyser(sound), analysis, merge, sizes);
  EXPECT_EQ(sizes.basic, (std::vector<std::size_t>{2u, 1u})) << "iteration 1 sees the slow mode only";

  ASSERT_EQ(model.size(), 2u);
  const Resonance& fast = model.front();
  const Resonance& slow = model.back();
  EXPECT_NEAR(fast.frequency, 440.0, 0.1 * test::bin_hz);
  EXPECT_NEAR(fast.bandwidth, 12.0, 0.05 * 12.0);
  EXPECT_NEAR(slow.frequency, 1000.0, 0.1 * test::bin_hz);
  EXPECT_NEAR(slow.bandwidth, 0.8, 0.2);
  EXPECT_NEAR(slow.amplitude, 20.0 * std::log10(0.3 / 2.0), 1.0);
}

}  // namespace
}  // namespace ondrel
