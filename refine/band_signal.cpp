#include "refine/band_signal.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::refine {

namespace {

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// A windowed-sinc low-pass of odd length: cut-off halfway between the pass
// and stop edges, Blackman window (stop band near -74 dB, the transition
// about 5.5 / L of the rate wide), taps summing to 1 so the passband gain
// is 1.
std::vector<double> low_pass(double pass_hz, double stop_hz, double rate) {
  const double transition = (stop_hz - pass_hz) / rate;
  std::size_t length = std::size_t(std::ceil(5.5 / transition)) | 1u;
  length = std::max<std::size_t>(length, 3);
  const double cutoff = (pass_hz + stop_hz) / 2.0 / rate;  // cycles per sample
  const double middle = double(length - 1) / 2.0;
  std::vector<double> h(length);
  double sum = 0.0;
  for (std::size_t j = 0; j < length; ++j) {
    const double t = double(j) - middle;
    const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * t) / (pi * t);
    const double w = 0.42 - 0.5 * std::cos(2.0 * pi * double(j) / double(length - 1)) +
                     0.08 * std::cos(4.0 * pi * double(j) / double(length - 1));
    h[j] = sinc * w;
    sum += h[j];
  }
  for (double& v : h) v /= sum;
  return h;
}

}  // namespace

double BandSignal::noise_gain() const {
  double g = 0.0;
  for (const double v : taps) g += v * v;
  return g;
}

double BandSignal::noise_correlation(std::size_t lag) const {
  const std::size_t shift = lag * decimation;
  double sum = 0.0;
  for (std::size_t j = shift; j < taps.size(); ++j) sum += taps[j] * taps[j - shift];
  // White noise stays white when shifted, so the shift adds no phase.
  return sum;
}

BandSignal extract_band(std::span<const float> x, double rate, const BandSpec& spec) {
  BandSignal band;
  band.sound_rate = rate;
  band.centre = spec.centre;
  const double pass = spec.half_width;
  const double stop = 2.0 * spec.half_width;
  band.taps = low_pass(pass, stop, rate);
  // Decimated to about 8 half-widths: the stop edge (2 half-widths) stays
  // well inside the decimated Nyquist band (4 half-widths).
  band.decimation = std::max<std::size_t>(1, std::size_t(std::floor(rate / (8.0 * spec.half_width))));
  band.rate = rate / double(band.decimation);
  const std::size_t length = band.taps.size();
  if (x.size() <= length) return band;

  // Output m covers input samples first + m D - j, j = 0 .. L-1, with
  // first = L - 1: never before the sound's first sample.
  const std::size_t first = length - 1;
  const std::size_t count = (x.size() - 1 - first) / band.decimation + 1;
  band.samples.resize(count);
  const double step = -2.0 * pi * spec.centre / rate;  // rad per input sample
  for (std::size_t m = 0; m < count; ++m) {
    const std::size_t n = first + m * band.decimation;
    Complex acc = 0.0;
    for (std::size_t j = 0; j < length; ++j) {
      const std::size_t k = n - j;
      // The shift by its exact phase at every sample: no rounding drift.
      acc += band.taps[j] * double(x[k]) * std::polar(1.0, step * double(k));
    }
    band.samples[m] = acc;
  }
  band.start_time = double(first) / rate;
  return band;
}

DampedComponent sound_component(const BandSignal& band, const DampedComponent& fitted) {
  DampedComponent c;
  c.frequency = fitted.frequency + band.centre;
  c.decay = fitted.decay;
  // Band sample 0 is c H(z) z^(L-1) in the shifted sound's terms, with z the
  // component's step per input sample; H(z) = sum h_j z^-j.
  const Complex z = std::exp(Complex(-fitted.decay, 2.0 * pi * fitted.frequency) / band.sound_rate);
  Complex h = 0.0;
  Complex z_inverse_power = 1.0;
  for (const double tap : band.taps) {
    h += tap * z_inverse_power;
    z_inverse_power /= z;
  }
  const std::size_t first = band.taps.size() - 1;
  // The shift's phase is 0 at the sound's first sample, so the shifted
  // amplitude at time 0 is the sound's own.
  c.amplitude = fitted.amplitude / (h * std::pow(z, double(first)));
  return c;
}

}  // namespace ondrel::refine
