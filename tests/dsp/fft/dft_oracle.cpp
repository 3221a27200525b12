/*
 * Evaluates Fourier sums term by term, at a cost of n steps a bin, in two ways. The long double
 * functions build one Roots table for the input's length, run dft_bin over it for each bin wanted,
 * and differ in which bins they take and where they store them. dft_bins instead makes a single
 * pass over the samples in double, turning one running rotation per bin. No state outlives a call,
 * so the functions can be used in any order.
 */
#include "tests/dsp/fft/dft_oracle.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace ondrel::test {
namespace {

// The zero defaults matter: dft_bin accumulates straight into a fresh Bin.
struct Bin {
  long double re = 0.0L;
  long double im = 0.0L;
};

// cos and sin of 2 pi m/n for m = 0 .. n-1, so that every term of the sum
// uses an exactly reduced angle (jk mod n).
struct Roots {
  explicit Roots(std::int64_t n) : c(static_cast<std::size_t>(n)), s(static_cast<std::size_t>(n)) {
    const long double step = 2.0L * std::numbers::pi_v<long double> / static_cast<long double>(n);
    for (std::int64_t m = 0; m < n; ++m) {
      c[static_cast<std::size_t>(m)] = std::cos(step * static_cast<long double>(m));
      s[static_cast<std::size_t>(m)] = std::sin(step * static_cast<long double>(m));
    }
  }
  std::vector<long double> c, s;
};

Bin dft_bin(const std::vector<float>& x, const Roots& roots, std::int64_t k) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  Bin b;
  std::int64_t m = 0;  // j*k mod n
  for (std::int64_t j = 0; j < n; ++j) {
    const long double v = x[static_cast<std::size_t>(j)];
    b.re += v * roots.c[static_cast<std::size_t>(m)];
    b.im -= v * roots.s[static_cast<std::size_t>(m)];
    // One subtraction is enough to reduce m, because m < n and k <= n/2 keep the sum below 2n. For
    // n = 8, k = 3 the index runs 0, 3, 6, 1, 4, 7, 2, 5.
    m += k;
    if (m >= n) m -= n;
  }
  return b;
}

// Requires even n and k in 0 .. n/2. The imaginary parts of X_0 and X_{n/2} vanish for real input,
// so dropping them lets the bins fit in n slots: for n = 8, bin 3 fills out[6] and out[7], and bin
// 4 goes to out[1].
void put_packed(std::vector<long double>& out, std::int64_t n, std::int64_t k, const Bin& b) {
  if (k == 0) {
    out[0] = b.re;
  } else if (k == n / 2) {
    out[1] = b.re;
  } else {
    out[static_cast<std::size_t>(2 * k)] = b.re;
    out[static_cast<std::size_t>(2 * k + 1)] = b.im;
  }
}

}  // namespace

std::vector<long double> direct_dft_packed(const std::vector<float>& x) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  const Roots roots(n);
  std::vector<long double> out(x.size());
  for (std::int64_t k = 0; k <= n / 2; ++k) put_packed(out, n, k, dft_bin(x, roots, k));
  return out;
}

std::vector<long double> direct_dft_packed_bins(const std::vector<float>& x,
                                                const std::vector<std::int64_t>& bins) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  const Roots roots(n);
  // NaN fails every <= comparison, so a bin that was not requested cannot pass for a computed
  // zero.
  std::vector<long double> out(x.size(), std::numeric_limits<long double>::quiet_NaN());
  for (std::int64_t k : bins) put_packed(out, n, k, dft_bin(x, roots, k));
  return out;
}

std::vector<std::complex<double>> dft_bins(const std::vector<float>& x, const std::vector<std::int64_t>& bins) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  const std::size_t nb = bins.size();
  const double two_pi_over_n = 2.0 * std::numbers::pi / static_cast<double>(n);
  // One step of each bin's rotation, e^{-2 pi i k/n}, and its running value.
  std::vector<double> step_re(nb), step_im(nb), w_re(nb), w_im(nb), sum_re(nb, 0.0), sum_im(nb, 0.0);
  for (std::size_t b = 0; b < nb; ++b) {
    const double angle = two_pi_over_n * static_cast<double>(bins[b] % n);
    step_re[b] = std::cos(angle);
    step_im[b] = -std::sin(angle);
  }
  constexpr std::int64_t block = 256;
  for (std::int64_t j0 = 0; j0 < n; j0 += block) {
    for (std::size_t b = 0; b < nb; ++b) {
      // Reducing in integers before the conversion keeps the angle below one turn: k = 3, j0 =
      // 256, n = 600 gives 768 mod 600 = 168.
      const std::int64_t m = (bins[b] * j0) % n;  // below 2^61 for n < 2^31
      const double angle = two_pi_over_n * static_cast<double>(m);
      w_re[b] = std::cos(angle);
      w_im[b] = -std::sin(angle);
    }
    const std::int64_t j_end = std::min(j0 + block, n);
    for (std::int64_t j = j0; j < j_end; ++j) {
      const double v = x[static_cast<std::size_t>(j)];
      // Across the bins, so that the independent rotations run side by side.
      for (std::size_t b = 0; b < nb; ++b) {
        sum_re[b] += v * w_re[b];
        sum_im[b] += v * w_im[b];
        // The new real part waits in next_re because the update of w_im still needs the old w_re.
        const double next_re = w_re[b] * step_re[b] - w_im[b] * step_im[b];
        w_im[b] = w_re[b] * step_im[b] + w_im[b] * step_re[b];
        w_re[b] = next_re;
      }
    }
  }
  std::vector<std::complex<double>> out(nb);
  for (std::size_t b = 0; b < nb; ++b) out[b] = {sum_re[b], sum_im[b]};
  return out;
}

std::vector<long double> direct_dft_halfcomplex(const std::vector<float>& x) {
  const std::int64_t n = static_cast<std::int64_t>(x.size());
  const Roots roots(n);
  std::vector<long double> out(x.size());
  out[0] = dft_bin(x, roots, 0).re;
  // Stops short of n/2, which has no imaginary slot. For n = 5, bins 1 and 2 fill out[1] to
  // out[4]; for n = 6 they do the same and X_3 takes out[5].
  for (std::int64_t k = 1; 2 * k < n; ++k) {
    const Bin b = dft_bin(x, roots, k);
    out[static_cast<std::size_t>(2 * k - 1)] = b.re;
    out[static_cast<std::size_t>(2 * k)] = b.im;
  }
  if (n % 2 == 0) out[static_cast<std::size_t>(n - 1)] = dft_bin(x, roots, n / 2).re;
  return out;
}

long double norm2(const std::vector<float>& x) {
  long double sum = 0.0L;
  // The cast comes before the product, so the square is not rounded to float.
  for (float v : x) sum += static_cast<long double>(v) * v;
  return std::sqrt(sum);
}

// The standard fixes the engine's sequence but not the distribution's algorithm, so a seed may
// give other samples with another standard library.
std::vector<float> random_signal(std::int64_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float& v : x) v = dist(gen);
  return x;
}

}  // namespace ondrel::test
