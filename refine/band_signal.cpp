#include "refine/band_signal.hpp"

#include "refine/complex_steps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <Eigen/Core>

namespace ondrel::refine {

namespace {

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;
// Input samples a band's extraction makes at a time beyond the filter's
// length: 64 Ki samples, 1 MiB of shifted sound.
constexpr std::size_t block_inputs = 64 * 1024;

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

std::vector<double> BandSignal::noise_correlations() const {
  std::vector<double> rho;
  const double gain = noise_gain();
  if (!(gain > 0.0)) return rho;
  for (std::size_t lag = 0; lag * decimation < taps.size(); ++lag) rho.push_back(noise_correlation(lag) / gain);
  return rho;
}

namespace {

template <typename Sample>
BandSignal extract(std::span<const Sample> x, double rate, const BandSpec& spec) {
  BandSignal band;
  band.sound_rate = rate;
  band.centre = spec.centre;
  band.taps = low_pass(spec.half_width, 2.0 * spec.half_width, rate);
  // Decimated to at least 4 half-widths: the transition band (1 to 2
  // half-widths) stays where it is, and only the stop band, 74 dB down,
  // folds, onto the transition band and beyond it onto the passband.
  band.decimation = std::max<std::size_t>(1, std::size_t(std::floor(rate / (4.0 * spec.half_width))));
  band.rate = rate / double(band.decimation);
  band.onset = spec.onset;
  band.first = spec.onset + band.taps.size() - 1;
  const std::size_t end = spec.end == 0 ? x.size() : std::min(spec.end, x.size());
  if (end < band.first + 2 * band.decimation) return band;
  const std::size_t count = (end - 1 - band.first) / band.decimation + 1;

  // The shifted sound, its real and imaginary parts apart, made block by
  // block as the filter reaches it: a band of a long sound never holds more
  // of it than a block and the filter's length, whatever its span. The
  // phasor is stepped by multiplication and set from its exact phase every
  // 256 samples from the lowest, so its rounding never grows beyond a few
  // hundred steps'; each block goes on from the one before.
  const std::size_t length = band.taps.size();
  const std::size_t lowest = band.first >= length - 1 ? band.first - (length - 1) : 0;
  const double step = -2.0 * pi * spec.centre / rate;  // rad per input sample
  const double turn_re = std::cos(step), turn_im = std::sin(step);
  // Input sample k of the shifted sound lies at re(k - base); base stays a
  // multiple of align_step after lowest, so that every run the filter reads
  // has the alignment it would have in one buffer of the whole span, and
  // Eigen's vectorised sums add in the same order: the samples are those of
  // a whole-span extraction to the bit.
  constexpr std::size_t align_step = 8;
  const std::size_t capacity = std::min(block_inputs + length + align_step, end - lowest);
  Eigen::VectorXd re(static_cast<Eigen::Index>(capacity)), im(static_cast<Eigen::Index>(capacity));
  std::size_t base = lowest;  // input sample at re(0)
  std::size_t made = lowest;  // inputs from base up to this one are in re and im
  double p_re = 1.0, p_im = 0.0;
  const auto make_up_to = [&](std::size_t limit) {
    for (std::size_t k = made; k < limit; ++k) {
      if ((k - lowest) % 256 == 0) {
        p_re = std::cos(step * double(k));
        p_im = std::sin(step * double(k));
      }
      const double v = double(x[k]);
      re(Eigen::Index(k - base)) = v * p_re;
      im(Eigen::Index(k - base)) = v * p_im;
      const double next_re = p_re * turn_re - p_im * turn_im;
      p_im = p_re * turn_im + p_im * turn_re;
      p_re = next_re;
    }
    made = std::max(made, limit);
  };
  // The taps reversed, so that each band sample is two dot products of
  // contiguous runs (which Eigen vectorises).
  Eigen::VectorXd reversed(static_cast<Eigen::Index>(length));
  for (std::size_t j = 0; j < length; ++j) reversed(Eigen::Index(j)) = band.taps[length - 1 - j];
  band.samples.resize(count);
  for (std::size_t m = 0; m < count; ++m) {
    const std::size_t n = band.first + m * band.decimation;
    // Taps before the sound's first sample meet silence.
    const std::size_t reach = std::min(length - 1, n - lowest);
    const std::size_t oldest = n - reach;
    if (n >= made) {
      // Keep what this sample's taps still reach, from an aligned start
      // (a band's filter is longer than its decimation: the runs of two
      // samples overlap, and nothing between them is skipped), and make the
      // next block beside it.
      const std::size_t keep_from = std::min(made, lowest + (oldest - lowest) / align_step * align_step);
      const std::size_t kept = made - keep_from;
      if (keep_from > base && kept > 0) {
        const std::size_t from = keep_from - base;
        std::copy(re.data() + from, re.data() + from + kept, re.data());
        std::copy(im.data() + from, im.data() + from + kept, im.data());
      }
      base = keep_from;
      make_up_to(std::min(end, base + capacity));
    }
    const Eigen::Index from = Eigen::Index(oldest - base);
    const Eigen::Index taps = Eigen::Index(reach + 1);
    const auto h = reversed.tail(taps);
    band.samples[m] = Complex(h.dot(re.segment(from, taps)), h.dot(im.segment(from, taps)));
  }
  return band;
}

}  // namespace

BandSignal extract_band(std::span<const float> x, double rate, const BandSpec& spec) { return extract(x, rate, spec); }
BandSignal extract_band(std::span<const double> x, double rate, const BandSpec& spec) {
  return extract(x, rate, spec);
}

ExponentialGain BandBasis::gain(Complex s) const {
  const BandSignal& b = band_;
  const std::size_t length = b.taps.size();
  // Every sample is past the start-up (extract_band starts a band at
  // onset + L - 1): the filter passes the whole exponential, H(s) exp(s t)
  // with H(s) = sum_j h_j exp(-s j / r), and dH/ds = -sum_j (j / r) h_j
  // exp(-s j / r).
  const double r = b.sound_rate;
  const std::array<Complex, block> tap_powers = powers_of(std::exp(-s / r));
  Complex g = 0.0, dg = 0.0;
  for (std::size_t j0 = 0; j0 < length; j0 += block) {
    const std::size_t count = std::min(block, length - j0);
    Complex s0 = 0.0, s1 = 0.0;  // sum h_j x^i and sum i h_j x^i, j = j0 + i
    for (std::size_t i = 0; i < count; ++i) {
      const Complex w = b.taps[j0 + i] * tap_powers[i];
      s0 += w;
      s1 += double(i) * w;
    }
    const double lag = double(j0) / r;
    const Complex base = std::exp(-s * lag);
    g += base * s0;
    dg -= base * (lag * s0 + s1 / r);
  }
  return {g, dg};
}

double BandBasis::conjugate_shift() const { return 2.0 * (2.0 * pi * band_.centre); }

DampedComponent sound_component(const BandSignal& band, const DampedComponent& fitted) {
  return {fitted.frequency + band.centre, fitted.decay, fitted.amplitude};
}

}  // namespace ondrel::refine
