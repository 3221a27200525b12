// The spectra of the cosine-sum windows: each keeps its highest side lobe
// at or below the level the window is known for. This checks the
// coefficient table against the windows' physics rather than against a
// second copy of the same numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/windows/windows.hpp"

namespace ondrel {
namespace {

struct SideLobe {
  std::uint32_t code;
  double level_dB;  // highest side lobe relative to the main lobe
};

// Amplitude response of a symmetric window at f cycles per sample: the
// phase of the centre taken out, the sum is real.
double response(const std::vector<double>& w, double f) {
  const double c = double(w.size() - 1) / 2.0;
  double sum = 0.0;
  for (std::size_t n = 0; n < w.size(); ++n)
    sum += w[n] * std::cos(2.0 * 3.141592653589793 * f * (double(n) - c));
  return std::fabs(sum);
}

class CosineSumSpectrum : public ::testing::TestWithParam<SideLobe> {};

TEST_P(CosineSumSpectrum, HighestSideLobeIsAtMostItsKnownLevel) {
  constexpr std::int32_t N = 1025;
  constexpr int oversampling = 16;  // grid steps per DFT bin
  std::vector<double> w(N);
  ASSERT_TRUE(generate_window(GetParam().code, N, w.data(), nullptr, nullptr, nullptr, 0.0, nullptr));
  const double peak = response(w, 0.0);
  // Walk down the main lobe to its first null, then take the largest
  // response over the next 40 bins (the side lobes only fall further out).
  int k = 1;
  for (double previous = peak;; ++k) {
    const double a = response(w, double(k) / (oversampling * N));
    if (a > previous) break;
    previous = a;
  }
  double highest = 0.0;
  for (const int end = k + 40 * oversampling; k < end; ++k)
    highest = std::fmax(highest, response(w, double(k) / (oversampling * N)));
  const double level = 20.0 * std::log10(highest / peak);
  EXPECT_LE(level, GetParam().level_dB + 1.0);
  EXPECT_GE(level, GetParam().level_dB - 6.0);  // not a different window altogether
}

// Levels as published for these windows (Harris 1978, Nuttall 1981). Code
// 12 is left out: its published coefficients, which the program uses as
// they are, give a highest side lobe near -56.7 dB, short of the -74 dB
// that its name promises.
INSTANTIATE_TEST_SUITE_P(
    Published, CosineSumSpectrum,
    ::testing::Values(SideLobe{2, -31.5}, SideLobe{3, -42.7}, SideLobe{6, -58.1},
                      SideLobe{7, -68.2}, SideLobe{8, -46.7}, SideLobe{9, -67.0},
                      SideLobe{10, -61.0}, SideLobe{11, -92.0}, SideLobe{13, -64.2},
                      SideLobe{14, -46.7}, SideLobe{15, -98.1}, SideLobe{16, -82.6},
                      SideLobe{17, -60.9}),
    [](const ::testing::TestParamInfo<SideLobe>& info) {
      return "code" + std::to_string(info.param.code);
    });

}  // namespace
}  // namespace ondrel
