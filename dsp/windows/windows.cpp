#include "dsp/windows/windows.hpp"

#include "dsp/windows/window_shapes.hpp"
#include "dsp/windows/window_table.hpp"

namespace ondrel {
namespace {

// Shared checks and dispatch of both precisions. Lengths below 2 give the
// cosine sums and the triangular window a zero divisor (N - 1 or c) and the
// Kaiser window a zero centre; nothing is written for them. The Gaussian is
// defined from N = 1 on (a single sample of value 1).
template <typename T>
bool generate(std::uint32_t code, std::int32_t N, T parameter, const detail::WindowArrays<T>& out) {
  if (code >= window_code_count) return false;
  const detail::WindowKind& kind = detail::window_kinds[code];
  switch (kind.shape) {
    case detail::WindowShape::cosine_sum:
      if (N >= 2) detail::cosine_sum(kind.a, N, out);
      return true;
    case detail::WindowShape::triangular:
      if (N >= 2) detail::triangular(N, out);
      return true;
    case detail::WindowShape::gaussian:
      if (parameter == T(0)) return false;
      if (N >= 1) detail::gaussian(N, parameter, out);
      return true;
    case detail::WindowShape::kaiser:
      if (N >= 2) detail::kaiser(N, parameter, out);
      return true;
  }
  return false;
}

template <typename T>
void apply(T* buffer, const T* window, std::int32_t N) {
  for (std::int32_t i = 0; i < N; ++i) buffer[i] = window[i] * buffer[i];
}

}  // namespace

bool generate_window(std::uint32_t code, std::int32_t N, float* window, float* time_weighted,
                     float* derivative, float* time_weighted_derivative, float parameter,
                     float* second_derivative) {
  return generate(code, N, parameter,
                  detail::WindowArrays<float>{window, time_weighted, derivative,
                                              time_weighted_derivative, second_derivative});
}

bool generate_window(std::uint32_t code, std::int32_t N, double* window, double* time_weighted,
                     double* derivative, double* time_weighted_derivative, double parameter,
                     double* second_derivative) {
  return generate(code, N, parameter,
                  detail::WindowArrays<double>{window, time_weighted, derivative,
                                               time_weighted_derivative, second_derivative});
}

void apply_window(float* buffer, const float* window, std::int32_t N) { apply(buffer, window, N); }
void apply_window(double* buffer, const double* window, std::int32_t N) {
  apply(buffer, window, N);
}

}  // namespace ondrel
