#include "refine/band_pencil.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/refine/synthetic_sound.hpp"

namespace ondrel::refine {
namespace {

using testing_support::Mode;
using testing_support::synthetic_sound;

constexpr double rate = 44100.0;

// Two modes a twentieth of a hertz apart, one ten times faster than the
// other (a piano string's prompt sound and aftersound): no spectrum parts
// them, but the band's samples are a sum of two exponentials, and their
// poles come back, frequency and decay, from the samples alone.
TEST(BandPencil, PartsTwoDecaysOnOneFrequency) {
  const std::vector<Mode> modes{{480.2, 0.075, 2.65, 0.3}, {480.25, 0.02, 0.33, 1.9}};
  const std::vector<float> x = synthetic_sound(modes, rate, std::size_t(3.0 * rate), 1e-4, 5);
  const BandSignal band = extract_band(x, rate, {480.0, 160.0, 0, 0});
  std::vector<DampedComponent> poles = band_pencil(band, band.samples, 2);
  ASSERT_EQ(poles.size(), 2u);
  std::sort(poles.begin(), poles.end(), [](const auto& a, const auto& b) { return a.decay > b.decay; });
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(poles[k].frequency, modes[k].frequency, 0.02);
    EXPECT_NEAR(poles[k].decay / std::numbers::pi, modes[k].bandwidth, 0.05 * modes[k].bandwidth);
  }
}

// Too few samples for the order asked: no poles rather than a guess.
TEST(BandPencil, NeedsThreeSamplesAPole) {
  const std::vector<float> x = synthetic_sound({{1000.0, 0.1, 3.0, 0.0}}, rate, std::size_t(0.3 * rate), 1e-4, 6);
  const BandSignal band = extract_band(x, rate, {1000.0, 50.0, 0, 0});
  ASSERT_GT(band.samples.size(), 4u);
  const std::span<const std::complex<double>> few(band.samples.data(), 8);
  EXPECT_TRUE(band_pencil(band, few, 3).empty());
  EXPECT_TRUE(band_pencil(band, band.samples, 0).empty());
}

}  // namespace
}  // namespace ondrel::refine
