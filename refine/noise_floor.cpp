#include "refine/noise_floor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "dsp/fft/realfft.hpp"
#include "refine/bin_ranks.hpp"

namespace ondrel::refine {

namespace {

constexpr std::int32_t max_frame = 32768;  // samples: 1.3 Hz bins at 44.1 kHz

}  // namespace

// Bounds may come in either order and are clamped to the bins, so a negative frequency reads bin
// 0. With 2048 samples at 44.1 kHz a bin is 21.5 Hz wide, and 100 to 150 Hz averages bins 5 to 7.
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

namespace {

// The floor from frames of size samples, before the file's resolution.
NoiseFloor floor_of_frames(std::span<const float> x, double rate, std::int32_t size) {
  NoiseFloor floor;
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
    floor.variance[k] = sum / double(b - a + 1);
  }
  return floor;
}

}  // namespace

NoiseFloor estimate_noise_floor(std::span<const float> x, double rate, double step) {
  // The shortest frame: at most 2048 samples and at most an eighth of the
  // sound, so that even a short sound gives fifteen frames to rank.
  std::int32_t size = 2048;
  while (size > 16 && std::size_t(size) * 8 > x.size()) size /= 2;
  if (x.size() < std::size_t(size)) return {};
  NoiseFloor floor = floor_of_frames(x, rate, size);
  if (floor.variance.empty()) return floor;
  // Partials closer than a dozen bins hold up the median between them: a
  // note of 240 Hz fills 70 % of 2048-sample frames' bins (21.5 Hz each,
  // +-4 for a main lobe) with its harmonics, and its floor comes out at
  // their level. Frames 4 and 16 times longer, where the sound allows as
  // many of them to rank, part the partials; at every frequency the lowest
  // of the levels is the noise's (each is the noise's or above it).
  for (std::int32_t longer = size * 4; longer <= max_frame && std::size_t(longer) * 8 <= x.size(); longer *= 4) {
    const NoiseFloor finer = floor_of_frames(x, rate, longer);
    if (finer.variance.empty()) break;
    for (std::size_t k = 0; k < floor.variance.size(); ++k) {
      const double f = double(k) * floor.bin_hz;
      const std::size_t j = std::min(finer.variance.size() - 1, std::size_t(std::llround(f / finer.bin_hz)));
      floor.variance[k] = std::min(floor.variance[k], finer.variance[j]);
    }
  }
  double resolution = 0.0;
  if (step > 0.0) {
    resolution = step * step / 12.0;
  } else {
    double sum = 0.0;
    for (const float v : x) sum += double(v) * double(v);
    resolution = sum / double(x.size()) * 0x1p-46 / 12.0;
  }
  for (double& v : floor.variance) v = std::max(v, resolution);
  return floor;
}

}  // namespace ondrel::refine
