#include "presets/sound_survey.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "analysis/spectrum.hpp"
#include "dsp/fft/realfft.hpp"
#include "preset/settings.hpp"

namespace ondrel::presets {

namespace {

constexpr double silence_dB = -200.0;

double to_dB(double power) { return power > 0.0 ? 10.0 * std::log10(power) : silence_dB; }

std::int32_t fft_for(std::int32_t n) {
  std::int32_t p = 2;
  while (p < 2 * n) p *= 2;
  return p;
}

// The dB spectrum the analysis would take of n samples at start_s, with its
// own window and an FFT of at least twice the window.
matmtl::Vector levels_at(readsnd::FileObj& sound, float rate, double start_s, std::int32_t n, std::int32_t fft) {
  const matmtl::Vector w = unit_sum_window(window_bh_92, n);
  return compute_db_spectrum(sound, w, fft, rate, static_cast<float>(start_s));
}

double median(std::vector<double> v) {
  if (v.empty()) return silence_dB;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  const double d = n * sxx - sx * sx;
  return d > 0.0 ? (n * sxy - sx * sy) / d : 0.0;
}

}  // namespace

double bandwidth_of_decay(double dB_per_s) {
  return dB_per_s / (20.0 * std::numbers::log10e * std::numbers::pi);
}

WindowLevels window_levels(readsnd::FileObj& sound, float rate, double start_s, std::int32_t n) {
  // The analysis's own window and scale, but without its -100 dB floor: a
  // noise whose median lies below the floor still has peaks above it.
  const std::int32_t fft = fft_for(n);
  const matmtl::Vector w = unit_sum_window(window_bh_92, n);
  std::vector<float> x(static_cast<std::size_t>(fft), 0.0f);
  const auto first = static_cast<std::int64_t>(static_cast<float>(start_s) * rate + 0.5f);
  sound.read_into(first, n, x.data());
  for (std::int32_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] *= w[i];
  if (!realfft(x.data(), x.data(), fft, 1)) throw std::runtime_error("FFT failure");
  std::vector<double> v(static_cast<std::size_t>(fft / 2));
  WindowLevels out;
  out.top_dB = silence_dB;
  for (std::int32_t k = 0; k < fft / 2; ++k) {
    const double re = x[static_cast<std::size_t>(2 * k)];
    const double im = k == 0 ? 0.0 : double(x[static_cast<std::size_t>(2 * k + 1)]);
    const double level = to_dB(re * re + im * im);
    v[static_cast<std::size_t>(k)] = level;
    out.top_dB = std::max(out.top_dB, level);
  }
  out.median_dB = median(std::move(v));
  out.bins = fft / 2;
  return out;
}

SoundSurvey survey_sound(readsnd::FileObj& sound) {
  SoundSurvey s;
  const float rate = static_cast<float>(sound.info.samplerate);
  s.sample_rate = rate;
  s.frames = sound.info.frames;
  s.duration = static_cast<float>(s.frames) / rate;

  // 1. Envelope: RMS of 1 ms blocks, read in one pass.
  const std::int64_t block = std::max<std::int64_t>(4, std::llround(double(rate) * 0.001));
  std::vector<double> power;
  power.reserve(static_cast<std::size_t>(s.frames / block + 1));
  {
    std::vector<float> chunk(static_cast<std::size_t>(block) * 256);
    double sum = 0.0;
    std::int64_t in_block = 0;
    for (std::int64_t at = 0; at < s.frames;) {
      const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), s.frames - at);
      sound.read_into(at, n, chunk.data());
      for (std::int64_t i = 0; i < n; ++i) {
        sum += double(chunk[static_cast<std::size_t>(i)]) * double(chunk[static_cast<std::size_t>(i)]);
        if (++in_block == block) {
          power.push_back(sum / double(block));
          sum = 0.0;
          in_block = 0;
        }
      }
      at += n;
    }
    if (in_block > 0) power.push_back(sum / double(in_block));
  }
  for (const double p : power) s.peak_dBFS = std::max(s.peak_dBFS, to_dB(p));

  // 2. The quietest level: 10th percentile of the blocks that are not
  // digital silence (leading or trailing zeros say nothing about the noise).
  std::vector<double> audible;
  for (const double p : power) {
    if (p > 0.0) audible.push_back(to_dB(p));
  }
  if (!audible.empty()) {
    const auto at = audible.begin() + static_cast<std::ptrdiff_t>(audible.size() / 10);
    std::nth_element(audible.begin(), at, audible.end());
    s.quiet_dBFS = *at;
  }

  // 3. Onset: the first block within 45 dB of the loudest and 12 dB above
  // the quietest; then back, sample by sample, to where the sound rises
  // out of what precedes it (30 dB below that block's level).
  const double threshold = std::max(s.peak_dBFS - 45.0, s.quiet_dBFS + 12.0);
  std::size_t first = 0;
  while (first < power.size() && to_dB(power[first]) < threshold) ++first;
  if (first == power.size()) first = 0;
  {
    const std::int64_t from = std::max<std::int64_t>(0, (static_cast<std::int64_t>(first) - 2) * block);
    const std::int64_t to = std::min<std::int64_t>(s.frames, (static_cast<std::int64_t>(first) + 1) * block);
    std::vector<float> x(static_cast<std::size_t>(std::max<std::int64_t>(1, to - from)));
    sound.read_into(from, static_cast<std::int64_t>(x.size()), x.data());
    const double rise = std::pow(10.0, (to_dB(power[first]) - 30.0) / 20.0);
    std::int64_t onset = from;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (std::abs(double(x[i])) > rise) {
        onset = from + static_cast<std::int64_t>(i);
        break;
      }
    }
    s.onset_frame = std::max<std::int64_t>(0, onset - 1);
  }
  s.onset_s = double(s.onset_frame) / double(rate);

  // 4. Ring time: until the envelope stays below 20 dB above the quietest.
  {
    const double end_level = s.quiet_dBFS + 20.0;
    std::size_t last = first;
    for (std::size_t i = first; i < power.size(); ++i) {
      if (to_dB(power[i]) >= end_level) last = i;
    }
    s.ring_s = std::max(double(last + 1 - first) * double(block) / double(rate), double(block) / double(rate));
  }

  const double available = double(s.duration) - s.onset_s;

  // 5. Decay per octave band: band levels in short windows along the ring.
  {
    const double probe_s = std::clamp(available / 8.0, 0.004, 0.05);
    const std::int32_t n = std::max<std::int32_t>(16, static_cast<std::int32_t>(probe_s * double(rate)));
    const std::int32_t fft = fft_for(n);
    const double span = std::min(s.ring_s, available) - probe_s;
    const int count = span > probe_s ? std::clamp(static_cast<int>(span / probe_s), 3, 24) : 0;
    std::vector<double> low_edges;
    for (double f = 50.0; f < double(rate) / 2.0; f *= 2.0) low_edges.push_back(f);
    std::vector<std::vector<double>> levels(low_edges.size());
    std::vector<double> times;
    for (int j = 0; j < count; ++j) {
      const double t = s.onset_s + span * double(j) / double(count - 1);
      const matmtl::Vector v = levels_at(sound, rate, t, n, fft);
      times.push_back(t - s.onset_s);
      for (std::size_t b = 0; b < low_edges.size(); ++b) {
        double sum = 0.0;
        for (std::int32_t k = 0; k < v.size(); ++k) {
          const double f = double(k) * double(rate) / double(fft);
          if (f >= low_edges[b] && f < 2.0 * low_edges[b]) sum += std::pow(10.0, double(v[k]) / 10.0);
        }
        levels[b].push_back(to_dB(sum));
      }
    }
    double loudest = silence_dB;
    for (const auto& l : levels) {
      for (const double x : l) loudest = std::max(loudest, x);
    }
    // What counts as noise in a band: the quietest level blocks show, spread
    // over the band's share of the bins, plus 10 dB.
    for (std::size_t b = 0; b < low_edges.size() && count > 0; ++b) {
      BandDecay d;
      d.low_hz = low_edges[b];
      d.high_hz = std::min(2.0 * low_edges[b], double(rate) / 2.0);
      d.level_dB = *std::max_element(levels[b].begin(), levels[b].end());
      if (d.level_dB < loudest - 60.0) continue;
      // The first stretch over which the band falls, while it stands 10 dB
      // clear of the band's own last level (its noise, or its tail).
      const double band_floor = levels[b].back() + 10.0;
      std::vector<double> x, y;
      for (int j = 0; j < count; ++j) {
        if (levels[b][static_cast<std::size_t>(j)] < band_floor) break;
        x.push_back(times[static_cast<std::size_t>(j)]);
        y.push_back(levels[b][static_cast<std::size_t>(j)]);
        if (x.size() == 4) break;
      }
      d.decay_dB_per_s = x.size() >= 2 ? std::max(0.0, -slope(x, y)) : 0.0;
      s.bands.push_back(d);
    }
    double widest = 0.0, narrowest = 0.0;
    bool any = false;
    for (const BandDecay& d : s.bands) {
      if (d.level_dB < loudest - 40.0 || d.decay_dB_per_s <= 0.0) continue;
      const double bw = bandwidth_of_decay(d.decay_dB_per_s);
      widest = std::max(widest, bw);
      narrowest = any ? std::min(narrowest, bw) : bw;
      any = true;
    }
    s.widest_bw_hz = widest;
    s.narrowest_bw_hz = narrowest;
  }

  // 6. Partial spacing: peaks of a long window at the onset within 50 dB of
  // the loudest one, and the closest two of them.
  {
    const double probe_s = std::clamp(available / 2.0, 0.002, 1.0);
    const std::int32_t n = std::max<std::int32_t>(16, static_cast<std::int32_t>(probe_s * double(rate)));
    const std::int32_t fft = fft_for(n);
    const matmtl::Vector v = levels_at(sound, rate, s.onset_s, n, fft);
    float top = -100.0f;
    std::vector<double> all(static_cast<std::size_t>(v.size()));
    for (std::int32_t k = 0; k < v.size(); ++k) {
      top = std::max(top, v[k]);
      all[static_cast<std::size_t>(k)] = v[k];
    }
    // Noise peaks are not partials: a partial stands 20 dB above the median.
    const double bar = std::max(double(top) - 50.0, median(std::move(all)) + 20.0);
    std::vector<double> peaks;
    for (std::int32_t k = 1; k + 1 < v.size(); ++k) {
      if (v[k] > v[k - 1] && v[k] >= v[k + 1] && double(v[k]) > bar && v[k] > -100.0f) {
        peaks.push_back(double(k) * double(rate) / double(fft));
      }
    }
    double closest = 0.0;
    for (std::size_t i = 1; i < peaks.size(); ++i) {
      const double d = peaks[i] - peaks[i - 1];
      if (closest == 0.0 || d < closest) closest = d;
    }
    s.closest_spacing_hz = closest;
  }
  return s;
}

}  // namespace ondrel::presets
