#include <cmath>

#include "dsp/windows/window_shapes.hpp"

namespace ondrel::detail {
namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double four_pi = 12.566370614359172;
constexpr double six_pi = 18.84955592153876;
constexpr double two_pi_squared = 39.47841760435743;

// The float nearest 2 pi (6.2831855f, slightly above 2 pi); the float form
// builds its angles from it, so its centre angle lies a little past pi.
constexpr float two_pi_f = 6.2831855f;

// Samples 0 .. (N - 1) / 2 are computed and mirrored; for odd N the centre
// is written twice, the mirrored write last. The sines serve only the two
// derivative arrays; without them each sample costs three cosines instead of
// three sine-cosine pairs (glibc's cos and sincos give the same cosine, so
// the window does not change by a bit).
//
// Double form: the table's coefficients and 2 pi, 4 pi, 6 pi, (2 pi)^2 in
// double throughout.
template <bool with_slopes>
void cosine_sum_double(const std::array<double, 4>& a, std::int32_t N, const WindowArrays<double>& out) {
  const double nm1 = double(N - 1);
  const double c = nm1 / 2.0;
  const double k1 = two_pi / nm1;                      // d theta / di
  const double k2 = two_pi_squared / (nm1 * nm1);      // (d theta / di)^2
  for (std::int32_t i = 0; i <= (N - 1) / 2; ++i) {
    const std::int32_t j = N - 1 - i;
    const double x = double(i);
    const double th1 = two_pi * x / nm1;
    const double th2 = four_pi * x / nm1;
    const double th3 = six_pi * x / nm1;
    const double c1 = std::cos(th1);
    const double c2 = std::cos(th2);
    const double c3 = std::cos(th3);
    const double w = a[0] + a[1] * c1 + a[2] * c2 + a[3] * c3;
    const double t = x - c;
    out.window[i] = w;
    out.window[j] = w;
    if (out.time_weighted) {
      out.time_weighted[i] = w * t;
      out.time_weighted[j] = -out.time_weighted[i];
    }
    if constexpr (with_slopes) {
      const double s1 = std::sin(th1), s2 = std::sin(th2), s3 = std::sin(th3);
      const double d = -k1 * (a[1] * s1 + 2.0 * a[2] * s2 + 3.0 * a[3] * s3);
      if (out.derivative) {
        out.derivative[i] = d;
        out.derivative[j] = -d;
      }
      if (out.time_weighted_derivative) {
        out.time_weighted_derivative[i] = t * d;
        out.time_weighted_derivative[j] = t * d;
      }
    }
    if (out.second_derivative) {
      const double d2 = -k2 * (a[1] * c1 + 4.0 * a[2] * c2 + 9.0 * a[3] * c3);
      out.second_derivative[i] = d2;
      out.second_derivative[j] = d2;
    }
  }
}

// Float form, the one the analysis uses: a peak close to a floor comes or
// goes on the last bit of the window, so each rounding is pinned down rather
// than left to the compiler. Coefficients rounded to float (hence a Blackman
// window's ends of -1.5e-8, not 0), angles in double from the float 2 pi,
// the sum accumulated in double from a0 and rounded once; the a1 term of the
// second derivative alone takes a single-precision cosine of the float angle.
template <bool with_slopes>
void cosine_sum_float(const std::array<double, 4>& a, std::int32_t N, const WindowArrays<float>& out) {
  const double a0 = double(float(a[0]));
  const double a1 = double(float(a[1]));
  const double a2 = double(float(a[2]));
  const double a3 = double(float(a[3]));
  const double m1 = double(two_pi_f);
  const double m2 = 2.0 * m1;
  const double m3 = 3.0 * m1;
  const double nm1 = double(float(N - 1));
  const float c = float(double(N - 1) / 2.0);
  const double k1 = m1 / nm1;
  for (std::int32_t i = 0; i <= (N - 1) / 2; ++i) {
    const std::int32_t j = N - 1 - i;
    const double x = double(i);
    const double th1 = m1 * x / nm1;
    const double th2 = m2 * x / nm1;
    const double th3 = m3 * x / nm1;
    const double c1 = std::cos(th1);
    const double c2 = std::cos(th2);
    const double c3 = std::cos(th3);
    double sum = a0;
    sum += a1 * c1;
    sum += a2 * c2;
    sum += a3 * c3;
    const float w = float(sum);
    const float t = float(i) - c;
    out.window[i] = w;
    out.window[j] = w;
    if (out.time_weighted) {
      out.time_weighted[i] = w * t;
      out.time_weighted[j] = -out.time_weighted[i];
    }
    if constexpr (with_slopes) {
      const double s1 = std::sin(th1), s2 = std::sin(th2), s3 = std::sin(th3);
      const float d = float(-k1 * (a1 * s1 + 2.0 * a2 * s2 + 3.0 * a3 * s3));
      if (out.derivative) {
        out.derivative[i] = d;
        out.derivative[j] = -d;
      }
      if (out.time_weighted_derivative) {
        out.time_weighted_derivative[i] = t * d;
        out.time_weighted_derivative[j] = t * d;
      }
    }
    if (out.second_derivative) {
      const double c1_single = double(std::cos(float(th1)));  // single-precision cosine
      const float d2 = float(-(k1 * k1) * (a1 * c1_single + 4.0 * a2 * c2 + 9.0 * a3 * c3));
      out.second_derivative[i] = d2;
      out.second_derivative[j] = d2;
    }
  }
}

}  // namespace

void cosine_sum(const std::array<double, 4>& a, std::int32_t N, const WindowArrays<double>& out) {
  if (out.derivative || out.time_weighted_derivative) {
    cosine_sum_double<true>(a, N, out);
  } else {
    cosine_sum_double<false>(a, N, out);
  }
}

void cosine_sum(const std::array<double, 4>& a, std::int32_t N, const WindowArrays<float>& out) {
  if (out.derivative || out.time_weighted_derivative) {
    cosine_sum_float<true>(a, N, out);
  } else {
    cosine_sum_float<false>(a, N, out);
  }
}

}  // namespace ondrel::detail
