/*
 * Checks how resolve_steps turns the settings read from a preset into final values, given a
 * sound's duration and sample rate. The function works in place, so each test builds its lists,
 * calls it once per list and reads the results from the same list. A table covers single
 * iterations; separate tests cover default settings, merge thresholds, a preset read from text and
 * empty lists.
 */
#include "preset/resolve_steps.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/preset/read_text.hpp"

namespace ondrel::test {
namespace {

constexpr float sr = 44100.0f;

struct ResolveCase {
  const char* name;
  AnalysisSettings a;
  RelativeSettings r;
  float duration;
  // Expected after resolution.
  float t1, t2, wsize;
  // Held as a count of points and divided by sr in the test, since the resolved fftsize is in
  // seconds: 8192 points are about 0.186 s.
  int fft_points;
  float peak_threshold;
};

// Fields without a parameter keep the defaults of AnalysisSettings. An fftsize of 0 asks for a
// size derived from the window, and a peak_threshold of 0 for one derived from the bin spacing.
AnalysisSettings analysis(float wsize, float fftsize, float t1 = 0.0f, float t2 = 0.0f,
                          float peak_threshold = 0.0f) {
  AnalysisSettings a;
  a.wsize = wsize;
  a.fftsize = fftsize;
  a.t1 = t1;
  a.t2 = t2;
  a.peak_threshold = peak_threshold;
  return a;
}

// The default coefficient of 2 bins is behind the 10.766602 Hz in the table: 2 x 44100 / 8192.
RelativeSettings relative(float t1_rel, float t2_rel, float wsize_rel, float peak_coef = 2.0f) {
  RelativeSettings r;
  r.t1_rel = t1_rel;
  r.t2_rel = t2_rel;
  r.wsize_rel = wsize_rel;
  r.peak_coef = peak_coef;
  return r;
}

// Bin spacing SR / P in Hz, times a coefficient of bins.
float bins(float coef, int points) { return coef / (static_cast<float>(points) / sr); }

class Resolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(Resolve, GivesFinalValues) {
  const ResolveCase& c = GetParam();
  AnalysisSteps a{c.a};
  RelativeSteps r{c.r};
  // Stays empty, as a single iteration has nothing to merge with.
  MergeSteps m;
  resolve_steps(a, r, m, c.duration, sr);
  const AnalysisSettings& got = a.front();
  // These comparisons are exact, so an expected value must be rounded the way the code rounds it.
  // That is why the table has sums such as 1.5f + 0.2f and not their decimal results.
  EXPECT_EQ(got.t1, c.t1);
  EXPECT_EQ(got.t2, c.t2);
  EXPECT_EQ(got.wsize, c.wsize);
  EXPECT_EQ(got.fftsize, static_cast<float>(c.fft_points) / sr);
  EXPECT_EQ(got.peak_threshold, c.peak_threshold);
}

// A size is rounded to whole samples, then raised to a power of two, at least 2: 4096.4 samples
// stay 4096, 4096.5 become 4097 and so 8192. Relative values are fractions of the duration added
// to the absolute ones: t1 0.5 s plus 0.25 of 4 s is 1.5 s. With t2 and t2_rel both 0, the second
// window starts where the first ends, at t1 + wsize. A positive peak threshold is kept; 0 or less
// is replaced by the coefficient times the bin spacing.
const ResolveCase resolve_cases[] = {
    // wsize 0.1 s: n = 4410 samples, P = 8192.
    {"defaults", analysis(0.1f, 0.0f), relative(0, 0, 0), 3.0f, 0.0f, 0.1f, 0.1f, 8192,
     10.766602f},
    {"power_of_two_kept", analysis(0.1f, 4096.0f / sr), relative(0, 0, 0), 3.0f, 0.0f, 0.1f,
     0.1f, 4096, 2.0f * sr / 4096.0f},
    {"one_sample_more_doubles", analysis(0.1f, 4097.0f / sr), relative(0, 0, 0), 3.0f, 0.0f,
     0.1f, 0.1f, 8192, 10.766602f},
    {"half_a_sample_rounds_up", analysis(0.1f, 4096.5f / sr), relative(0, 0, 0), 3.0f, 0.0f,
     0.1f, 0.1f, 8192, 10.766602f},
    {"below_half_a_sample_rounds_down", analysis(0.1f, 4096.4f / sr), relative(0, 0, 0), 3.0f,
     0.0f, 0.1f, 0.1f, 4096, 2.0f * sr / 4096.0f},
    {"less_than_one_sample_gives_two", analysis(0.1f, 0.000001f), relative(0, 0, 0), 3.0f, 0.0f,
     0.1f, 0.1f, 2, 2.0f * sr / 2.0f},
    {"zero_window_gives_two", analysis(0.0f, 0.0f), relative(0, 0, 0), 3.0f, 0.0f, 0.0f, 0.0f, 2,
     2.0f * sr / 2.0f},
    {"three_samples_give_four", analysis(0.1f, 3.0f / sr), relative(0, 0, 0), 3.0f, 0.0f, 0.1f,
     0.1f, 4, 2.0f * sr / 4.0f},
    {"explicit_fftsize_of_one_second", analysis(0.8f, 1.0f), relative(0, 0, 0), 3.0f, 0.0f, 0.8f,
     0.8f, 65536, bins(2.0f, 65536)},
    {"second_window_behind_the_first", analysis(0.2f, 0.0f, 0.5f), relative(0.25f, 0, 0), 4.0f,
     1.5f, 1.5f + 0.2f, 0.2f, 16384, bins(2.0f, 16384)},
    {"t2_rel_alone_places_the_second_window", analysis(0.1f, 0.0f), relative(0, 0.5f, 0), 3.0f,
     0.0f, 1.5f, 0.1f, 8192, 10.766602f},
    {"t2_absolute_and_relative_add", analysis(0.1f, 0.0f, 0.0f, 0.25f), relative(0, 0.5f, 0),
     3.0f, 0.0f, 1.75f, 0.1f, 8192, 10.766602f},
    {"relative_window_size", analysis(0.1f, 0.0f), relative(0, 0, 0.1f), 2.0f, 0.0f,
     0.1f * 2.0f + 0.1f, 0.1f * 2.0f + 0.1f, 16384, bins(2.0f, 16384)},
    {"explicit_threshold_kept", analysis(0.1f, 0.0f, 0.0f, 0.0f, 5.0f),
     relative(0, 0, 0, 9.0f), 3.0f, 0.0f, 0.1f, 0.1f, 8192, 5.0f},
    {"coefficient_in_bins", analysis(0.1f, 0.0f), relative(0, 0, 0, 3.0f), 3.0f, 0.0f, 0.1f,
     0.1f, 8192, 3.0f * sr / 8192.0f},
    {"negative_threshold_derived", analysis(0.1f, 0.0f, 0.0f, 0.0f, -1.0f),
     relative(0, 0, 0), 3.0f, 0.0f, 0.1f, 0.1f, 8192, 10.766602f},
    // A tenth of a 600 s sound: 60 s, 2646000 samples, P = 2^22.
    {"window_of_a_tenth_of_a_long_sound", analysis(0.0f, 0.0f), relative(0, 0, 0.1f), 600.0f,
     0.0f, 60.0f, 60.0f, 4194304, bins(2.0f, 4194304)},
};

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// row must follow that.
INSTANTIATE_TEST_SUITE_P(ResolveSteps, Resolve, testing::ValuesIn(resolve_cases),
                         [](const testing::TestParamInfo<ResolveCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ResolveSteps, ExampleValues) {
  // The inner braces make a list of one default record; AnalysisSteps a{} would be empty and
  // front() undefined.
  AnalysisSteps a{AnalysisSettings{}};
  RelativeSteps r{RelativeSettings{}};
  MergeSteps m;
  resolve_steps(a, r, m, 3.0f, sr);
  EXPECT_FLOAT_EQ(a.front().fftsize, 0.18575963f);
  EXPECT_EQ(a.front().peak_threshold, 10.7666015625f);  // 2 x 44100 / 8192, exact
}

// Merge entry i joins iteration i to iteration i + 1, so it takes the coefficient and FFT size of
// iteration i + 1. Different coefficients and sizes per iteration make a shift by one visible.
TEST(ResolveSteps, MergeThresholdsTakeTheirIterationsFftSize) {
  AnalysisSteps a{analysis(0.1f, 0.0f), analysis(0.3f, 0.0f), analysis(0.8f, 1.0f)};
  RelativeSteps r{relative(0, 0, 0), relative(0, 0, 0), relative(0, 0, 0)};
  auto rel = r.begin();
  rel->res_coef = 9.0f;  // iteration 0 merges nothing: never used
  (++rel)->res_coef = 3.0f;
  (++rel)->res_coef = 4.0f;
  MergeSettings derived;
  MergeSettings given;
  given.res_threshold = 6.0f;
  MergeSteps m{derived, derived};
  resolve_steps(a, r, m, 3.0f, sr);
  EXPECT_EQ(at(m, 0).res_threshold, bins(3.0f, 16384));  // iteration 1: 0.3 s -> 16384
  EXPECT_EQ(at(m, 1).res_threshold, bins(4.0f, 65536));  // iteration 2: 1 s -> 65536

  MergeSteps kept{given, given};
  // The first call has already written its results into a, so the second starts from a new list
  // with the same input.
  AnalysisSteps a2{analysis(0.1f, 0.0f), analysis(0.3f, 0.0f), analysis(0.8f, 1.0f)};
  resolve_steps(a2, r, kept, 3.0f, sr);
  EXPECT_EQ(at(kept, 0).res_threshold, 6.0f);
  EXPECT_EQ(at(kept, 1).res_threshold, 6.0f);
}

TEST(ResolveSteps, PresetWithOnlyOutputSwitches) {
  PresetRead read = read_text("Analysis_Settings Out_Typing Format_Sdif No Yes Yes");
  // Fatal on purpose: a wrong count would make the later front() calls and values meaningless.
  // Three switch values give two iterations, hence one merge.
  ASSERT_EQ(read.analysis.size(), 2u);
  resolve_steps(read.analysis, read.relative, read.merge, 3.0f, sr);
  for (const AnalysisSettings& a : read.analysis) {
    EXPECT_EQ(a.t1, 0.0f);
    EXPECT_EQ(a.t2, 0.1f);
    EXPECT_EQ(a.fftsize, 8192.0f / sr);
    EXPECT_EQ(a.peak_threshold, 10.766602f);
  }
  ASSERT_EQ(read.merge.size(), 1u);
  EXPECT_EQ(read.merge.front().res_threshold, 10.766602f);
  EXPECT_EQ(read.merge.front().max_d_band, -12.0f);  // doubling stays off
}

TEST(ResolveSteps, EmptyListsStayEmpty) {
  AnalysisSteps a;
  RelativeSteps r;
  MergeSteps m;
  resolve_steps(a, r, m, 3.0f, sr);
  EXPECT_TRUE(a.empty());
  EXPECT_TRUE(m.empty());
}

}  // namespace
}  // namespace ondrel::test
