// Symmetric analysis windows of eighteen kinds (codes 0 to 17), in single and
// double precision, with four optional companion arrays for spectral
// estimators. Derivatives are taken with respect to the sample index; the
// time of sample i is i - c with c = (N - 1) / 2. No window is normalised.
#pragma once

#include <cstdint>

namespace ondrel {

inline constexpr std::uint32_t window_code_count = 18;

// Fills window (required, N values) and every companion array that is not
// null: time_weighted (i - c) w[i], derivative dw/di, time_weighted_derivative
// (i - c) dw/di, second_derivative d2w/di2. parameter is used by the Gaussian
// (code 4: sigma = N / parameter) and Kaiser (code 5: beta = parameter)
// windows only. Returns false, writing nothing, for a code above 17 or a
// Gaussian parameter of exactly 0; true otherwise. Lengths outside a
// window's domain write nothing and return true: N < 2 for the cosine sums,
// the triangular and the Kaiser windows (N - 1 or the centre would be a zero
// divisor), N < 1 for the Gaussian. Thread-safe: no state is kept.
bool generate_window(std::uint32_t code, std::int32_t N, float* window, float* time_weighted,
                     float* derivative, float* time_weighted_derivative, float parameter,
                     float* second_derivative);
bool generate_window(std::uint32_t code, std::int32_t N, double* window, double* time_weighted,
                     double* derivative, double* time_weighted_derivative, double parameter,
                     double* second_derivative);

// buffer[i] = window[i] * buffer[i] for i < N; nothing when N < 1.
void apply_window(float* buffer, const float* window, std::int32_t N);
void apply_window(double* buffer, const double* window, std::int32_t N);

}  // namespace ondrel
