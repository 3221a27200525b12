// Triangular, Gaussian and Kaiser windows, in the generator's precision T.
#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/windows/window_shapes.hpp"

namespace ondrel::detail {
namespace {

// Centre (N - 1) / 2, computed in double and rounded to T.
template <typename T>
T centre(std::int32_t N) {
  return T(double(N - 1) / 2.0);
}

// Power series are summed until a term falls below this fraction of the sum.
template <typename T>
constexpr T series_tolerance = T(1.0e-21);

// I0(x) = sum_k ((x / 2)^k / k!)^2. The loop also ends when the sum stops
// being finite (or is NaN), so an infinite or NaN parameter cannot hang it.
template <typename T>
T bessel_i0(T x) {
  const T half = x / T(2);
  T sum = T(1);
  T term = T(1);
  for (std::int32_t k = 1;; ++k) {
    const T q = half / T(k);
    term *= q * q;
    sum += term;
    if (!(term >= series_tolerance<T> * sum) || !std::isfinite(sum)) break;
  }
  return sum;
}

// I0(z) and I1(z) from the same terms ((z / 2)^k / k!)^2, I1 being
// sum_k k term_k / (z / 2). I1 is 0 when z is not positive.
template <typename T>
std::pair<T, T> bessel_i0_i1(T z) {
  const T half = z / T(2);
  T sum0 = T(1);
  T sum1 = T(0);
  T term = T(1);
  for (std::int32_t k = 1;; ++k) {
    const T q = half / T(k);
    term *= q * q;
    sum0 += term;
    sum1 += T(k) * term;
    const T larger = std::max(sum0, sum1);
    if (!(term >= series_tolerance<T> * larger) || !std::isfinite(larger)) break;
  }
  const T i1 = z > T(0) ? sum1 / half : T(0);
  return {sum0, i1};
}

}  // namespace

// w[i] = i / c up to the centre, mirrored. The derivative is 1 / c, except 0
// at the last computed sample (the apex for odd N), mirrored with a sign
// change; the second derivative is 0.
template <typename T>
void triangular(std::int32_t N, const WindowArrays<T>& out) {
  const T c = centre<T>(N);
  const T s = T(1) / c;
  const std::int32_t last = (N - 1) / 2;
  for (std::int32_t i = 0; i <= last; ++i) {
    const std::int32_t j = N - 1 - i;
    const T w = s * T(i);
    const T t = T(i) - c;
    out.window[i] = w;
    out.window[j] = w;
    if (out.time_weighted) {
      out.time_weighted[i] = w * t;
      out.time_weighted[j] = -out.time_weighted[i];
    }
    const T d = i == last ? T(0) : s;
    if (out.derivative) {
      out.derivative[i] = d;
      out.derivative[j] = -d;
    }
    if (out.time_weighted_derivative) {
      out.time_weighted_derivative[i] = t * d;
      out.time_weighted_derivative[j] = t * d;
    }
    if (out.second_derivative) {
      out.second_derivative[i] = T(0);
      out.second_derivative[j] = T(0);
    }
  }
}

// w[i] = exp(-t^2 / (2 sigma^2)), t = i - c, sigma = N / parameter; every
// sample computed directly. For T = float, std::exp is the single-precision
// exponential.
template <typename T>
void gaussian(std::int32_t N, T parameter, const WindowArrays<T>& out) {
  const T c = centre<T>(N);
  const T sigma = T(N) / parameter;
  const T sigma2 = sigma * sigma;
  for (std::int32_t i = 0; i < N; ++i) {
    const T t = T(i) - c;
    const T w = std::exp(-(t * t) / (T(2) * sigma2));
    out.window[i] = w;
    if (out.time_weighted) out.time_weighted[i] = t * w;
    const T d = -(t / sigma2) * w;
    if (out.derivative) out.derivative[i] = d;
    if (out.time_weighted_derivative) out.time_weighted_derivative[i] = t * d;
    if (out.second_derivative) out.second_derivative[i] = w * (t * t / sigma2 - T(1)) / sigma2;
  }
}

// w[i] = I0(beta sqrt(1 - v^2)) / I0(beta), v = (i - c) / c. The end samples,
// where the square root vanishes, take the limits of the formulas.
template <typename T>
void kaiser(std::int32_t N, T beta, const WindowArrays<T>& out) {
  const T c = centre<T>(N);
  const T c2 = c * c;
  const T i0_beta = bessel_i0(beta);
  for (std::int32_t i = 1; i < N - 1; ++i) {
    const T t = T(i) - c;
    const T v = t / c;
    const T s = std::sqrt(T(1) - v * v);
    const T z = beta * s;
    const auto [i0, i1] = bessel_i0_i1(z);
    const T w = i0 / i0_beta;
    out.window[i] = w;
    if (out.time_weighted) out.time_weighted[i] = t * w;
    const T d = -beta * i1 * t / (s * c2 * i0_beta);
    if (out.derivative) out.derivative[i] = d;
    if (out.time_weighted_derivative) out.time_weighted_derivative[i] = t * d;
    if (out.second_derivative) {
      // I1(z) / z tends to 1/2 as z -> 0 (beta = 0, the rectangular case);
      // taking the limit keeps 0 / 0 out of the result.
      const T i1_over_z = z == T(0) ? T(0.5) : i1 / z;
      const T v2 = v * v;
      out.second_derivative[i] = (beta * beta * (i0 - i1_over_z) * v2 / (s * s * c2) -
                                  beta * i1 * v2 / (s * s * s * c2) - beta * i1 / (s * c2)) /
                                 i0_beta;
    }
  }
  const std::int32_t last = N - 1;
  const T t_first = T(0) - c;
  const T t_last = T(last) - c;
  const T w_end = T(1) / i0_beta;
  const T d_end = beta * beta / (T(2) * c * i0_beta);
  out.window[0] = w_end;
  out.window[last] = w_end;
  if (out.time_weighted) {
    out.time_weighted[0] = t_first * w_end;
    out.time_weighted[last] = t_last * w_end;
  }
  if (out.derivative) {
    out.derivative[0] = d_end;
    out.derivative[last] = -d_end;
  }
  if (out.time_weighted_derivative) {
    out.time_weighted_derivative[0] = t_first * d_end;
    out.time_weighted_derivative[last] = t_last * -d_end;
  }
  if (out.second_derivative) {
    const T d2_end = (beta * beta - T(4)) * beta * beta / (T(8) * c2 * i0_beta);
    out.second_derivative[0] = d2_end;
    out.second_derivative[last] = d2_end;
  }
}

template void triangular<float>(std::int32_t, const WindowArrays<float>&);
template void triangular<double>(std::int32_t, const WindowArrays<double>&);
template void gaussian<float>(std::int32_t, float, const WindowArrays<float>&);
template void gaussian<double>(std::int32_t, double, const WindowArrays<double>&);
template void kaiser<float>(std::int32_t, float, const WindowArrays<float>&);
template void kaiser<double>(std::int32_t, double, const WindowArrays<double>&);

}  // namespace ondrel::detail
