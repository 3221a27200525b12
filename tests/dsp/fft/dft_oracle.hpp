// Reference transforms for the FFT tests: the defining sums, evaluated
// directly in long double, so that their own error (about 1e-19 relative) is
// negligible against float rounding.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace ondrel::test {

// Packed layout of realfft: [X_0, X_{n/2}, Re X_1, Im X_1, ...], n even,
// X_k = sum_j x_j e^{-2 pi i jk/n}.
std::vector<long double> direct_dft_packed(const std::vector<float>& x);

// The same for a chosen set of bins only (each 0 .. n/2), for sizes where
// the whole O(n^2) sum would take too long: entries of the result hold the
// packed values of those bins and are NaN elsewhere.
std::vector<long double> direct_dft_packed_bins(const std::vector<float>& x,
                                                const std::vector<std::int64_t>& bins);

// X_k of the chosen bins k (each 0 .. n/2) in double, for sizes too large for
// the tables above (those take 32 bytes a sample). Each bin's rotation
// e^{-2 pi i jk/n} is restarted from an exactly reduced angle (jk mod n)
// every 256 samples, so its error stays near 1e-13 relative, far below float
// rounding; nothing of size n is allocated.
std::vector<std::complex<double>> dft_bins(const std::vector<float>& x, const std::vector<std::int64_t>& bins);

// Half-complex layout of the mixed-radix kernels, any n >= 1:
// [X_0, Re X_1, Im X_1, ..., (X_{n/2} for even n)].
std::vector<long double> direct_dft_halfcomplex(const std::vector<float>& x);

// Euclidean norm of x, in long double.
long double norm2(const std::vector<float>& x);

// Reproducible uniform random samples in [-1, 1).
std::vector<float> random_signal(std::int64_t n, std::uint32_t seed);

}  // namespace ondrel::test
