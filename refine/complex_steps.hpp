// Complex exponentials stepped sample by sample, for the loops that run
// over every sample of a band.
#pragma once

#include <array>
#include <complex>
#include <cstddef>

namespace ondrel::refine {

// A complex product written out. std::complex's product tests every result
// for NaN and calls the library when it finds one, which keeps a loop from
// pipelining; for finite values these are the same products and sums in
// the same order.
inline std::complex<double> mul(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Powers x^0 .. x^(block - 1) by products: within a block of 64 terms, each
// block set from an exact exp at its start, the rounding never grows beyond
// 64 products', and the terms are independent of one another.
inline constexpr std::size_t block = 64;
inline std::array<std::complex<double>, block> powers_of(std::complex<double> x) {
  std::array<std::complex<double>, block> p;
  p[0] = 1.0;
  for (std::size_t i = 1; i < block; ++i) p[i] = mul(p[i - 1], x);
  return p;
}

}  // namespace ondrel::refine
