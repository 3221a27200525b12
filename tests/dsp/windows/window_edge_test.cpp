// Published sample values, refused codes and parameters, lengths outside
// the windows' domain, and apply_window.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/windows/windows.hpp"
#include "tests/dsp/windows/window_reference.hpp"

namespace ondrel {
namespace {

// Spacing of floats just above 1 (2^-23); the single-precision tolerances are small multiples of
// it because the values compared are of order 1.
constexpr float eps_f = std::numeric_limits<float>::epsilon();

// Asks for the window alone, with null for its four companions. The samples start at -7, far from
// the values expected here, so one left unwritten shows up. N must not be negative, as the cast to
// size_t would wrap. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
template <typename T>
std::vector<T> window_of(std::uint32_t code, std::int32_t N, T parameter = T(0)) {
  std::vector<T> w(std::size_t(N), T(-7));
  EXPECT_TRUE(generate_window(code, N, w.data(), nullptr, nullptr, nullptr, parameter, nullptr));
  return w;
}

TEST(WindowValues, BlackmanFiveSamplesInSinglePrecision) {
  const std::vector<float> w = window_of<float>(6, 5);
  // The float-rounded coefficients do not sum to exactly 0: the ends come
  // out just below it.
  EXPECT_NEAR(w[0], -1.49e-8f, 0.01e-8f);
  // Exact on purpose: the second half must mirror the first to the bit, even where the value
  // itself has a tolerance.
  EXPECT_EQ(w[4], w[0]);
  // With N = 5 the angle at sample 1 is pi/2, so the cosines are 0 and -1 and the sum is 0.42 -
  // 0.08 = 0.34. At the centre they are -1 and 1, giving 0.42 + 0.5 + 0.08 = 1.
  EXPECT_NEAR(w[1], 0.34f, 2 * eps_f);
  EXPECT_EQ(w[3], w[1]);
  EXPECT_NEAR(w[2], 1.0f, eps_f);
  // The double form's ends are 0 to double precision.
  EXPECT_NEAR(window_of<double>(6, 5)[0], 0.0, 1e-16);
}

// A window asked for alone (the analysis's call) takes a shorter path than
// one with its companions; both must give the same bits, for every code,
// both precisions and odd and even lengths.
template <typename T>
void expect_window_alone_matches_full_call(std::int32_t N) {
  for (std::uint32_t code = 0; code < window_code_count; ++code) {
    SCOPED_TRACE(code);
    // Only codes 4 (Gaussian) and 5 (Kaiser) need a parameter here; the Gaussian refuses 0, so a
    // plain default would fail for it.
    const T parameter = code == 4 ? T(2.5) : code == 5 ? T(6) : T(0);
    const std::vector<T> alone = window_of<T>(code, N, parameter);
    const std::size_t n = static_cast<std::size_t>(N);
    std::vector<T> w(n), tw(n), d(n), twd(n), d2(n);
    ASSERT_TRUE(generate_window(code, N, w.data(), tw.data(), d.data(), twd.data(), parameter, d2.data()));
    for (std::int32_t i = 0; i < N; ++i) {
      // memcmp is stricter than ==: it tells -0 from +0 and accepts a NaN of equal bits. A
      // mismatch leaves only this helper, so the caller goes on with the next precision or length.
      ASSERT_EQ(std::memcmp(&alone[std::size_t(i)], &w[std::size_t(i)], sizeof(T)), 0) << "sample " << i;
    }
  }
}

TEST(WindowValues, WindowAloneHasTheBitsOfTheFullCall) {
  for (const std::int32_t N : {2, 3, 1000, 4411, 8820}) {
    SCOPED_TRACE(N);
    expect_window_alone_matches_full_call<float>(N);
    expect_window_alone_matches_full_call<double>(N);
  }
}

struct PublishedValues {
  std::uint32_t code;
  std::array<double, 3> first_half;  // samples 0, 1, 2 of N = 5
};

class FiveSampleWindows : public ::testing::TestWithParam<PublishedValues> {};

TEST_P(FiveSampleWindows, MatchPublishedValuesInBothPrecisions) {
  const PublishedValues& p = GetParam();
  const std::vector<float> wf = window_of<float>(p.code, 5);
  const std::vector<double> wd = window_of<double>(p.code, 5);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    EXPECT_NEAR(wd[i], p.first_half[i], 1e-14);
    EXPECT_NEAR(double(wf[i]), p.first_half[i], 4 * double(eps_f));
    // For i = 2 this compares the centre with itself; i = 0 and 1 are the real symmetry checks.
    EXPECT_EQ(wd[4 - i], wd[i]);
    EXPECT_EQ(wf[4 - i], wf[i]);
  }
}

// The three values follow from the coefficients: their sum at sample 0, a0 - a2 at sample 1, and
// a0 - a1 + a2 - a3 at the centre. For code 12 that is 0.40217 - 0.49703 + 0.09392 - 0.00183 =
// -0.00277, then 0.40217 - 0.09392 = 0.30825, then 0.99495. A negative end sample is therefore
// right.
INSTANTIATE_TEST_SUITE_P(
    Published, FiveSampleWindows,
    ::testing::Values(PublishedValues{12, {-0.00277, 0.30825, 0.99495}},
                      PublishedValues{11, {0.00006, 0.21747, 1.0}},
                      PublishedValues{6, {0.0, 0.34, 1.0}}),
    [](const ::testing::TestParamInfo<PublishedValues>& info) {
      return "code" + std::to_string(info.param.code);
    });

// With N = 2 the samples lie at angles 0 and 2 pi, where all the cosines are 1, so both equal the
// plain sum of the signed coefficients: 0.54 - 0.46 = 0.08 for code 3.
TEST(WindowValues, TwoSamplesOfEveryCosineSumAreTheCoefficientSum) {
  for (std::uint32_t code = 0; code < window_code_count; ++code) {
    const auto& kind = test::reference_kind(code);
    if (kind.shape != test::Shape::cosine_sum) continue;
    SCOPED_TRACE("code " + std::to_string(code));
    const double sum = double(kind.a[0] + kind.a[1] + kind.a[2] + kind.a[3]);
    const std::vector<double> wd = window_of<double>(code, 2);
    const std::vector<float> wf = window_of<float>(code, 2);
    EXPECT_NEAR(wd[0], sum, 1e-15);
    EXPECT_EQ(wd[1], wd[0]);
    EXPECT_NEAR(double(wf[0]), sum, 2 * double(eps_f));
    EXPECT_EQ(wf[1], wf[0]);
  }
}

TEST(WindowValues, CodesEightAndFourteenAreTheSameWindow) {
  for (std::int32_t N : {2, 5, 64, 1001}) {
    SCOPED_TRACE("N " + std::to_string(N));
    std::array<std::vector<float>, 2> a;
    std::array<std::vector<double>, 2> b;
    for (int k = 0; k < 2; ++k) {
      const std::uint32_t code = k == 0 ? 8 : 14;
      // One block of 5 N values holds the five outputs end to end, so a single vector comparison
      // per precision covers them all.
      a[std::size_t(k)].assign(5 * std::size_t(N), 0.0f);
      b[std::size_t(k)].assign(5 * std::size_t(N), 0.0);
      float* f = a[std::size_t(k)].data();
      double* d = b[std::size_t(k)].data();
      ASSERT_TRUE(generate_window(code, N, f, f + N, f + 2 * N, f + 3 * N, 0.0f, f + 4 * N));
      ASSERT_TRUE(generate_window(code, N, d, d + N, d + 2 * N, d + 3 * N, 0.0, d + 4 * N));
    }
    EXPECT_EQ(a[0], a[1]);
    EXPECT_EQ(b[0], b[1]);
  }
}

TEST(WindowValues, TriangleHasUnitApexForOddAndShortPeakForEvenLengths) {
  // For N = 7 the centre, 3, is a sample and reaches 1. For N = 8 it is 3.5, between samples 3 and
  // 4, which both get 3 / 3.5 = 6/7.
  const std::vector<double> odd = window_of<double>(1, 7);
  EXPECT_EQ(odd[0], 0.0);
  EXPECT_DOUBLE_EQ(odd[3], 1.0);
  const std::vector<double> even = window_of<double>(1, 8);
  EXPECT_EQ(even[0], 0.0);
  EXPECT_DOUBLE_EQ(even[3], 6.0 / 7.0);  // (N - 2) / (N - 1)
  EXPECT_EQ(even[4], even[3]);
}

TEST(WindowValues, KaiserWithBetaZeroIsRectangularWithFlatDerivatives) {
  constexpr std::int32_t N = 9;
  std::vector<double> w(N), d(N), d2(N);
  ASSERT_TRUE(generate_window(5, N, w.data(), nullptr, d.data(), nullptr, 0.0, d2.data()));
  for (std::int32_t i = 0; i < N; ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    EXPECT_EQ(w[std::size_t(i)], 1.0);
    EXPECT_EQ(d[std::size_t(i)], 0.0);
    EXPECT_EQ(d2[std::size_t(i)], 0.0);  // not 0 / 0
  }
}

// Both samples are ends, where the Bessel argument is 0 and a formula dividing by it would break
// down, so the limits are expected. The signs follow from symmetry about the centre: w, twd and d2
// are even, tw and d are odd.
TEST(WindowValues, KaiserOfTwoSamplesWritesTheEndLimits) {
  std::array<float, 2> w{}, tw{}, d{}, twd{}, d2{};
  const float beta = 4.0f;
  ASSERT_TRUE(generate_window(5, 2, w.data(), tw.data(), d.data(), twd.data(), beta, d2.data()));
  const float w_end = float(test::reference_window(5, 2, beta, 0.0L));  // 1 / I0(beta)
  const float tol = 8 * eps_f * w_end;
  EXPECT_NEAR(w[0], w_end, tol);
  EXPECT_EQ(w[1], w[0]);
  EXPECT_NEAR(tw[0], -0.5f * w_end, tol);  // c = 1/2
  EXPECT_EQ(tw[1], -tw[0]);
  const float d_end = beta * beta * w_end;  // beta^2 / (2 c I0(beta))
  EXPECT_NEAR(d[0], d_end, 16 * tol);
  EXPECT_EQ(d[1], -d[0]);
  EXPECT_NEAR(twd[0], -0.5f * d_end, 16 * tol);
  EXPECT_EQ(twd[1], twd[0]);
  // With beta = 4 and c = 1/2 the first derivative is 16 w_end and the second (16 - 4) * 16 / 2 =
  // 96 w_end. The factors 16 and 96 on tol scale the tolerance alike, keeping the relative error
  // allowed the same.
  const float d2_end = (beta * beta - 4) * beta * beta / 2 * w_end;  // (b^2 - 4) b^2 / (8 c^2 I0)
  EXPECT_NEAR(d2[0], d2_end, 96 * tol);
  EXPECT_EQ(d2[1], d2[0]);
}

// Outcome of one call on arrays guarded by sentinels on both sides.
struct Refusal {
  std::string name;
  std::uint32_t code;
  std::int32_t N;
  double parameter;
  bool result;
  std::int32_t written;  // samples expected to change (from index 0)
};

class WindowRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(WindowRefusals, WriteNothingOutsideTheArray) {
  const Refusal& r = GetParam();
  constexpr std::int32_t guard = 4;
  constexpr float sentinel = -123.0f;
  // A negative N still gets the two guards: N = -3 gives 8 elements, all of which must keep the
  // sentinel.
  const std::size_t n = std::size_t(std::max(r.N, 0) + 2 * guard);
  std::array<std::vector<float>, 5> f;
  std::array<std::vector<double>, 5> d;
  for (auto& v : f) v.assign(n, sentinel);
  for (auto& v : d) v.assign(n, double(sentinel));
  auto at = [](auto& v) { return v.data() + guard; };
  EXPECT_EQ(generate_window(r.code, r.N, at(f[0]), at(f[1]), at(f[2]), at(f[3]), float(r.parameter),
                            at(f[4])),
            r.result);
  EXPECT_EQ(generate_window(r.code, r.N, at(d[0]), at(d[1]), at(d[2]), at(d[3]), r.parameter,
                            at(d[4])),
            r.result);
  for (std::size_t a = 0; a < 5; ++a) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::int32_t i = std::int32_t(k) - guard;
      // When written is 0, samples inside the array must stay untouched too, as for blackman_N1,
      // where index 0 exists but may not change.
      const bool may_change = i >= 0 && i < r.written;
      SCOPED_TRACE("array " + std::to_string(a) + " index " + std::to_string(i));
      if (!may_change) {
        EXPECT_EQ(f[a][k], sentinel);
        EXPECT_EQ(d[a][k], double(sentinel));
      }
    }
  }
  if (r.written > 0) {
    EXPECT_NE(f[0][guard], sentinel);
    EXPECT_NE(d[0][guard], double(sentinel));
  }
}

