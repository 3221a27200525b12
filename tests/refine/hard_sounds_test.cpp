// Sounds of the kinds real recordings hold, where a fit from one seed per
// mode settles in the wrong minimum: two decays on one frequency, as a
// piano's strings give, and clusters of modes closer than their
// bandwidths. Refined from the sound alone, every mode comes back within
// its reported deviations, nothing else is added, and the model as it
// plays leaves only the noise.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "refine/refinement.hpp"
#include "tests/refine/synthetic_sound.hpp"

namespace ondrel::refine {
namespace {

using testing_support::Mode;
using testing_support::mode_at;
using testing_support::synthetic_sound;

constexpr double rate = 44100.0;
constexpr double pi = std::numbers::pi;

struct HardCase {
  const char* name;
  std::vector<Mode> modes;
  double seconds, noise_sd;
};

std::vector<Mode> double_slopes(double f0) {
  std::vector<Mode> m;
  for (int k = 1; k <= 4; ++k) {
    const double f = f0 * k * (1.0 + 0.0004 * k * k);
    m.push_back({f, 0.15 / k, 2.6 + 0.2 * k, 0.9 * k});
    m.push_back({f + 0.05 * k, 0.04 / k, 0.3 - 0.01 * k, 2.0 + 0.7 * k});
  }
  return m;
}

std::vector<Mode> cluster() {
  const double f[] = {1000.3, 1002.1, 1004.9, 1007.0, 1010.2, 1012.6, 1015.8, 1018.9};
  const double a[] = {0.06, 0.09, 0.04, 0.07, 0.05, 0.1, 0.03, 0.08};
  const double bw[] = {1.6, 2.9, 0.8, 2.2, 1.1, 2.6, 0.6, 1.9};
  std::vector<Mode> m;
  for (int k = 0; k < 8; ++k) m.push_back({f[k], a[k], bw[k], 0.8 * k});
  return m;
}

class HardSounds : public testing::TestWithParam<HardCase> {};

TEST_P(HardSounds, ComeBackWithinTheirDeviations) {
  const HardCase& c = GetParam();
  const std::vector<float> x = synthetic_sound(c.modes, rate, std::size_t(c.seconds * rate), c.noise_sd, 23);
  RefineOptions options;
  options.jobs = 1;
  const Refinement r = refine_model(x, rate, {}, options);
  EXPECT_EQ(r.resonances.size(), c.modes.size());
  for (const Mode& truth : c.modes) {
    SCOPED_TRACE(truth.frequency);
    const Mode m = mode_at(truth, r.onset);
    const RefinedResonance* found = nullptr;
    for (const RefinedResonance& k : r.resonances) {
      const double d = std::abs(k.frequency - m.frequency) + 0.3 * std::abs(k.bandwidth - m.bandwidth);
      if (d <= 0.5 + 0.5 * m.bandwidth &&
          (found == nullptr ||
           d < std::abs(found->frequency - m.frequency) + 0.3 * std::abs(found->bandwidth - m.bandwidth))) {
        found = &k;
      }
    }
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->frequency_std && found->bandwidth_std);
    EXPECT_NEAR(found->frequency, m.frequency, 5.0 * *found->frequency_std);
    EXPECT_NEAR(found->bandwidth, m.bandwidth, 5.0 * *found->bandwidth_std);
  }
  // The model played from its onset against the recording there.
  double sum = 0.0;
  for (std::size_t n = r.onset_frame; n < x.size(); ++n) {
    const double t = double(n - r.onset_frame) / rate;
    double y = 0.0;
    for (const RefinedResonance& k : r.resonances) {
      y += 2.0 * k.amplitude * std::exp(-pi * k.bandwidth * t) * std::sin(2.0 * pi * k.frequency * t + k.phase);
    }
    sum += (double(x[n]) - y) * (double(x[n]) - y);
  }
  EXPECT_LT(std::sqrt(sum / double(x.size() - r.onset_frame)) / c.noise_sd, 1.5);
  EXPECT_LT(r.residual_over_noise, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, HardSounds,
                         testing::Values(HardCase{"double_slopes", double_slopes(239.8), 3.0, 1e-4},
                                         HardCase{"cluster_in_20_hz", cluster(), 2.0, 1e-3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ondrel::refine
