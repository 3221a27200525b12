// Every window code in both precisions against a long double evaluation of
// its definition: bit-exact symmetry, the values, and the companion arrays
// against central differences of the definition.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/windows/windows.hpp"
#include "tests/dsp/windows/window_reference.hpp"

namespace ondrel {
namespace {

using test::Shape;

constexpr long double eps_ld = std::numeric_limits<long double>::epsilon();

long double parameter_for(std::uint32_t code) {
  switch (test::reference_kind(code).shape) {
    case Shape::gaussian: return 2.5L;  // sigma = N / 2.5
    case Shape::kaiser: return 6.0L;    // beta
    default: return 0.0L;
  }
}

// I0 and I1 in long double, for the magnitudes of the Kaiser formula terms.
std::pair<long double, long double> bessel(long double z) {
  long double term = 1, i0 = 1, i1 = 0;
  const long double half = z / 2;
  for (int k = 1; k < 400; ++k) {
    term *= (half / k) * (half / k);
    i0 += term;
    i1 += k * term;
    if (term < 1e-30L * i0) break;
  }
  return {i0, half > 0 ? i1 / half : 0};
}

// The five arrays of one generator call.
template <typename T>
struct Generated {
  std::vector<T> w, tw, d, twd, d2;
};

template <typename T>
Generated<T> generate(std::uint32_t code, std::int32_t N, long double parameter) {
  Generated<T> g;
  for (auto* v : {&g.w, &g.tw, &g.d, &g.twd, &g.d2}) v->assign(std::size_t(N), T(-7));
  EXPECT_TRUE(generate_window(code, N, g.w.data(), g.tw.data(), g.d.data(), g.twd.data(),
                              T(parameter), g.d2.data()));
  return g;
}

// Magnitudes of the terms that each computed value is made of: rounding
// errors of the generator are a small multiple of epsilon times these.
struct TermScale {
  long double w, d, d2;
};

TermScale term_scale(std::uint32_t code, std::int32_t N, long double parameter, std::int32_t i) {
  const auto& kind = test::reference_kind(code);
  const long double c = (long double)(N - 1) / 2;
  const long double t = (long double)i - c;
  switch (kind.shape) {
    case Shape::cosine_sum: {
      // Angles carry a relative error of a few epsilon, so every term is
      // also weighed by its angle (up to 3 pi), about k epsilon each.
      const long double k1 = 2 * 3.14159265358979323846L / (long double)(N - 1);
      TermScale s{0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const long double a = std::fabs(kind.a[std::size_t(k)]);
        s.w += a * (1 + 3.0L * k);
        s.d += a * k * k1 * (1 + 3.0L * k);
        s.d2 += a * k * k * k1 * k1 * (1 + 3.0L * k);
      }
      return s;
    }
    case Shape::triangular:
      return {1, 1 / c, 0};
    case Shape::gaussian: {
      const long double sigma = (long double)N / parameter;
      const long double x = t * t / (2 * sigma * sigma);  // exponent magnitude
      const long double w = std::exp(-x);
      return {w * (1 + x), w * (1 + x) * (1 + std::fabs(t)) / (sigma * sigma),
              w * (1 + x) * (1 + t * t / (sigma * sigma)) / (sigma * sigma)};
    }
    case Shape::kaiser: {
      const long double beta = parameter;
      const long double i0b = bessel(beta).first;
      if (i == 0 || i == N - 1) return {1 / i0b, beta * beta / (c * i0b), beta * beta * (beta * beta + 4) / (c * c * i0b)};
      // 1 - v^2 is formed in the generator's precision: an absolute error of
      // epsilon in u = s^2 moves w by up to (beta / 2) I1(beta) / I0(beta).
      const long double v = t / c;
      const long double s = std::sqrt(1 - v * v);
      const auto [i0, i1] = bessel(beta * s);
      const long double terms2 = beta * beta * (i0 + i1 / (beta * s)) * v * v / (s * s * c * c) +
                                 beta * i1 * v * v / (s * s * s * c * c) + beta * i1 / (s * c * c);
      return {(i0 + beta * beta) / i0b,
              (beta * i1 * std::fabs(t) / (s * c * c) + beta * beta / c) * (1 + beta) / i0b,
              terms2 * (1 + beta) / i0b};
    }
  }
  return {1, 1, 1};
}

using Case = std::tuple<std::uint32_t, bool, std::int32_t>;  // code, float form, N

class WindowDefinition : public ::testing::TestWithParam<Case> {
 protected:
  template <typename T>
  void check() {
    const auto [code, single, N] = GetParam();
    const long double parameter = parameter_for(code);
    const Generated<T> g = generate<T>(code, N, parameter);
    const bool triangular = test::reference_kind(code).shape == Shape::triangular;
    const long double eps = std::numeric_limits<T>::epsilon();
    const long double K = 8;
    const long double c = (long double)(N - 1) / 2;
    const long double L = test::length_scale(code, N, parameter);
    // Steps of the differences; the triangle's stencil must stay on one side
    // of its apex.
    const long double h1 = triangular ? 0.05L : 2e-3L * L;
    const long double h2 = triangular ? 0.05L : 1e-2L * L;
    const std::int32_t last = (N - 1) / 2;

    for (std::int32_t i = 0; i < N; ++i) {
      SCOPED_TRACE("sample " + std::to_string(i));
      const std::int32_t j = N - 1 - i;
      if (i < j) {
        EXPECT_EQ(g.w[std::size_t(j)], g.w[std::size_t(i)]);
        EXPECT_EQ(g.tw[std::size_t(j)], -g.tw[std::size_t(i)]);
        EXPECT_EQ(g.d[std::size_t(j)], -g.d[std::size_t(i)]);
        EXPECT_EQ(g.twd[std::size_t(j)], g.twd[std::size_t(i)]);
        EXPECT_EQ(g.d2[std::size_t(j)], g.d2[std::size_t(i)]);
      }
      const long double x = (long double)i;
      const long double t = x - c;
      const TermScale s = term_scale(code, N, parameter, i);

      const long double w_ref = test::reference_window(code, N, parameter, x);
      const long double w_tol = K * eps * s.w;
      EXPECT_NEAR((long double)g.w[std::size_t(i)], w_ref, w_tol);
      EXPECT_NEAR((long double)g.tw[std::size_t(i)], t * w_ref,
                  std::fabs(t) * w_tol + eps * std::fabs(t * w_ref));

      // Numerical differentiation error: the gap between steps h and 2h
      // (truncation, sixth order) plus the rounding of the stencil.
      long double d_ref = test::numerical_derivative(code, N, parameter, x, h1);
      long double d_err = std::fabs(d_ref - test::numerical_derivative(code, N, parameter, x, 2 * h1)) +
                          4 * eps_ld / h1;
      if (triangular && (i == last || j == last)) {
        d_ref = 0;  // the triangle's derivative is 0 at its last computed sample
        d_err = 0;
      }
      const long double d_tol = K * eps * s.d + d_err;
      EXPECT_NEAR((long double)g.d[std::size_t(i)], d_ref, d_tol);
      EXPECT_NEAR((long double)g.twd[std::size_t(i)], t * d_ref,
                  std::fabs(t) * d_tol + eps * std::fabs(t * d_ref));

      if (triangular) {
        EXPECT_EQ(g.d2[std::size_t(i)], T(0));
        continue;
      }
      const long double d2_ref = test::numerical_second_derivative(code, N, parameter, x, h2);
      const long double d2_err =
          std::fabs(d2_ref - test::numerical_second_derivative(code, N, parameter, x, 2 * h2)) +
          8 * eps_ld / (h2 * h2);
      EXPECT_NEAR((long double)g.d2[std::size_t(i)], d2_ref, K * eps * s.d2 + d2_err);
    }
  }
};

TEST_P(WindowDefinition, SymmetricAndMatchesTheDefinition) {
  if (std::get<1>(GetParam()))
    check<float>();
  else
    check<double>();
}

INSTANTIATE_TEST_SUITE_P(
    AllCodes, WindowDefinition,
    ::testing::Combine(::testing::Range<std::uint32_t>(0, 18), ::testing::Bool(),
                       ::testing::Values<std::int32_t>(2, 3, 4, 5, 16, 33, 256, 1001)),
    [](const ::testing::TestParamInfo<Case>& info) {
      return "code" + std::to_string(std::get<0>(info.param)) +
             (std::get<1>(info.param) ? "_float_N" : "_double_N") +
             std::to_string(std::get<2>(info.param));
    });

}  // namespace
}  // namespace ondrel
