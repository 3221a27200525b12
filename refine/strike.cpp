#include "refine/strike.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace ondrel::refine {

namespace {

constexpr double pi = std::numbers::pi;

// The model over frames [0, window) as samples, each component stepped by
// its exact rotation and decay, set again from its exact value every 1024
// frames.
class WindowSum {
 public:
  WindowSum(const std::vector<RefinedResonance>& modes, double rate, std::size_t window)
      : modes_(modes), rate_(rate), sum_(window, 0.0) {}

  void add(std::size_t k, double sign) {
    const RefinedResonance& r = modes_[k];
    const std::complex<double> s(-pi * r.bandwidth / rate_, 2.0 * pi * r.frequency / rate_);
    const std::complex<double> step = std::exp(s);
    std::complex<double> z;
    for (std::size_t m = 0; m < sum_.size(); ++m) {
      if (m % 1024 == 0) z = std::exp(s * double(m) + std::complex<double>(0.0, r.phase));
      sum_[m] += sign * 2.0 * r.amplitude * z.imag();
      z *= step;
    }
  }
  double sample(std::size_t k, std::size_t m) const {
    const RefinedResonance& r = modes_[k];
    const double t = double(m) / rate_;
    return 2.0 * r.amplitude * std::exp(-pi * r.bandwidth * t) * std::sin(2.0 * pi * r.frequency * t + r.phase);
  }
  // The largest magnitude, and where.
  double peak(std::size_t& at) const {
    double p = -1.0;
    for (std::size_t m = 0; m < sum_.size(); ++m) {
      if (std::abs(sum_[m]) > p) {
        p = std::abs(sum_[m]);
        at = m;
      }
    }
    return p;
  }
  double at(std::size_t m) const { return sum_[m]; }

 private:
  const std::vector<RefinedResonance>& modes_;
  double rate_;
  std::vector<double> sum_;
};

}  // namespace

std::vector<std::size_t> strike_components(const std::vector<RefinedResonance>& modes, std::span<const float> decay,
                                           double rate, std::size_t attack_end) {
  // One mode may stand a little above the sum's peak where the others
  // cancel it; twice the peak is no mode. The sum may stand at most half a
  // decibel above the recording (phases fitted to the decay, not to the
  // attack's first milliseconds).
  constexpr double alone_limit = 2.0;
  const double sum_limit = std::pow(10.0, 0.5 / 20.0);
  // Block by block, where the model's waveform and the recording's differ
  // by what the attack holds that no mode does: 1 dB, what a listener
  // hears as a click and the program refuses over the whole sound.
  const double local_limit = std::pow(10.0, 1.0 / 20.0);
  constexpr double min_strike_share = 0.5;
  const std::size_t attack = std::min(
      decay.size(), std::max(std::size_t(std::ceil(strike_window_s * rate)), attack_end + std::size_t(0.02 * rate)));
  const std::size_t window = std::min(decay.size(), std::max(attack, std::size_t(std::ceil(level_window_s * rate))));
  std::vector<std::size_t> strike;
  if (window == 0) return strike;
  double recorded_attack = 0.0, recorded = 0.0;
  for (std::size_t m = 0; m < window; ++m) {
    recorded = std::max(recorded, double(std::abs(decay[m])));
    if (m < attack) recorded_attack = recorded;
  }

  const std::size_t count = modes.size();
  std::vector<char> dropped(count, 0);
  std::vector<double> share(count, 0.0);  // of its whole energy in the attack window
  WindowSum sum(modes, rate, window);
  const double whole = double(decay.size()) / rate;
  const double span = double(attack) / rate;
  for (std::size_t k = 0; k < count; ++k) {
    const double d = pi * std::max(modes[k].bandwidth, 0.0);
    share[k] = d * span > 1e-9 ? -std::expm1(-2.0 * d * span) / -std::expm1(-2.0 * d * whole) : span / whole;
    // Against the recording's peak over the first half second, not the
    // attack's: two modes that beat may start at the beat's trough, each
    // far above the sum of the first milliseconds.
    if (2.0 * modes[k].amplitude > alone_limit * recorded) {
      dropped[k] = 1;
      strike.push_back(k);
    } else {
      sum.add(k, 1.0);
    }
  }
  // The component that adds most to the peak at frame at, each weighted
  // by weight(k); count when none adds.
  const auto worst_at = [&](std::size_t at, auto&& weight) {
    const double sign = sum.at(at) >= 0.0 ? 1.0 : -1.0;
    std::size_t worst = count;
    double score = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
      if (dropped[k]) continue;
      const double w = weight(k);
      if (w <= 0.0) continue;
      if (const double adds = sign * sum.sample(k, at) * w; adds > score) {
        score = adds;
        worst = k;
      }
    }
    return worst;
  };
  const auto drop = [&](std::size_t k) {
    dropped[k] = 1;
    strike.push_back(k);
    sum.add(k, -1.0);
  };
  // In the attack, what spends much of itself there: a narrow mode that
  // adds to the peak is a mode whose phase the attack blurs.
  for (std::size_t at = 0;;) {
    double p = -1.0;
    for (std::size_t m = 0; m < attack; ++m) {
      if (std::abs(sum.at(m)) > p) {
        p = std::abs(sum.at(m));
        at = m;
      }
    }
    if (!(p > sum_limit * recorded_attack)) break;
    const std::size_t k = worst_at(at, [&](std::size_t i) { return share[i] >= min_strike_share ? share[i] : 0.0; });
    if (k == count) break;
    drop(k);
  }
  // And block by block there: the recording's attack rises and falls, and
  // a model loudest at its very start (every mode at its onset value) may
  // stand above the recording's first milliseconds while below the
  // attack's later peak. Each block of the model against the recording's
  // peak over the block and one block either side.
  const std::size_t block = std::max<std::size_t>(1, std::size_t(std::ceil(local_block_s * rate)));
  std::vector<double> recorded_block((attack + block - 1) / block, 0.0);
  for (std::size_t m = 0; m < attack; ++m) {
    recorded_block[m / block] = std::max(recorded_block[m / block], double(std::abs(decay[m])));
  }
  for (;;) {
    std::size_t at = count;
    double excess = 0.0;
    for (std::size_t m = 0; m < attack; ++m) {
      const std::size_t b = m / block;
      double local = recorded_block[b];
      if (b > 0) local = std::max(local, recorded_block[b - 1]);
      if (b + 1 < recorded_block.size()) local = std::max(local, recorded_block[b + 1]);
      const double over = std::abs(sum.at(m)) / std::max(local_limit * local, 1e-300);
      if (over > 1.0 && over > excess) {
        excess = over;
        at = m;
      }
    }
    if (at == count) break;
    const std::size_t k = worst_at(at, [&](std::size_t i) { return share[i] >= min_strike_share ? share[i] : 0.0; });
    if (k == count) break;
    drop(k);
  }
  // Over the first half second, where a sum of decaying modes has its
  // peak: never above the recording's. The widest go first.
  for (std::size_t at = 0; sum.peak(at) > sum_limit * recorded;) {
    const std::size_t k = worst_at(at, [&](std::size_t i) { return std::max(share[i], 1e-6); });
    if (k == count) break;
    drop(k);
  }
  std::sort(strike.begin(), strike.end());
  return strike;
}

}  // namespace ondrel::refine
