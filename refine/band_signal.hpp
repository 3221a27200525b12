// One band of a real sound as a complex signal of its own: shifted down by
// the band's centre, low-passed and decimated, so that the modes of the band
// become a few damped exponentials sampled slowly enough for the fit to take
// the whole decay at once.
//
// The low-pass is a linear-phase FIR filter of L taps, and the band signal
// starts only where the filter has the sound under its whole length: for a
// damped exponential c z^n of the shifted sound (z = exp((-decay + i 2 pi df)
// / rate)) every band sample is then exactly c H(z) z^n, H(z) = sum h_j
// z^-j, with no start-up transient to model. mode_amplitude undoes H(z) and
// the shift in time.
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
};

struct BandSignal {
  std::vector<std::complex<double>> samples;
  double rate = 0.0;        // Hz, after decimation
  double start_time = 0.0;  // s: the sound's time of the first band sample
  double centre = 0.0;      // Hz
  std::vector<double> taps;  // the low-pass, h_0 .. h_{L-1}
  double sound_rate = 0.0;   // Hz
  std::size_t decimation = 1;

  // E|w|^2 of the band samples for white noise of unit variance in the
  // sound: sum h_j^2.
  double noise_gain() const;
  // E[w_m conj(w_{m-lag})] for white noise of unit variance in the sound:
  // sum_j h_j h_{j - lag D} (the shift of white noise is white). The band keeps
  // a margin around its passband, so neighbouring samples are correlated;
  // a fit that weighs them as independent must whiten them with this.
  double noise_correlation(std::size_t lag) const;
};

// The band of x (sampled at rate Hz) that spec names. The filter passes
// half_width flat, stops beyond 2 half_width and is decimated to a rate of
// about 8 half_width, where its stop band lies outside the decimated
// Nyquist band: nothing from outside the band folds into it. Needs more
// samples than the filter is long; returns no samples otherwise.
BandSignal extract_band(std::span<const float> x, double rate, const BandSpec& spec);

// A fitted component of the band as the sound's mode: frequency in the
// sound's frame (Hz), decay (1/s) and the complex amplitude c at time 0 of
// the sound of its positive-frequency part, so that the real mode is
// 2 |c| exp(-decay t) sin(2 pi f t + arg(c) + pi / 2).
DampedComponent sound_component(const BandSignal& band, const DampedComponent& fitted);

}  // namespace ondrel::refine
