// One transform of 2^27 floats on the internal backend, the first power of
// two with more factors (14: a 2 and thirteen 4s) than the old factor table
// held, and the first whose radix-2 pass twiddles frequencies beyond 2^24.
// It holds the 512 MB signal and the backend's 1 GB work array and nothing
// else of that size; labelled "long" so that ctest -LE long leaves it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "dsp/fft/detail/backends.hpp"

namespace ondrel {
namespace {

using fft_detail::BackendKind;

struct Impulse {
  std::int64_t at;
  float amplitude;
};

// Odd positions, so that every one reaches the last forward pass (radix 2,
// ido = 2^26) through its twiddled second input; their base-4 digits differ,
// so the radix-4 passes see them in different inputs.
constexpr std::array<Impulse, 3> impulses{{{1, 1.0f}, {0x5555555, 0.5f}, {(1 << 27) - 3, -0.25f}}};

TEST(InternalLongTransform, ImpulsesOf2Pow27HaveTheirExactSpectrumAndComeBack) {
  constexpr std::int32_t n = 1 << 27;
  constexpr std::int64_t half = n / 2;
  const double eps = std::numeric_limits<float>::epsilon();
  double energy = 0.0;
  for (const Impulse& p : impulses) energy += static_cast<double>(p.amplitude) * static_cast<double>(p.amplitude);
  // The bound the other FFT tests use: 2 eps (log2 n + 1) |x|.
  const double forward_tol = 2.0 * eps * (std::log2(static_cast<double>(n)) + 1.0) * std::sqrt(energy);
  const double inverse_tol = 2.0 * eps * (std::log2(static_cast<double>(n)) + 1.0);

  std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
  for (const Impulse& p : impulses) x[static_cast<std::size_t>(p.at)] = p.amplitude;
  ASSERT_TRUE(fft_detail::realfft_with(BackendKind::internal, x.data(), x.data(), n, 1));

  // X_k = sum_p a_p e^{-2 pi i k m_p/n} at every bin 0 .. n/2, in double: each
  // impulse's rotation is restarted from an exactly reduced angle (k m mod n)
  // every 1024 bins.
  const double two_pi_over_n = 2.0 * std::numbers::pi / static_cast<double>(n);
  constexpr std::int64_t block = 1024;
  double worst = 0.0;
  std::int64_t worst_bin = -1;
  std::array<double, impulses.size()> step_re{}, step_im{}, w_re{}, w_im{};
  for (std::size_t i = 0; i < impulses.size(); ++i) {
    step_re[i] = std::cos(two_pi_over_n * static_cast<double>(impulses[i].at));
    step_im[i] = -std::sin(two_pi_over_n * static_cast<double>(impulses[i].at));
  }
  for (std::int64_t k0 = 0; k0 <= half; k0 += block) {
    for (std::size_t i = 0; i < impulses.size(); ++i) {
      const double angle = two_pi_over_n * static_cast<double>((k0 * impulses[i].at) % n);
      w_re[i] = std::cos(angle);
      w_im[i] = -std::sin(angle);
    }
    for (std::int64_t k = k0; k < std::min(k0 + block, half + 1); ++k) {
      double want_re = 0.0, want_im = 0.0;
      for (std::size_t i = 0; i < impulses.size(); ++i) {
        const double a = impulses[i].amplitude;
        want_re += a * w_re[i];
        want_im += a * w_im[i];
        const double next_re = w_re[i] * step_re[i] - w_im[i] * step_im[i];
        w_im[i] = w_re[i] * step_im[i] + w_im[i] * step_re[i];
        w_re[i] = next_re;
      }
      // Packed layout: X_0 and X_{n/2} (both real) first, then Re, Im pairs.
      const auto at = [&](std::int64_t j) { return static_cast<double>(x[static_cast<std::size_t>(j)]); };
      const double got_re = k == 0 ? at(0) : k == half ? at(1) : at(2 * k);
      const double got_im = k == 0 || k == half ? 0.0 : at(2 * k + 1);
      const double error = std::max(std::fabs(got_re - want_re), std::fabs(got_im - want_im));
      if (error > worst) {
        worst = error;
        worst_bin = k;
      }
    }
  }
  EXPECT_LE(worst, forward_tol) << "worst at bin " << worst_bin;

  // And back, in place: the impulses and zeros everywhere else.
  ASSERT_TRUE(fft_detail::realfft_with(BackendKind::internal, x.data(), x.data(), n, -1));
  for (const Impulse& p : impulses) {
    EXPECT_NEAR(x[static_cast<std::size_t>(p.at)], p.amplitude, inverse_tol) << "sample " << p.at;
    x[static_cast<std::size_t>(p.at)] -= p.amplitude;
  }
  double worst_sample = 0.0;
  for (float v : x) worst_sample = std::max(worst_sample, std::fabs(static_cast<double>(v)));
  EXPECT_LE(worst_sample, inverse_tol);
}

}  // namespace
}  // namespace ondrel
