#include "refine/band_signal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "refine/damped_fit.hpp"

namespace ondrel::refine {
namespace {

constexpr double pi = std::numbers::pi;
constexpr double rate = 44100.0;

struct RealMode {
  double frequency, amplitude, bandwidth, phase;  // the sound's 2 a exp(-pi bw t) sin(2 pi f t + phase)
};

std::vector<float> sound(const std::vector<RealMode>& modes, std::size_t frames, double noise_sd, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::normal_distribution<double> normal(0.0, noise_sd);
  std::vector<float> x(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = double(n) / rate;
    double v = 0.0;
    for (const RealMode& m : modes) {
      v += 2.0 * m.amplitude * std::exp(-pi * m.bandwidth * t) * std::sin(2.0 * pi * m.frequency * t + m.phase);
    }
    x[n] = float(v + normal(engine));
  }
  return x;
}

struct BandCase {
  const char* name;
  RealMode mode;
  double half_width;    // Hz
  std::size_t onset;    // frames of silence before the mode starts
};

class ModeFromItsBand : public testing::TestWithParam<BandCase> {};

// A mode of the sound comes back from its band with its frequency,
// bandwidth, amplitude and phase, from the onset on, when the band is wide
// enough for the filter to be short beside the decay. A loud mode outside
// the band leaves no trace.
TEST_P(ModeFromItsBand, WithItsFrequencyBandwidthAmplitudeAndPhase) {
  const BandCase& c = GetParam();
  const std::vector<float> clean = sound({c.mode, {9000.0, 0.5, 1.0, 0.0}}, 2 * std::size_t(rate), 0.0, 3);
  std::vector<float> x(c.onset, 0.0f);
  x.insert(x.end(), clean.begin(), clean.end());
  std::mt19937 engine(11);
  std::normal_distribution<double> normal(0.0, 1e-4);
  for (float& v : x) v = float(double(v) + normal(engine));

  const BandSignal band = extract_band(x, rate, {c.mode.frequency + 3.0, c.half_width, c.onset, 0});
  ASSERT_GT(band.samples.size(), 100u);
  EXPECT_LE(band.rate, 4.0 * c.half_width * 1.1);
  FitOptions options;
  options.noise_correlation = band.noise_correlations();
  const DampedComponent seed{-2.5, 1.3 * pi * c.mode.bandwidth, 0.0};
  const DampedFit fit = fit_damped_exponentials(band.samples, BandBasis(band), std::vector{seed}, options);
  ASSERT_TRUE(fit.converged);
  const DampedComponent m = sound_component(band, fit.components[0]);
  EXPECT_NEAR(m.frequency, c.mode.frequency, 5.0 * fit.spreads[0].frequency);
  EXPECT_NEAR(m.decay / pi, c.mode.bandwidth, 5.0 * fit.spreads[0].decay / pi);
  // The mode starts at the onset with the amplitude it has there.
  const double t0 = double(c.onset) / rate;
  const double at_onset = std::abs(m.amplitude) * std::exp(-m.decay * t0);
  EXPECT_NEAR(at_onset / c.mode.amplitude, 1.0, 5.0 * fit.spreads[0].magnitude / c.mode.amplitude + 1e-4);
  const double phase_at_onset = std::arg(m.amplitude) + pi / 2.0 + 2.0 * pi * m.frequency * t0;
  EXPECT_NEAR(std::remainder(phase_at_onset - c.mode.phase, 2.0 * pi), 0.0, 2e-3);
  // The residual is the band's share of the sound's noise.
  EXPECT_NEAR(fit.noise_variance / (1e-8 * band.noise_gain()), 1.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeFromItsBand,
                         testing::Values(BandCase{"narrow", {440.0, 0.3, 2.0, 0.9}, 20.0, 0},
                                         BandCase{"after_silence", {440.0, 0.3, 2.0, 0.9}, 20.0, 13000},
                                         // Faded 60 dB in 70 ms; the filter is 3 ms long.
                                         BandCase{"wide", {620.0, 0.2, 30.0, 0.3}, 1800.0, 0}),
                         [](const testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

// White noise through the band has the covariance the filter predicts: the
// variance and the correlation of neighbours, phase included.
TEST(BandSignal, NoiseOfTheBandHasThePredictedCovariance) {
  const std::vector<float> x = sound({}, 4 * std::size_t(rate), 0.01, 5);
  const BandSignal band = extract_band(x, rate, {2000.0, 30.0, 0, 0});
  double power = 0.0;
  for (const std::complex<double>& y : band.samples) power += std::norm(y);
  const double n = double(band.samples.size());
  EXPECT_NEAR(power / n / (1e-4 * band.noise_gain()), 1.0, 0.1);
  EXPECT_NEAR(band.noise_correlation(0), band.noise_gain(), 1e-15);
  for (const std::size_t lag : {1u, 2u}) {
    SCOPED_TRACE(lag);
    std::complex<double> measured = 0.0;
    for (std::size_t m = lag; m < band.samples.size(); ++m) measured += band.samples[m] * std::conj(band.samples[m - lag]);
    const double predicted = band.noise_correlation(lag) / band.noise_gain();
    EXPECT_LT(std::abs(measured / power - predicted), 0.05) << measured / power << " " << predicted;
  }
}

struct LongCase {
  const char* name;
  BandSpec spec;
};

class BandOfALongSound : public testing::TestWithParam<LongCase> {};

// The band of a 20-second sound, made block by block, is the filter's sum
// over the shifted sound taken directly, sample by sample, in long double:
// across every block's seam, for a filter short beside a block, one longer
// than a block, a span that starts late and ends within a block. What
// differs is rounding: the phasor's steps and its exact phase in double
// (half an ulp of the largest phase), relative to the sum of |h_j x_k|.
TEST_P(BandOfALongSound, IsTheFiltersSumTakenDirectly) {
  const LongCase& c = GetParam();
  const std::vector<float> x =
      sound({{c.spec.centre + 1.0, 0.2, 0.05, 0.4}, {c.spec.centre + 300.0, 0.3, 0.1, 1.0}}, 20 * std::size_t(rate), 0.01, 9);
  const BandSignal band = extract_band(x, rate, c.spec);
  const std::size_t end = c.spec.end == 0 ? x.size() : c.spec.end;
  ASSERT_EQ(band.samples.size(), (end - 1 - band.first) / band.decimation + 1);
  const std::size_t length = band.taps.size();
  const double step = -2.0 * pi * c.spec.centre / rate;
  const long double largest_phase = std::abs((long double)step * (long double)end);
  const long double relative = 8.0L * 0x1p-53L * largest_phase + 1e-12L;
  std::vector<long double> c_k(end), s_k(end);
  for (std::size_t k = 0; k < end; ++k) {
    const long double phase = (long double)step * (long double)k;
    c_k[k] = std::cos(phase);
    s_k[k] = std::sin(phase);
  }
  // A few thousand samples, at uneven steps: every block's seam lies among
  // the filter's reach of some of them.
  const std::size_t stride = std::max<std::size_t>(1, band.samples.size() / 3000);
  for (std::size_t m = 0; m < band.samples.size(); m += 1 + (m % 7) * stride) {
    const std::size_t n = band.first + m * band.decimation;
    long double re = 0.0L, im = 0.0L, size = 0.0L;
    for (std::size_t j = 0; j < length && j <= n; ++j) {
      const long double v = (long double)band.taps[j] * (long double)x[n - j];
      re += v * c_k[n - j];
      im += v * s_k[n - j];
      size += std::abs(v);
    }
    const double tolerance = double(relative * size);
    ASSERT_NEAR(band.samples[m].real(), double(re), tolerance) << "sample " << m;
    ASSERT_NEAR(band.samples[m].imag(), double(im), tolerance) << "sample " << m;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BandOfALongSound,
                         testing::Values(LongCase{"wide_to_the_end", {5000.0, 1500.0, 0, 0}},
                                         LongCase{"narrow_late_ending_in_a_block", {440.0, 10.0, 70001, 600017}},
                                         LongCase{"filter_longer_than_a_block", {900.0, 2.0, 123, 0}}),
                         [](const testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

TEST(BandSignal, TooShortASoundGivesNoSamples) {
  const std::vector<float> x(100, 0.5f);
  EXPECT_TRUE(extract_band(x, rate, {440.0, 10.0, 0, 0}).samples.empty());
}

}  // namespace
}  // namespace ondrel::refine
