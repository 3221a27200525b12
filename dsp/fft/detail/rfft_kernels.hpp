// Mixed-radix real FFT of any size, single precision (the internal backend).
//
// A transform of size n is described by a factor table and a twiddle table
// built once by rfft_init. Layout of the work array (2n floats): the first n
// are the scratch array that the radix passes alternate with the data, the
// second n hold the twiddle factors.
//
// Half-complex layout produced by rfft_forward and read by rfft_backward:
//   r[0] = X_0, r[2k-1] = Re X_k, r[2k] = Im X_k for 1 <= k <= (n-1)/2,
//   and for even n r[n-1] = X_{n/2}.
// Forward: X_k = sum_j x_j e^{-2 pi i jk/n}, unscaled. Backward: the sum of
// the half-complex data against e^{+2 pi i jk/n}, unscaled, so that
// backward(forward(x)) = n x.
//
// Nothing here allocates or locks; one work array serves one caller at a time.
#pragma once

#include <array>
#include <cstdint>

namespace ondrel::fft_detail {

// Most factors any size n of std::int32_t has. The factorisation yields at
// most one factor 2 (twos are taken in pairs as 4 first) and every other
// factor is at least 3, so nf factors need n >= 2 * 3^(nf-1), or n >= 3^nf
// without the 2. Both stop at nf = 19 below 2^31: 2 * 3^18 = 774840978 and
// 3^19 = 1162261467 reach it, 2 * 3^19 and 3^20 are past INT32_MAX. (Powers of
// two give fewer: 2^27 = 2 * 4^13 has 14, 2^30 = 4^15 has 15.)
inline constexpr std::int32_t max_factors = 19;

namespace factor_bound {
constexpr std::int64_t pow3(std::int32_t e) { return e == 0 ? 1 : 3 * pow3(e - 1); }
constexpr std::int64_t int32_max = 2147483647;
static_assert(2 * pow3(max_factors - 1) <= int32_max && pow3(max_factors) <= int32_max,
              "max_factors is reached by a std::int32_t size");
static_assert(2 * pow3(max_factors) > int32_max && pow3(max_factors + 1) > int32_max,
              "no std::int32_t size has more than max_factors factors");
}  // namespace factor_bound

// [0] = n, [1] = number of factors nf, [2 .. nf+1] = the factors.
using FactorTable = std::array<std::int32_t, max_factors + 2>;

// Factors n (n >= 1) by trial divisors 4, 2, 3, 5, 7, 9, ... with any factor
// 2 moved to the front. Every positive std::int32_t fits the table; throws
// std::invalid_argument for n < 1.
FactorTable rfft_factor(std::int32_t n);

// Fills factors and the twiddle half of work (work + n, n floats).
// Throws std::invalid_argument as rfft_factor does.
void rfft_init(std::int32_t n, float* work, FactorTable& factors);

// In-place transforms of data (n floats), using work as built by rfft_init.
void rfft_forward(std::int32_t n, float* data, float* work, const FactorTable& factors);
void rfft_backward(std::int32_t n, float* data, float* work, const FactorTable& factors);

// The passes alone, reading in and then alternating between the arrays a
// and b: pass 1 reads in and writes a, pass 2 reads a and writes b, and so
// on; returns the array holding the result. in may be b (the usual in-place
// alternation) but not a; a first pass of a general odd radix overwrites in.
// twiddles is the second half of the work array. Callers that move the data
// afterwards anyway pick a and b so as to save the copy back.
float* rfft_forward_passes(std::int32_t n, float* in, float* a, float* b, const float* twiddles,
                           const FactorTable& factors);
float* rfft_backward_passes(std::int32_t n, float* in, float* a, float* b, const float* twiddles,
                            const FactorTable& factors);

// Number of passes (factors) and whether the forward transform's first pass
// is a general odd radix, which overwrites its input.
inline std::int32_t rfft_pass_count(const FactorTable& factors) { return factors[1]; }
inline bool rfft_forward_clobbers_input(const FactorTable& factors) {
  const std::int32_t nf = factors[1];
  return nf > 0 && factors[static_cast<std::size_t>(nf + 1)] > 5;
}

}  // namespace ondrel::fft_detail
