// Factorisation, twiddle tables and the pass sequence of the internal real FFT.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "dsp/fft/detail/radix_passes.hpp"
#include "dsp/fft/detail/rfft_kernels.hpp"
#include "dsp/fft/detail/simd4.hpp"

namespace ondrel::fft_detail {

FactorTable rfft_factor(std::int32_t n) {
  if (n < 1) throw std::invalid_argument("FFT size must be positive");
  FactorTable table{};
  std::int32_t nl = n;
  std::int32_t nf = 0;
  // No bound check: no std::int32_t has more than max_factors factors (see
  // rfft_kernels.hpp), so nf + 1 stays inside the table.
  auto add = [&](std::int32_t factor) {
    ++nf;
    table[static_cast<std::size_t>(nf + 1)] = factor;
    // A 2 found after other factors goes to the front: the radix-2 pass then
    // runs first forward and last backward, where its ido is the largest.
    if (factor == 2 && nf != 1) {
      std::copy_backward(table.begin() + 2, table.begin() + nf + 1, table.begin() + nf + 2);
      table[2] = 2;
    }
  };
  // Trial divisors 4, 2, 3, 5, then 7, 9, 11, ...; each as often as it divides.
  std::int32_t trial = 4;
  for (int t = 0; nl != 1; ++t) {
    if (t == 1) trial = 2;
    else if (t == 2) trial = 3;
    else if (t > 2) trial = 2 * t - 1;  // 5, 7, 9, ...
    // Past the square root what is left is prime: take it whole instead of
    // trying every odd divisor below it (the factor list is the same).
    if (t > 1 && static_cast<std::int64_t>(trial) * trial > nl) trial = nl;
    while (nl % trial == 0) {
      add(trial);
      nl /= trial;
    }
  }
  table[0] = n;
  table[1] = nf;
  return table;
}

void rfft_init(std::int32_t n, float* work, FactorTable& factors) {
  factors = rfft_factor(n);
  float* wa = work + n;
  const std::int32_t nf = factors[1];
  const float argh = 6.2831855f / static_cast<float>(n);  // 2 pi / n, in float
  std::int32_t is = 0;
  std::int32_t l1 = 1;
  // The last factor runs with ido = 1 and needs no twiddles.
  for (std::int32_t k1 = 0; k1 < nf - 1; ++k1) {
    const std::int32_t ip = factors[static_cast<std::size_t>(k1 + 2)];
    const std::int32_t l2 = l1 * ip;
    const std::int32_t ido = n / l2;
    std::int32_t ld = 0;
    for (std::int32_t j = 1; j < ip; ++j) {
      ld += l1;
      const float argld = static_cast<float>(ld) * argh;
      std::int32_t slot = is;
      // Frequency f = 1 .. (ido-1)/2, counted in an integer: a float counter
      // sticks at 2^24 (16777216 + 1 rounds back down), which the first pass
      // goes beyond once its ido exceeds 2^25 (n > 2^26). Up to 2^24 both
      // give the same, exact float.
      std::int32_t f = 0;
      for (std::int32_t ii = 3; ii <= ido; ii += 2) {
        ++f;
        const float fi = static_cast<float>(f);
        const float arg = fi * argld;
        wa[slot] = std::cos(arg);
        wa[slot + 1] = std::sin(arg);
        slot += 2;
      }
      is += ido;
    }
    l1 = l2;
  }
}

namespace {

// Twiddles of the stage whose preceding factors multiply to l1: the stages
// before it used sum (ip_t - 1) * ido_t = n - n/l1 slots.
const float* stage_twiddles(std::int32_t n, std::int32_t l1, const float* wa) {
  return wa + (n - n / l1);
}

}  // namespace

float* rfft_forward_passes(std::int32_t n, float* in, float* a, float* b, const float* wa,
                           const FactorTable& factors) {
  float* src = in;
  float* dst = a;
  float* other = b;
  const std::int32_t nf = factors[1];
  std::int32_t l2 = n;
  for (std::int32_t k1 = nf - 1; k1 >= 0; --k1) {
    const idx ip = factors[static_cast<std::size_t>(k1 + 2)];
    const std::int32_t l1 = l2 / static_cast<std::int32_t>(ip);
    const idx ido = n / l2;
    const float* tw = stage_twiddles(n, l1, wa);
    switch (ip) {
      case 4: radix4_forward(ido, l1, src, dst, tw); break;
      case 2: radix2_forward(ido, l1, src, dst, tw); break;
      case 3: radix3_forward(ido, l1, src, dst, tw); break;
      case 5: radix5_forward(ido, l1, src, dst, tw); break;
      default: radixg_forward(ido, ip, l1, src, dst, tw); break;
    }
    src = dst;
    std::swap(dst, other);
    l2 = l1;
  }
  return src;
}

float* rfft_backward_passes(std::int32_t n, float* in, float* a, float* b, const float* wa,
                            const FactorTable& factors) {
  float* src = in;
  float* dst = a;
  float* other = b;
  const std::int32_t nf = factors[1];
  std::int32_t l1 = 1;
  for (std::int32_t k1 = 0; k1 < nf; ++k1) {
    const idx ip = factors[static_cast<std::size_t>(k1 + 2)];
    const std::int32_t l2 = static_cast<std::int32_t>(ip) * l1;
    const idx ido = n / l2;
    const float* tw = stage_twiddles(n, l1, wa);
    switch (ip) {
      case 4: radix4_backward(ido, l1, src, dst, tw); break;
      case 2: radix2_backward(ido, l1, src, dst, tw); break;
      case 3: radix3_backward(ido, l1, src, dst, tw); break;
      case 5: radix5_backward(ido, l1, src, dst, tw); break;
      default: radixg_backward(ido, ip, l1, src, dst, tw); break;
    }
    src = dst;
    std::swap(dst, other);
    l1 = l2;
  }
  return src;
}

void rfft_forward(std::int32_t n, float* data, float* work, const FactorTable& factors) {
  const float* result = rfft_forward_passes(n, data, work, data, work + n, factors);
  if (result != data) copy_floats(data, result, static_cast<std::size_t>(n));
}

void rfft_backward(std::int32_t n, float* data, float* work, const FactorTable& factors) {
  const float* result = rfft_backward_passes(n, data, work, data, work + n, factors);
  if (result != data) copy_floats(data, result, static_cast<std::size_t>(n));
}

}  // namespace ondrel::fft_detail
