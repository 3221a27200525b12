// One band of a real sound as a complex signal of its own: shifted down by
// the band's centre, low-passed and decimated, so that the modes of the band
// become a few damped exponentials sampled slowly enough for the fit to take
// the whole decay at once.
//
// The low-pass is a linear-phase FIR filter of L taps. The band's modes are
// taken to start at the sound's onset, and the band signal starts L - 1
// samples later, where the filter has the onset wholly behind it: while the
// filter still reaches over the onset, its partial sums pass every mode of
// the sound, in the band or not, that starts there (a linear-phase
// low-pass's taps are largest in its middle, so this lasts nearly its whole
// length), and the attack of a real sound with them. Beyond, band sample m
// of a mode is exactly c H(s) exp(s t_m). What is skipped is made small by
// the band's width: the filter is 5.5 / half_width seconds long.
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "refine/damped_fit.hpp"

namespace ondrel::refine {

struct BandSpec {
  double centre = 0.0;      // Hz: shifted to 0
  double half_width = 0.0;  // Hz: the passband runs from centre - half_width to centre + half_width
  std::size_t onset = 0;    // input sample where the band's modes start
  std::size_t end = 0;      // input sample past the last one used; 0: the end of the sound
};

struct BandSignal {
  std::vector<std::complex<double>> samples;
  double rate = 0.0;         // Hz, after decimation
  double centre = 0.0;       // Hz
  std::vector<double> taps;  // the low-pass, h_0 .. h_{L-1}
  double sound_rate = 0.0;   // Hz
  std::size_t decimation = 1;
  std::size_t onset = 0;  // input sample where the modes start
  std::size_t first = 0;  // input sample of band sample 0 (its newest tap): onset + L - 1

  // The sound's time of band sample m (s).
  double time_of(std::size_t m) const { return double(first + m * decimation) / sound_rate; }
  // E|w|^2 of the band samples for white noise of unit variance in the
  // sound: sum h_j^2.
  double noise_gain() const;
  // E[w_m conj(w_{m-lag})] for white noise of unit variance in the sound:
  // sum_j h_j h_{j - lag D} (the shift of white noise is white).
  double noise_correlation(std::size_t lag) const;
  // noise_correlation(lag) / noise_gain() for every lag at which the
  // filter's taps still overlap: what the fit takes as the noise's
  // correlation.
  std::vector<double> noise_correlations() const;
};

// The band of x (sampled at rate Hz) that spec names, from spec.onset +
// L - 1 to spec.end. The filter passes half_width flat, stops beyond 2 half_width and
// is decimated to a rate of at least 4 half_width: the passband and the
// transition band keep their place, and only the stop band, 74 dB down,
// folds onto them. Returns no samples when the span holds fewer than two.
// The shifted sound is made block by block as the filter reaches it: beside
// the band's samples an extraction holds 64 Ki inputs and the filter's
// length (two doubles each), whatever the span.
BandSignal extract_band(std::span<const float> x, double rate, const BandSpec& spec);
BandSignal extract_band(std::span<const double> x, double rate, const BandSpec& spec);

// The model's columns on a band signal: the band filter applied to
// c exp(s t) + conj(c) exp(conj(s) t) (shifted) that starts at band.onset,
// exactly, for samples past the filter's start-up (from onset + L - 1, where
// extract_band starts every band); the negative-frequency half lies in the
// stop band and leaves a trace far below the noise, which is modelled all
// the same.
// s is in the band's shifted frame; the amplitude c is the shifted sound's at
// time 0 of the sound, which the shift (phase 0 at the first sample) leaves
// equal to the sound's own.
class BandBasis final : public ExponentialBasis {
 public:
  explicit BandBasis(const BandSignal& band) : band_(band) {}
  std::size_t samples() const override { return band_.samples.size(); }
  SampleClock clock() const override { return {band_.first, band_.decimation, band_.sound_rate}; }
  // H(s) = sum_j h_j exp(-s j / r) and its derivative.
  ExponentialGain gain(std::complex<double> s) const override;
  // The real mode's negative-frequency half lies 2 centre below its
  // positive half in the shifted frame.
  bool has_conjugate() const override { return true; }
  double conjugate_shift() const override;

 private:
  const BandSignal& band_;
};

// A component fitted with BandBasis as the sound's mode: frequency in the
// sound's frame (Hz), decay (1/s) and the complex amplitude c at time 0 of
// the sound of its positive-frequency part, so that the real mode is
// 2 |c| exp(-decay t) sin(2 pi f t + arg(c) + pi / 2).
DampedComponent sound_component(const BandSignal& band, const DampedComponent& fitted);

}  // namespace ondrel::refine
