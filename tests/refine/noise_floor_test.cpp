#include "refine/noise_floor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/refine/synthetic_sound.hpp"

namespace ondrel::refine {
namespace {

using testing_support::Mode;
using testing_support::synthetic_sound;

constexpr double rate = 44100.0;

struct FloorCase {
  const char* name;
  double fundamental;  // Hz; harmonics up to 8 kHz, each ringing to the end
  double seconds;
};

class NoiseBetweenPartials : public testing::TestWithParam<FloorCase> {};

// A note whose harmonics ring through the whole sound never decays into
// its noise; the floor is what lies between its partials. Partials closer
// than the short frames part (240 Hz: their main lobes fill most bins)
// must not pass for noise: the floor is the noise's own variance within a
// quarter, between the partials and over the whole spectrum.
TEST_P(NoiseBetweenPartials, IsTheNoiseNotThePartials) {
  const FloorCase& c = GetParam();
  std::vector<Mode> modes;
  for (int k = 1; c.fundamental * k < 8000.0; ++k) modes.push_back({c.fundamental * k, 0.05 / k, 0.3, 0.7 * k});
  const double noise_sd = 1e-4;
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(c.seconds * rate), noise_sd, 17);
  const NoiseFloor floor = estimate_noise_floor(x, rate);
  const double variance = noise_sd * noise_sd;
  EXPECT_NEAR(floor.median_variance() / variance, 1.0, 0.25);
  const double between = floor.variance_between(2.5 * c.fundamental - 5.0, 2.5 * c.fundamental + 5.0);
  EXPECT_NEAR(between / variance, 1.0, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseBetweenPartials,
                         testing::Values(FloorCase{"wide_harmonics", 1000.0, 3.0},
                                         FloorCase{"harmonics_closer_than_short_frames_part", 240.0, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrel::refine
