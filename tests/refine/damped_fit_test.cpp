#include "refine/damped_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace ondrel::refine {
namespace {

using Complex = std::complex<double>;

// A band signal of known components in white circular Gaussian noise of
// variance noise_variance (E|w|^2), seeded.
std::vector<Complex> signal(const std::vector<DampedComponent>& components, std::size_t samples, double rate,
                            double noise_variance, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::normal_distribution<double> normal(0.0, std::sqrt(noise_variance / 2.0));
  std::vector<Complex> y(samples);
  for (std::size_t n = 0; n < samples; ++n) {
    const double t = double(n) / rate;
    Complex v = 0.0;
    for (const DampedComponent& c : components) {
      v += c.amplitude * std::exp(Complex(-c.decay * t, 2.0 * std::numbers::pi * c.frequency * t));
    }
    y[n] = v + Complex(normal(engine), normal(engine));
  }
  return y;
}

struct SingleCase {
  const char* name;
  double frequency;  // Hz
  double bandwidth;  // Hz; decay = pi bw
  double snr_db;     // |c|^2 / noise variance at the first sample
};

class SingleMode : public testing::TestWithParam<SingleCase> {};

// Over many noise draws a single mode's estimates scatter as the bound says
// (the method's errors at most 1.2 times it) and the spread each fit
// reports covers the true error within two of it in 90 to 98 % of draws.
TEST_P(SingleMode, ErrorsAtTheCramerRaoBoundAndHonestSpreads) {
  const SingleCase& c = GetParam();
  const double rate = 1000.0;  // Hz: a decimated band
  const std::size_t samples = 2000;
  const DampedComponent truth{c.frequency, std::numbers::pi * c.bandwidth, std::polar(1.0, 0.7)};
  const double noise = std::pow(10.0, -c.snr_db / 10.0);
  const std::vector<ComponentSpread> bound = cramer_rao_spreads(std::vector{truth}, samples, rate, noise);
  ASSERT_EQ(bound.size(), 1u);

  const int draws = 300;
  double sq_f = 0.0, sq_d = 0.0;
  int covered_f = 0, covered_d = 0;
  std::vector<double> ratios;
  // Seeds as the analyser leaves them: a fraction of a bin off, a bandwidth
  // a third too wide.
  const DampedComponent seed{c.frequency + 0.3, truth.decay * 1.3, 0.0};
  for (int i = 0; i < draws; ++i) {
    const std::vector<Complex> y = signal({truth}, samples, rate, noise, 1000u + std::uint32_t(i));
    const DampedFit fit = fit_damped_exponentials(y, rate, std::vector{seed});
    ASSERT_TRUE(fit.converged) << i;
    const double ef = fit.components[0].frequency - truth.frequency;
    const double ed = fit.components[0].decay - truth.decay;
    sq_f += ef * ef;
    sq_d += ed * ed;
    covered_f += std::abs(ef) <= 2.0 * fit.spreads[0].frequency;
    covered_d += std::abs(ed) <= 2.0 * fit.spreads[0].decay;
    ratios.push_back(fit.spreads[0].frequency / bound[0].frequency);
  }
  // The reported spread is the bound at the estimate: in the middle of the
  // draws it is the true one.
  std::nth_element(ratios.begin(), ratios.begin() + draws / 2, ratios.end());
  EXPECT_NEAR(ratios[draws / 2], 1.0, 0.1);
  EXPECT_LE(std::sqrt(sq_f / draws) / bound[0].frequency, 1.2);
  EXPECT_LE(std::sqrt(sq_d / draws) / bound[0].decay, 1.2);
  EXPECT_GE(covered_f, draws * 90 / 100);
  EXPECT_LE(covered_f, draws * 98 / 100 + 3);  // binomial scatter of 300 draws
  EXPECT_GE(covered_d, draws * 90 / 100);
  EXPECT_LE(covered_d, draws * 98 / 100 + 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleMode,
                         testing::Values(SingleCase{"narrow_clean", 120.0, 0.5, 40.0},
                                         SingleCase{"narrow_noisy", 120.0, 0.5, 10.0},
                                         SingleCase{"wide", -80.0, 8.0, 30.0},
                                         SingleCase{"very_wide_noisy", 40.0, 40.0, 20.0}),
                         [](const testing::TestParamInfo<SingleCase>& info) { return std::string(info.param.name); });

// An undamped tone's bound is the textbook one (Rife and Boorstyn): for N
// samples in complex white noise, var(omega) = 6 sigma^2 / (|c|^2 N (N^2 -
// 1)) rad^2 per sample^2, and the decay, which couples with the magnitude as
// the frequency does with the phase, the same. The spreads are sums over
// the samples taken in closed form; decay 0 is where such sums lose most
// (the ratio of their terms is exactly 1), and a long record where their
// terms grow most (m^2 up to 1e10).
TEST(CramerRao, AnUndampedToneHasTheTextbookBound) {
  const double rate = 1000.0;  // Hz
  const double noise = 1e-2;   // E|w|^2
  for (const std::size_t n : {std::size_t(16), std::size_t(1000), std::size_t(100000)}) {
    const std::vector<DampedComponent> tone{{123.4, 0.0, std::polar(0.5, 1.1)}};
    const std::vector<ComponentSpread> bound = cramer_rao_spreads(tone, n, rate, noise);
    ASSERT_EQ(bound.size(), 1u);
    const double N = double(n);
    const double sd_omega = std::sqrt(6.0 * noise / (0.25 * N * (N * N - 1.0))) * rate;  // rad/s
    EXPECT_NEAR(bound[0].frequency / (sd_omega / (2.0 * std::numbers::pi)), 1.0, 1e-9) << n;
    EXPECT_NEAR(bound[0].decay / sd_omega, 1.0, 1e-9) << n;
    // The magnitude's, sigma / sqrt(2 N) for a tone, with its frequency and
    // decay unknown: 2 (2N - 1) / (N + 1) times that variance.
    const double sd_magnitude = std::sqrt(noise / (2.0 * N) * 2.0 * (2.0 * N - 1.0) / (N + 1.0));
    EXPECT_NEAR(bound[0].magnitude / sd_magnitude, 1.0, 1e-9) << n;
  }
}

// Two modes 2 Hz apart, which one peak of the analyser covers, come back as
// two when the fit is seeded with two: within a few bounds of the truth.
TEST(CloseModes, APairTwoHertzApartIsResolved) {
  const double rate = 1000.0;
  const std::size_t samples = 2000;
  const std::vector<DampedComponent> truth{{100.0, std::numbers::pi * 1.0, std::polar(1.0, 0.2)},
                                           {102.0, std::numbers::pi * 1.5, std::polar(0.5, 2.0)}};
  const double noise = 1e-4;  // 40 dB below the stronger mode
  const std::vector<ComponentSpread> bound = cramer_rao_spreads(truth, samples, rate, noise);
  const std::vector<Complex> y = signal(truth, samples, rate, noise, 7u);
  const std::vector<DampedComponent> seeds{{100.6, 2.0, 0.0}, {101.4, 2.0, 0.0}};
  const DampedFit fit = fit_damped_exponentials(y, rate, seeds);
  ASSERT_TRUE(fit.converged);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_NEAR(fit.components[k].frequency, truth[k].frequency, 5.0 * bound[k].frequency) << k;
    EXPECT_NEAR(fit.components[k].decay, truth[k].decay, 5.0 * bound[k].decay) << k;
    EXPECT_NEAR(std::abs(fit.components[k].amplitude), std::abs(truth[k].amplitude), 5.0 * bound[k].magnitude) << k;
  }
  EXPECT_NEAR(fit.noise_variance / noise, 1.0, 0.1);
}

// A component pressed against a bound stays on it while the others settle:
// a mode beyond the passband edge and a growing one (decay held at 0) beside
// a clean mode. Clamping the whole step instead let the damping grow until
// the search crawled to its iteration limit.
TEST(Bounds, AComponentOnItsBoundDoesNotStallTheOthers) {
  const double rate = 1000.0;
  const std::vector<DampedComponent> truth{{50.0, 3.0, {1.0, 0.0}}, {230.0, 20.0, {0.5, 0.3}}, {-120.0, 0.0, {0.3, 0.0}}};
  const std::vector<Complex> y = signal(truth, 1500, rate, 1e-4, 17);
  FitOptions options;
  options.max_frequency = 200.0;  // the second mode lies beyond it
  const std::vector<DampedComponent> seeds{{50.2, 2.5, {}}, {190.0, 15.0, {}}, {-119.0, 2.0, {}}};
  const DampedFit fit = fit_damped_exponentials(y, rate, seeds, options);
  ASSERT_TRUE(fit.converged);
  EXPECT_LT(fit.iterations, 60);
  // The pinned component leaves part of the mode beyond the edge in the
  // residual, which moves the clean mode by a little more than its spread.
  EXPECT_NEAR(fit.components[0].frequency, 50.0, 0.005);
  EXPECT_NEAR(fit.components[0].decay, 3.0, 0.05);
  EXPECT_DOUBLE_EQ(fit.components[1].frequency, 200.0);
  EXPECT_GE(fit.components[2].decay, 0.0);
  EXPECT_NEAR(fit.components[2].frequency, -120.0, 0.01);
}

// Two seeds on one frequency make the amplitudes' problem singular: the fit
// says so and hands the seeds back, never NaN.
TEST(DegenerateSeeds, AreReportedAsNotConverged) {
  const std::vector<Complex> y(500, Complex(1.0, 0.0));
  const std::vector<DampedComponent> seeds{{10.0, 1.0, 0.0}, {10.0, 1.0, 0.0}};
  const DampedFit fit = fit_damped_exponentials(y, 1000.0, seeds);
  EXPECT_FALSE(fit.converged);
  EXPECT_EQ(fit.components[0].frequency, 10.0);
  const DampedFit too_short = fit_damped_exponentials(std::vector<Complex>(3), 1000.0, seeds);
  EXPECT_FALSE(too_short.converged);
}

}  // namespace
}  // namespace ondrel::refine
