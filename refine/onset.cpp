/*
 * Finds the onset by a threshold on single samples, then the attack's end by block power; a silent
 * or empty sound keeps both at 0.
 */
#include "refine/onset.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::refine {

Onset find_onset(std::span<const float> x, double rate, double noise_variance) {
  Onset o;
  double peak = 0.0;
  for (const float v : x) peak = std::max(peak, double(std::abs(v)));
  if (!(peak > 0.0)) return o;
  // The cap at half the peak keeps the threshold reachable in loud noise: with a peak of 0.8 and a
  // deviation of 0.1, 0.5 becomes 0.4.
  const double threshold = std::min(0.5 * peak, std::max(0.01 * peak, 5.0 * std::sqrt(noise_variance)));
  std::size_t n = 0;
  while (n < x.size() && double(std::abs(x[n])) < threshold) ++n;
  if (n == x.size()) return o;
  o.onset = n;
  o.decay_start = n;
  const std::size_t block = std::max<std::size_t>(1, std::size_t(rate / 1000.0));
  double loudest = -1.0;
  for (std::size_t b = 0; b < 50; ++b) {
    const std::size_t a = n + b * block;
    // Only whole blocks count; when none fits, decay_start stays at the onset.
    if (a + block > x.size()) break;
    double power = 0.0;
    for (std::size_t k = a; k < a + block; ++k) power += double(x[k]) * double(x[k]);
    if (power > loudest) {
      loudest = power;
      o.decay_start = a;
    }
  }
  return o;
}

}  // namespace ondrel::refine
