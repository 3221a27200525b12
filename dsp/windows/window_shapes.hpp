// The four window generators behind generate_window. Each fills window and
// every companion array that is not null; the caller has already checked the
// code, the parameter and that N is large enough for the shape (N >= 2 for
// the cosine sums, the triangular and the Kaiser windows, N >= 1 for the
// Gaussian).
#pragma once

#include <array>
#include <cstdint>

namespace ondrel::detail {

// The companion arrays of one call; null members are neither computed nor
// written.
template <typename T>
struct WindowArrays {
  T* window;
  T* time_weighted;
  T* derivative;
  T* time_weighted_derivative;
  T* second_derivative;
};

// Cosine sums have their own float and double forms: the float form rounds
// the coefficients to float but evaluates the trigonometry in double.
void cosine_sum(const std::array<double, 4>& a, std::int32_t N, const WindowArrays<float>& out);
void cosine_sum(const std::array<double, 4>& a, std::int32_t N, const WindowArrays<double>& out);

// The other shapes compute in the generator's precision (float or double).
template <typename T>
void triangular(std::int32_t N, const WindowArrays<T>& out);
template <typename T>
void gaussian(std::int32_t N, T parameter, const WindowArrays<T>& out);
template <typename T>
void kaiser(std::int32_t N, T beta, const WindowArrays<T>& out);

}  // namespace ondrel::detail
