// Long double evaluation of the window definitions, as functions of a
// continuous sample index x, so that the tests can difference them
// numerically. The coefficient table is typed here again from the published
// window definitions, independently of the generator's own table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ondrel::test {

enum class Shape { cosine_sum, triangular, gaussian, kaiser };

struct ReferenceKind {
  Shape shape;
  std::array<long double, 4> a;  // cosine-sum coefficients
};

const ReferenceKind& reference_kind(std::uint32_t code);

// w(x) for 0 <= x <= N - 1 (the Kaiser and cosine-sum definitions extend
// smoothly beyond, which the differencing near the ends uses).
long double reference_window(std::uint32_t code, std::int32_t N, long double parameter,
                             long double x);

// Numerical first and second derivatives of reference_window at x: 7-point
// central differences with step h (sample units), error O(h^6).
long double numerical_derivative(std::uint32_t code, std::int32_t N, long double parameter,
                                 long double x, long double h);
long double numerical_second_derivative(std::uint32_t code, std::int32_t N,
                                        long double parameter, long double x, long double h);

// Distance over which the window changes appreciably (sample units): the
// step of the differences is a small fraction of it.
long double length_scale(std::uint32_t code, std::int32_t N, long double parameter);

}  // namespace ondrel::test
