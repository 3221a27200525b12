#include "refine/strike.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::refine {

std::vector<std::size_t> strike_components(const std::vector<RefinedResonance>& modes, std::span<const float> decay,
                                           double rate, std::size_t attack_end) {
  constexpr double pi = std::numbers::pi;
  // One mode may stand a little above the sum's peak where the others
  // cancel it; twice the peak is no mode. The sum may stand at most half a
  // decibel above the recording (phases fitted to the decay, not to the
  // attack's first milliseconds).
  constexpr double alone_limit = 2.0;
  const double sum_limit = std::pow(10.0, 0.5 / 20.0);
  constexpr double min_strike_share = 0.5;
  const std::size_t window = std::min(
      decay.size(), std::max(std::size_t(std::ceil(strike_window_s * rate)), attack_end + std::size_t(0.02 * rate)));
  std::vector<std::size_t> strike;
  if (window == 0) return strike;
  double recorded = 0.0;
  for (std::size_t m = 0; m < window; ++m) recorded = std::max(recorded, double(std::abs(decay[m])));

  // Each component over the window: fitted ones as signed samples, the
  // others as their squared envelope.
  const std::size_t count = modes.size();
  std::vector<char> dropped(count, 0);
  std::vector<double> share(count, 0.0);  // of its whole energy in the window
  std::vector<double> fitted_sum(window, 0.0), unknown_power(window, 0.0);
  const auto sample = [&](std::size_t k, std::size_t m) {
    const RefinedResonance& r = modes[k];
    const double t = double(m) / rate;
    return 2.0 * r.amplitude * std::exp(-pi * r.bandwidth * t) * std::sin(2.0 * pi * r.frequency * t + r.phase);
  };
  const auto envelope_power = [&](std::size_t k, std::size_t m) {
    const RefinedResonance& r = modes[k];
    const double e = 2.0 * r.amplitude * std::exp(-pi * r.bandwidth * double(m) / rate);
    return e * e / 2.0;
  };
  const auto add = [&](std::size_t k, double sign) {
    for (std::size_t m = 0; m < window; ++m) {
      if (modes[k].frequency_std) {
        fitted_sum[m] += sign * sample(k, m);
      } else {
        unknown_power[m] += sign * envelope_power(k, m);
      }
    }
  };
  const double span = double(window) / rate;
  for (std::size_t k = 0; k < count; ++k) {
    const double d = pi * std::max(modes[k].bandwidth, 0.0);
    share[k] = d * span > 1e-9 ? -std::expm1(-2.0 * d * span) / -std::expm1(-2.0 * d * (double(decay.size()) / rate))
                               : span * rate / double(std::max<std::size_t>(decay.size(), 1));
    if (2.0 * modes[k].amplitude > alone_limit * recorded) {
      dropped[k] = 1;
      strike.push_back(k);
    } else {
      add(k, 1.0);
    }
  }
  const auto peak = [&](std::size_t& at) {
    double p = -1.0;
    for (std::size_t m = 0; m < window; ++m) {
      const double v = std::abs(fitted_sum[m]) + std::sqrt(std::max(unknown_power[m], 0.0));
      if (v > p) {
        p = v;
        at = m;
      }
    }
    return p;
  };
  for (std::size_t at = 0; peak(at) > sum_limit * recorded;) {
    const double sign = fitted_sum[at] >= 0.0 ? 1.0 : -1.0;
    std::size_t worst = count;
    double score = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
      // Only what spends much of itself in the window: a narrow mode
      // that adds to the peak is a mode whose phase the attack blurs.
      if (dropped[k] || share[k] < min_strike_share) continue;
      const double adds = modes[k].frequency_std ? sign * sample(k, at) : std::sqrt(envelope_power(k, at));
      if (adds * share[k] > score) {
        score = adds * share[k];
        worst = k;
      }
    }
    if (worst == count) break;
    dropped[worst] = 1;
    strike.push_back(worst);
    add(worst, -1.0);
  }
  std::sort(strike.begin(), strike.end());
  return strike;
}

}  // namespace ondrel::refine
