#include "refine/onset.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ondrel::refine {

Onset find_onset(std::span<const float> x, double rate, double noise_variance) {
  constexpr double near_loudest = 0.891;  // -1 dB
  Onset o;
  double peak = 0.0;
  for (const float v : x) peak = std::max(peak, double(std::abs(v)));
  if (!(peak > 0.0)) return o;
  const double threshold = std::min(0.5 * peak, std::max(0.01 * peak, 5.0 * std::sqrt(noise_variance)));
  std::size_t n = 0;
  while (n < x.size() && double(std::abs(x[n])) < threshold) ++n;
  if (n == x.size()) return o;
  o.onset = n;
  o.decay_start = n;
  // The end of the attack: the first millisecond whose peak comes within
  // 1 dB of the loudest peak of the 50 that follow the onset. Peaks, not
  // powers, and the first near the top, not the top itself: a millisecond
  // holds a fraction of a low partial's cycle, and its power says more of
  // the cycle's phase than of the sound's envelope.
  const std::size_t block = std::max<std::size_t>(1, std::size_t(rate / 1000.0));
  std::vector<double> peaks;
  for (std::size_t b = 0; b < 50; ++b) {
    const std::size_t a = n + b * block;
    if (a + block > x.size()) break;
    double p = 0.0;
    for (std::size_t k = a; k < a + block; ++k) p = std::max(p, double(std::abs(x[k])));
    peaks.push_back(p);
  }
  const double loudest = peaks.empty() ? 0.0 : *std::max_element(peaks.begin(), peaks.end());
  for (std::size_t b = 0; b < peaks.size(); ++b) {
    if (peaks[b] >= near_loudest * loudest) {
      o.decay_start = n + b * block;
      break;
    }
  }
  return o;
}

}  // namespace ondrel::refine
