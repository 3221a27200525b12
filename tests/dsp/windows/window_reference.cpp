/*
 * Computes the windows' expected values and derivatives in long double, at positions that need not
 * be whole samples. A code picks a shape and its coefficients from a constant table, and the shape
 * picks the formula in reference_window. Both derivative functions sample that formula around x,
 * and length_scale supplies the distance from which a caller chooses their step h. Except for the
 * Gaussian, the formulas divide by N - 1, so N must be at least 2.
 */
#include "tests/dsp/windows/window_reference.hpp"

#include <cmath>
#include <stdexcept>

namespace ondrel::test {
namespace {

constexpr long double pi_l = 3.141592653589793238462643383279502884L;

// The position in the table is the window code, so the order must not change. The coefficients
// carry their signs, and the cosine sum simply adds.
const std::array<ReferenceKind, 18> kinds{{
    {Shape::cosine_sum, {1.0L, 0, 0, 0}},
    {Shape::triangular, {}},
    {Shape::cosine_sum, {0.5L, -0.5L, 0, 0}},
    {Shape::cosine_sum, {0.54L, -0.46L, 0, 0}},
    {Shape::gaussian, {}},
    {Shape::kaiser, {}},
    {Shape::cosine_sum, {0.42L, -0.5L, 0.08L, 0}},
    {Shape::cosine_sum, {0.42659L, -0.49656L, 0.07685L, 0}},
    {Shape::cosine_sum, {0.375L, -0.5L, 0.125L, 0}},
    {Shape::cosine_sum, {0.42323L, -0.49755L, 0.07922L, 0}},
    {Shape::cosine_sum, {0.44959L, -0.49364L, 0.05677L, 0}},
    {Shape::cosine_sum, {0.35875L, -0.48829L, 0.14128L, -0.01168L}},
    {Shape::cosine_sum, {0.40217L, -0.49703L, 0.09392L, -0.00183L}},
    {Shape::cosine_sum, {0.40897L, -0.5L, 0.09103L, 0}},
    {Shape::cosine_sum, {0.375L, -0.5L, 0.125L, 0}},
    {Shape::cosine_sum, {0.3635819L, -0.4891775L, 0.1365995L, -0.0106411L}},
    {Shape::cosine_sum, {0.338946L, -0.481973L, 0.161054L, -0.018027L}},
    {Shape::cosine_sum, {0.3125L, -0.46875L, 0.1875L, -0.03125L}},
}};

// F(u) = I0(beta sqrt(u)) = sum_k (beta^2 u / 4)^k / (k!)^2, an entire
// function of u, so the Kaiser window is smooth through its end samples.
long double kaiser_series(long double beta, long double u) {
  const long double q = beta * beta * u / 4.0L;
  long double term = 1.0L;
  long double sum = 1.0L;
  // The bound also ends the loop for a NaN, which never satisfies the test for a small term.
  for (int k = 1; k < 400; ++k) {
    term *= q / (long double)(k * k);
    sum += term;
    if (std::fabs(term) < 1.0e-30L * std::fabs(sum)) break;
  }
  return sum;
}

}  // namespace

// at() throws std::out_of_range for a code of 18 or more.
const ReferenceKind& reference_kind(std::uint32_t code) { return kinds.at(code); }

long double reference_window(std::uint32_t code, std::int32_t N, long double parameter,
                             long double x) {
  const ReferenceKind& kind = reference_kind(code);
  const long double c = (long double)(N - 1) / 2.0L;
  switch (kind.shape) {
    case Shape::cosine_sum: {
      const long double theta = 2.0L * pi_l * x / (long double)(N - 1);
      long double w = 0.0L;
      for (int k = 0; k < 4; ++k) w += kind.a[std::size_t(k)] * std::cos((long double)k * theta);
      return w;
    }
    case Shape::triangular:
      return x <= c ? x / c : ((long double)(N - 1) - x) / c;
    case Shape::gaussian: {
      const long double sigma = (long double)N / parameter;
      const long double t = x - c;
      return std::exp(-t * t / (2.0L * sigma * sigma));
    }
    case Shape::kaiser: {
      const long double v = (x - c) / c;
      return kaiser_series(parameter, 1.0L - v * v) / kaiser_series(parameter, 1.0L);
    }
  }
  throw std::logic_error("unknown shape");
}

long double numerical_derivative(std::uint32_t code, std::int32_t N, long double parameter,
                                 long double x, long double h) {
  auto f = [&](int k) { return reference_window(code, N, parameter, x + (long double)k * h); };
  // For f(x) = x the weighted sum is 60 h, so the quotient is 1.
  return (-f(-3) + 9.0L * f(-2) - 45.0L * f(-1) + 45.0L * f(1) - 9.0L * f(2) + f(3)) /
         (60.0L * h);
}

long double numerical_second_derivative(std::uint32_t code, std::int32_t N,
                                        long double parameter, long double x, long double h) {
  auto f = [&](int k) { return reference_window(code, N, parameter, x + (long double)k * h); };
  // The weights add up to 0, and f(x) = x^2 gives 360 h^2 / (180 h^2) = 2.
  return (2.0L * f(-3) - 27.0L * f(-2) + 270.0L * f(-1) - 490.0L * f(0) + 270.0L * f(1) -
          27.0L * f(2) + 2.0L * f(3)) /
         (180.0L * h * h);
}

long double length_scale(std::uint32_t code, std::int32_t N, long double parameter) {
  const ReferenceKind& kind = reference_kind(code);
  const long double c = (long double)(N - 1) / 2.0L;
  switch (kind.shape) {
    case Shape::cosine_sum: {
      // Starting at 1 avoids dividing by zero for code 0, which has only the constant term.
      int top = 1;
      for (int k = 1; k < 4; ++k)
        if (kind.a[std::size_t(k)] != 0.0L) top = k;
      return (long double)(N - 1) / (2.0L * pi_l * (long double)top);
    }
    case Shape::triangular:
      return c;
    case Shape::gaussian:
      return (long double)N / std::fabs(parameter);
    case Shape::kaiser:
      // The added 1 keeps the length finite when beta is 0.
      return c / (1.0L + std::fabs(parameter));
  }
  throw std::logic_error("unknown shape");
}

}  // namespace ondrel::test
