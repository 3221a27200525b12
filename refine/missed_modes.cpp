#include "refine/missed_modes.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/windows/windows.hpp"

#include "refine/spectrum.hpp"

namespace ondrel::refine {

namespace {

constexpr double pi = std::numbers::pi;
// Power ratios over the noise. In the sound, 20 dB: no noise bin of
// thousands comes near it (P = exp(-100)), nor, through Blackman-Harris's
// side lobes, any mode. In what the fitted modes leave, 10 dB: a noise bin
// passes with P = exp(-10), a tenth of a peak in a frame, and what passes is
// a candidate judged like any other; lower let no more modes through on
// the generated sounds.
constexpr double above_floor = 100.0;
constexpr double above_floor_in_residual = 10.0;
constexpr double min_bandwidth = 4.0;   // Hz: narrower modes ring through the analysis's windows
constexpr double max_bandwidth = 60.0;  // Hz: wider is the strike, not a mode
constexpr int peak_bins = 2;  // a peak is the highest of the bins this far either side
constexpr std::size_t max_found = 16;
constexpr double explaining_share = 0.25;  // of the peak bin's magnitude

// 4-term Blackman-Harris (the analysis's window code 11): side lobes 92 dB
// down, so that no strong mode's side lobe passes for a peak of its own.
constexpr std::uint32_t blackman_harris_92 = 11;

std::vector<double> blackman_harris(std::size_t n) {
  std::vector<double> w(n);
  generate_window(blackman_harris_92, std::int32_t(n), w.data(), nullptr, nullptr, nullptr, 0.0, nullptr);
  return w;
}

std::vector<std::complex<double>> spectrum(std::span<const double> x, std::size_t start, const std::vector<double>& w) {
  std::vector<double> frame(w.size());
  for (std::size_t m = 0; m < w.size(); ++m) frame[m] = x[start + m] * w[m];
  return forward_spectrum(frame);
}

// The frame's length: 4096 samples at 44.1 kHz, scaled with the rate.
std::size_t frame_length(double rate) {
  std::size_t n = 1;
  while (double(2 * n) <= 4096.0 * rate / 44100.0) n *= 2;
  return n;
}

double local_noise(const std::vector<std::complex<double>>& a, std::size_t k) {
  const std::size_t half = a.size() / 2;
  const std::size_t low = k > 64 ? k - 64 : 0;
  const std::size_t high = std::min(half, low + 128);
  std::vector<double> p;
  for (std::size_t j = low; j < high; ++j) p.push_back(std::norm(a[j]));
  std::nth_element(p.begin(), p.begin() + std::ptrdiff_t(p.size() / 2), p.end());
  return p[p.size() / 2] / std::numbers::ln2;
}

// The scan of the two frames in x (a frame and the one a quarter frame
// later; x[0] is the sound's sample start).
std::vector<Seed> scan(std::span<const double> x, std::size_t start, std::size_t n, double rate,
                       const NoiseFloor& floor, const std::vector<Seed>& seeds, double above_floor) {
  const std::size_t hop = n / 4;
  const std::vector<double> w = blackman_harris(n);
  const std::vector<std::complex<double>> a = spectrum(x, 0, w);
  const std::vector<std::complex<double>> b = spectrum(x, hop, w);
  double energy = 0.0, window_sum = 0.0;
  for (const double v : w) {
    energy += v * v;
    window_sum += v;
  }
  const double bin_hz = rate / double(n);
  const double hop_s = double(hop) / rate;

  struct Found {
    Seed seed;
    double power;
  };
  std::vector<Found> found;
  for (std::size_t k = std::size_t(peak_bins); k + std::size_t(peak_bins) < n / 2; ++k) {
    const double power = std::norm(a[k]);
    bool peak = true;
    for (int j = -peak_bins; j <= peak_bins && peak; ++j) {
      if (j != 0 && std::norm(a[std::size_t(std::ptrdiff_t(k) + j)]) >= power) peak = false;
    }
    if (!peak) continue;
    const double f = double(k) * bin_hz;
    // The floor, or the frame's own level around the peak where that is
    // lower: the median power of 128 bins is the noise's times ln 2 when
    // modes fill less than half of them, and the floor can only be high
    // (where the sound never decays into its noise).
    const double noise = std::min(floor.variance_between(f - bin_hz, f + bin_hz) * energy, local_noise(a, k));
    if (!(power > above_floor * noise)) continue;
    // The power falls by 2 pi bw hop (nepers) over the hop.
    const double later = std::norm(b[k]);
    if (!(later > 0.0)) continue;
    const double bandwidth = std::log(power / later) / (2.0 * pi * hop_s);
    if (!(bandwidth >= min_bandwidth && bandwidth <= max_bandwidth)) continue;
    // A mode of amplitude a at time 0 (its positive-frequency half) and
    // decay d gives the bin a exp(-d t_frame) sum_m w_m exp(-d m / rate).
    const double t_frame = double(start) / rate;
    const auto gain = [&](double decay) {
      double sum = 0.0;
      for (std::size_t m = 0; m < n; ++m) sum += w[m] * std::exp(-decay * double(m) / rate);
      return sum;
    };
    // A seed near the peak explains it only when it would give the bin a
    // good share of what it holds: the analysis reports noise peaks
    // everywhere on a noisy sound.
    const double held = std::abs(a[k]);
    const bool seeded = std::any_of(seeds.begin(), seeds.end(), [&](const Seed& s) {
      const double near = std::max(2.0 * bin_hz, 1.5 * std::max(bandwidth, s.bandwidth));
      if (!(std::abs(s.frequency - f) < near)) return false;
      const double decay = pi * std::max(s.bandwidth, 0.0);
      const double size = s.amplitude * std::exp(-decay * t_frame);
      // gain(decay) is at most the window's sum: most seeds near a peak are
      // noise peaks far too small to need it summed.
      if (size * window_sum < explaining_share * held) return false;
      return size * gain(decay) >= explaining_share * held;
    });
    if (seeded) continue;
    const double d = pi * bandwidth;
    const double at_frame = held / gain(d);
    const double amplitude = at_frame * std::exp(d * t_frame);
    found.push_back({{f, amplitude, bandwidth}, power});
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& p, const Found& q) { return p.power > q.power; });
  if (found.size() > max_found) found.resize(max_found);
  std::vector<Seed> out;
  for (const Found& p : found) out.push_back(p.seed);
  return out;
}

}  // namespace

