#include "analysis/footprint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ondrel {
namespace {

AnalysisSettings step(float wsize, float fftsize) {
  AnalysisSettings a;
  a.wsize = wsize;
  a.fftsize = fftsize;
  return a;
}

// What the bound lets through and what it stops: the ring is the reader's
// own rule (512 frames or 10 x the window, capped near the sound's length),
// the FFT counts three arrays of N.
TEST(AnalysisFootprint, CountsTheRingTheWindowAndTheFft) {
  const struct {
    const char* name;
    AnalysisSettings step;
    float sample_rate;
    std::int64_t frames;
    std::int64_t samples;
    bool allowed;
  } cases[] = {
      // 4410-sample window, 8192-point FFT: blocks of 65536 frames.
      {"Default", step(0.1f, 8192.0f / 44100.0f), 44100.0f, 44100, 3 * 65536 + 4410 + 3 * 8192, true},
      // The whole of ten minutes at 96 kHz in one window: capped blocks of 2^27.
      {"TenMinutesWholeWindow", step(600.0f, 67108864.0f / 96000.0f), 96000.0f, 57600000,
       3 * (std::int64_t{1} << 27) + 57600000 + 3 * (std::int64_t{1} << 26), true},
      // A header claiming 2^31 - 1 Hz over one frame.
      {"AbsurdRate", step(0.1f, 268435456.0f / 2147483647.0f), 2147483647.0f, 1,
       3 * (std::int64_t{1} << 28) + 214748368 + 3 * (std::int64_t{1} << 28), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnalysisFootprint f = analysis_footprint(c.step, c.sample_rate, c.frames, 1);
    EXPECT_EQ(f.samples, c.samples);
    EXPECT_EQ(f.samples <= max_footprint_samples, c.allowed);
  }
}

TEST(AnalysisFootprint, SaturatesInsteadOfOverflowing) {
  const float huge = std::numeric_limits<float>::max();
  for (const AnalysisSettings& s : {step(huge, huge), step(100.0f, 8.0f), step(std::nanf(""), huge)}) {
    const AnalysisFootprint f = analysis_footprint(s, 2147483647.0f, 1, 16);
    EXPECT_GT(f.samples, max_footprint_samples);
    EXPECT_LE(f.samples, std::int64_t{1} << 62);
  }
}

}  // namespace
}  // namespace ondrel
