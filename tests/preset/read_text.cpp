/*
 * Reads a preset from a string into the three step lists and the default iteration count, and
 * checks any such reading against the reader's limits. The checks record non-fatal failures, so
 * one run reports each rule a reading breaks.
 */
#include "tests/preset/read_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "preset/preset_parser.hpp"

namespace ondrel::test {

PresetRead read_text(std::string_view text) {
  PresetRead read;
  detail::read_preset_bytes(text, read.analysis, read.relative, read.merge,
                            read.default_iterations);
  return read;
}

namespace {

// Both bounds are inclusive. A NaN fails both comparisons, so it cannot pass as a value in range.
void expect_inside(float v, FloatRange range, const char* what) {
  EXPECT_GE(v, range.lo) << what;
  EXPECT_LE(v, range.hi) << what;
}

}  // namespace

void expect_valid_reading(const PresetRead& read) {
  const std::size_t n = read.analysis.size();
  EXPECT_GE(read.default_iterations, 0);
  EXPECT_LE(n, static_cast<std::size_t>(max_preset_iterations));
  EXPECT_EQ(read.relative.size(), n);
  // Without the guard, n - 1 would wrap to the largest size_t for an empty reading. Three
  // iterations need two merges, one iteration needs none.
  EXPECT_EQ(read.merge.size(), n == 0 ? 0 : n - 1);
  for (const AnalysisSettings& a : read.analysis) {
    expect_inside(a.wsize, ranges::wsize, "wsize");
    expect_inside(a.fftsize, ranges::fftsize, "fftsize");
    expect_inside(a.t1, ranges::t1, "t1");
    expect_inside(a.t2, ranges::t2, "t2");
    expect_inside(a.left_dB_floor, ranges::left_dB_floor, "left_dB_floor");
    expect_inside(a.right_dB_floor, ranges::right_dB_floor, "right_dB_floor");
    expect_inside(a.peak_height, ranges::peak_height, "peak_height");
    expect_inside(a.peak_threshold, ranges::peak_threshold, "peak_threshold");
    EXPECT_GE(a.peak_width, 1);
    EXPECT_LE(a.peak_width, 32);
    // The range test relies on window_bh_67 to window_bh_74 being consecutive in the enum.
    EXPECT_TRUE(a.window_type == window_blackman || a.window_type == window_exact_blackman ||
                (a.window_type >= window_bh_67 && a.window_type <= window_bh_74))
        << a.window_type;
    EXPECT_LE(a.peak_mode, peak_mode_mean_smaller);
  }
  for (const RelativeSettings& r : read.relative) {
    for (float fraction : {r.t1_rel, r.t2_rel, r.wsize_rel}) {
      EXPECT_GE(fraction, 0.0f);
      EXPECT_LE(fraction, 1.0f);
    }
    expect_inside(r.peak_coef, ranges::peak_coef, "peak_coef");
    expect_inside(r.res_coef, ranges::res_coef, "res_coef");
  }
  for (const MergeSettings& m : read.merge) {
    expect_inside(m.res_threshold, ranges::res_threshold, "res_threshold");
    // Only the magnitude is bounded, because negative values are legal: a preset of output
    // switches alone reads as -12.
    EXPECT_LE(std::abs(m.max_d_band), ranges::max_d_band.hi);
    EXPECT_LE(std::abs(m.min_d_reldeltaT), 1.0f);
  }
}

}  // namespace ondrel::test