// At N = 1 the Gaussian alone writes a sample: its sigma is N / parameter, whereas the other
// shapes divide by N - 1, which is 0. The case gaussian_parameter_0_N0 fixes the order of the
// checks: a bad parameter is refused even when the length leaves nothing to do. Code 18 is the
// first past the table, and 4294967295 the largest the type holds. Names become part of the gtest
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRefusals,
    ::testing::Values(Refusal{"code18", 18, 8, 0.0, false, 0},
                      Refusal{"code_max", 4294967295u, 8, 0.0, false, 0},
                      Refusal{"gaussian_parameter_0", 4, 8, 0.0, false, 0},
                      Refusal{"gaussian_parameter_0_N0", 4, 0, 0.0, false, 0},
                      Refusal{"gaussian_N0", 4, 0, 2.0, true, 0},
                      Refusal{"gaussian_negative_N", 4, -3, 2.0, true, 0},
                      Refusal{"gaussian_N1", 4, 1, 2.0, true, 1},
                      Refusal{"blackman_negative_N", 6, -5, 0.0, true, 0},
                      Refusal{"blackman_N0", 6, 0, 0.0, true, 0},
                      Refusal{"blackman_N1", 6, 1, 0.0, true, 0},
                      Refusal{"rectangular_N1", 0, 1, 0.0, true, 0},
                      Refusal{"triangular_negative_N", 1, -2, 0.0, true, 0},
                      Refusal{"triangular_N0", 1, 0, 0.0, true, 0},
                      Refusal{"triangular_N1", 1, 1, 0.0, true, 0},
                      Refusal{"kaiser_negative_N", 5, -1, 6.0, true, 0},
                      Refusal{"kaiser_N0", 5, 0, 6.0, true, 0},
                      Refusal{"kaiser_N1", 5, 1, 6.0, true, 0},
                      Refusal{"kaiser_N2", 5, 2, 6.0, true, 2},
                      Refusal{"hann_N2", 2, 2, 0.0, true, 2}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The only sample is the centre, so the exponent is 0 and the window is exactly 1.
TEST(WindowValues, GaussianOfOneSampleIsOne) {
  std::array<double, 1> w{}, d2{};
  ASSERT_TRUE(generate_window(4, 1, w.data(), nullptr, nullptr, nullptr, 2.0, d2.data()));
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(d2[0], -4.0);  // -1 / sigma^2, sigma = 1 / 2
}

TEST(WindowValues, KaiserParameterThatIsNotFiniteEnds) {
  // The Bessel series must stop on an infinite or NaN sum instead of looping.
  std::vector<double> w(8);
  // Only the return matters, and the samples are not checked; a series that failed to stop would
  // hang here instead of failing an expectation.
  EXPECT_TRUE(generate_window(5, 8, w.data(), nullptr, nullptr, nullptr,
                              std::numeric_limits<double>::infinity(), nullptr));
  EXPECT_TRUE(generate_window(5, 8, w.data(), nullptr, nullptr, nullptr,
                              std::numeric_limits<double>::quiet_NaN(), nullptr));
  std::vector<float> wf(8);
  EXPECT_TRUE(generate_window(5, 8, wf.data(), nullptr, nullptr, nullptr,
                              std::numeric_limits<float>::infinity(), nullptr));
}

TEST(ApplyWindow, MultipliesElementwiseInBothPrecisions) {
  const std::array<float, 4> wf{0.5f, 2.0f, -1.0f, 3.0f};
  // The buffer is one element longer than the count passed, so the final 9 shows that nothing past
  // the count is touched. The inputs and products are exact in binary, which allows comparing with
  // ==.
  std::array<float, 5> bf{1.0f, 3.0f, 5.0f, 7.0f, 9.0f};
  apply_window(bf.data(), wf.data(), 4);
  EXPECT_EQ(bf, (std::array<float, 5>{0.5f, 6.0f, -5.0f, 21.0f, 9.0f}));
  // Zero and negative counts must do nothing; a negative one turned into an unsigned size would
  // run far past the buffer.
  apply_window(bf.data(), wf.data(), 0);
  apply_window(bf.data(), wf.data(), -3);
  EXPECT_EQ(bf, (std::array<float, 5>{0.5f, 6.0f, -5.0f, 21.0f, 9.0f}));

  const std::array<double, 2> wd{0.25, -2.0};
  std::array<double, 3> bd{4.0, 1.5, 8.0};
  apply_window(bd.data(), wd.data(), 2);
  EXPECT_EQ(bd, (std::array<double, 3>{1.0, -3.0, 8.0}));
  apply_window(bd.data(), wd.data(), -1);
  EXPECT_EQ(bd, (std::array<double, 3>{1.0, -3.0, 8.0}));
}

}  // namespace
}  // namespace ondrel