namespace {

// The two frames' samples from the end of the attack, or none when the
// sound is too short for them.
std::vector<double> frames_after_attack(std::span<const float> x, double rate, const Onset& onset) {
  const std::size_t n = frame_length(rate);
  const std::size_t start = onset.decay_start;
  if (n < 64 || start + n + n / 4 > x.size()) return {};
  return {x.begin() + std::ptrdiff_t(start), x.begin() + std::ptrdiff_t(start + n + n / 4)};
}

}  // namespace

std::vector<Seed> find_missed_modes(std::span<const float> x, double rate, const Onset& onset,
                                    const NoiseFloor& floor, const std::vector<Seed>& seeds) {
  const std::vector<double> frames = frames_after_attack(x, rate, onset);
  if (frames.empty()) return {};
  return scan(frames, onset.decay_start, frame_length(rate), rate, floor, seeds, above_floor);
}

std::vector<Seed> find_missed_modes(std::span<const float> x, double rate, const Onset& onset,
                                    const NoiseFloor& floor, const std::vector<DampedComponent>& modes) {
  std::vector<double> frames = frames_after_attack(x, rate, onset);
  if (frames.empty()) return {};
  // A mode sounds as c exp(s t) + conj(c) exp(conj(s) t) = 2 Re(c exp(s t)),
  // t from the sound's first frame.
  const SampledExponentials basis(frames.size(), rate, onset.decay_start);
  std::vector<std::complex<double>> mode(frames.size());
  std::vector<Seed> seeds;
  for (const DampedComponent& c : modes) {
    std::fill(mode.begin(), mode.end(), std::complex<double>(0.0, 0.0));
    add_component(basis, c, mode);
    for (std::size_t m = 0; m < frames.size(); ++m) frames[m] -= 2.0 * mode[m].real();
    seeds.push_back({c.frequency, std::abs(c.amplitude), c.decay / pi});
  }
  return scan(frames, onset.decay_start, frame_length(rate), rate, floor, seeds, above_floor_in_residual);
}

}  // namespace ondrel::refine
