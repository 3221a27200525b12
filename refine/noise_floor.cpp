#include "refine/noise_floor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/fft/realfft.hpp"
#include "refine/bin_ranks.hpp"

namespace ondrel::refine {

double NoiseFloor::variance_between(double low, double high) const {
  if (variance.empty()) return 0.0;
  const auto bin = [&](double f) {
    return std::size_t(std::clamp(std::llround(f / bin_hz), 0LL, static_cast<long long>(variance.size() - 1)));
  };
  const std::size_t a = bin(std::min(low, high));
  const std::size_t b = bin(std::max(low, high));
  double sum = 0.0;
  for (std::size_t k = a; k <= b; ++k) sum += variance[k];
  return sum / double(b - a + 1);
}

double NoiseFloor::median_variance() const {
  if (variance.empty()) return 0.0;
  std::vector<double> v = variance;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

NoiseFloor estimate_noise_floor(std::span<const float> x, double rate, double step) {
  NoiseFloor floor;
  // A frame of at most 2048 samples and at most an eighth of the sound, so
  // that even a short sound gives fifteen frames to rank.
  std::int32_t size = 2048;
  while (size > 16 && std::size_t(size) * 8 > x.size()) size /= 2;
  if (x.size() < std::size_t(size)) return floor;
  const std::size_t hop = std::size_t(size) / 2;
  const std::size_t frames = (x.size() - std::size_t(size)) / hop + 1;
  const std::size_t bins = std::size_t(size) / 2 + 1;
  floor.bin_hz = rate / double(size);

  std::vector<float> window(static_cast<std::size_t>(size));
  double window_power = 0.0;
  for (std::int32_t j = 0; j < size; ++j) {
    // 4-term Blackman-Harris: sidelobes 92 dB down, so that a strong mode
    // ringing to the end leaks nothing above the noise a few bins away.
    const double phi = 2.0 * std::numbers::pi * double(j) / double(size);
    const double w = 0.35875 - 0.48829 * std::cos(phi) + 0.14128 * std::cos(2.0 * phi) - 0.01168 * std::cos(3.0 * phi);
    window[std::size_t(j)] = float(w);
    window_power += w * w;
  }
  std::vector<float> frame(static_cast<std::size_t>(size)), spectrum(static_cast<std::size_t>(size)), power(bins);
  // Each frame's power in every bin, frame after frame, made again for
  // every pass of the ranking: the table of them all would hold as many
  // floats as the sound (100 MiB for ten minutes).
  const EachFrame each_frame = [&](const std::function<void(const float*)>& use) {
    for (std::size_t f = 0; f < frames; ++f) {
      for (std::int32_t j = 0; j < size; ++j) frame[std::size_t(j)] = x[f * hop + std::size_t(j)] * window[std::size_t(j)];
      if (!realfft(frame.data(), spectrum.data(), size, 1)) return false;
      float* p = power.data();
      p[0] = spectrum[0] * spectrum[0];
      p[bins - 1] = spectrum[1] * spectrum[1];
      for (std::size_t k = 1; k + 1 < bins; ++k) {
        p[k] = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
      }
      use(static_cast<const float*>(p));
    }
    return true;
  };
  // The rank r (1-based) of the tenth percentile, and the mean of the r-th
  // smallest of n exponential variables of mean 1: sum_{i < r} 1 / (n - i).
  const std::size_t rank = std::max<std::size_t>(1, std::size_t(std::ceil(0.1 * double(frames))));
  double expected = 0.0;
  for (std::size_t i = 0; i < rank; ++i) expected += 1.0 / double(frames - i);
  const std::optional<std::vector<float>> ranked = rank_in_bins(frames, bins, rank, each_frame);
  if (!ranked) return floor;
  std::vector<double> level(bins);
  for (std::size_t k = 0; k < bins; ++k) level[k] = double((*ranked)[k]) / expected / window_power;
  double resolution = 0.0;
  if (step > 0.0) {
    resolution = step * step / 12.0;
  } else {
    double sum = 0.0;
    for (const float v : x) sum += double(v) * double(v);
    resolution = sum / double(x.size()) * 0x1p-46 / 12.0;
  }
  // Between partials: the median over +-12 bins, which a partial's main
  // lobe (+-4 bins) or two cannot hold up, so that a mode that rings to the
  // sound's end does not pass for noise at its own frequency; then the mean
  // over +-4 of those.
  std::vector<double> between(bins);
  std::vector<double> near;
  for (std::size_t k = 0; k < bins; ++k) {
    const std::size_t a = k >= 12 ? k - 12 : 0;
    const std::size_t b = std::min(bins - 1, k + 12);
    near.assign(level.begin() + std::ptrdiff_t(a), level.begin() + std::ptrdiff_t(b + 1));
    std::nth_element(near.begin(), near.begin() + std::ptrdiff_t(near.size() / 2), near.end());
    between[k] = near[near.size() / 2];
  }
  floor.variance.resize(bins);
  for (std::size_t k = 0; k < bins; ++k) {
    const std::size_t a = k >= 4 ? k - 4 : 0;
    const std::size_t b = std::min(bins - 1, k + 4);
    double sum = 0.0;
    for (std::size_t i = a; i <= b; ++i) sum += between[i];
    floor.variance[k] = std::max(sum / double(b - a + 1), resolution);
  }
  return floor;
}

}  // namespace ondrel::refine
