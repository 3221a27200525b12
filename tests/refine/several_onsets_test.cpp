// A sound of one note struck three times: the refinement describes the
// first strike, fitted up to the second, and names the later ones.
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
constexpr double rate = 44100.0;
constexpr double noise_sd = 3e-5;

TEST(SeveralOnsets, TheModelIsTheFirstNoteFittedUpToTheNext) {
  // Each mode still rings 20 to 40 dB down when the next strike comes: a
  // fit across it would take the new strike's energy for a slower decay.
  const std::vector<Mode> modes = {{196.0, 0.1, 0.3, 0.4}, {601.0, 0.05, 0.8, 1.1}, {1288.0, 0.03, 1.5, 2.0}};
  const std::vector<double> strikes = {0.1, 3.1, 6.1};
  std::vector<float> x = testing_support::synthetic_sound({}, rate, std::size_t(9.0 * rate), noise_sd, 5);
  for (const double at : strikes) {
    const std::size_t start = std::size_t(std::llround(at * rate));
    const std::vector<float> note = testing_support::synthetic_sound(modes, rate, x.size() - start, 0.0, 1);
    for (std::size_t k = 0; k < note.size(); ++k) x[start + k] += note[k];
  }
  std::vector<Seed> seeds;
  for (const Mode& m : modes) seeds.push_back({m.frequency * 1.0002, m.amplitude, m.bandwidth * 1.2});
  RefineOptions options;
  options.jobs = 2;
  const Refinement r = refine_model(x, rate, seeds, options);

  ASSERT_EQ(r.later_onsets_s.size(), 2u);
  EXPECT_NEAR(r.later_onsets_s[0], strikes[1], 0.002);
  EXPECT_NEAR(r.later_onsets_s[1], strikes[2], 0.002);
  EXPECT_LE(r.span_end, strikes[1]);
  EXPECT_NE(std::find_if(r.notes.begin(), r.notes.end(),
                         [](const std::string& n) { return n.find("the sound has 2 more onsets (at 3.") == 0; }),
            r.notes.end());
  // Each mode once, as it is, at the first strike's onset.
  ASSERT_EQ(r.resonances.size(), modes.size());
  for (std::size_t k = 0; k < modes.size(); ++k) {
    SCOPED_TRACE(k);
    const RefinedResonance& f = r.resonances[k];
    const Mode at_onset = testing_support::mode_at(modes[k], r.onset - strikes[0]);
    ASSERT_TRUE(f.frequency_std && f.bandwidth_std);
    EXPECT_NEAR(f.frequency, at_onset.frequency, 5.0 * *f.frequency_std);
    EXPECT_NEAR(f.bandwidth, at_onset.bandwidth, 5.0 * *f.bandwidth_std);
    EXPECT_NEAR(20.0 * std::log10(f.amplitude / at_onset.amplitude), 0.0, 0.1);
  }
}

}  // namespace
}  // namespace ondrel::refine
