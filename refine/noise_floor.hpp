// The noise of a recording, measured from the sound itself: the level of
// the quietest tenth of short frames at every frequency. A resonance's
// sound decays into this floor; where it does is where the fit's span ends.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace ondrel::refine {

struct NoiseFloor {
  double bin_hz = 0.0;
  // Per bin from 0 Hz: the variance per sample (sound units squared) of the
  // white noise that would have this level there.
  std::vector<double> variance;

  // The mean over the bins from low to high Hz (at least the nearest bin).
  double variance_between(double low, double high) const;
  // The median over every bin: one figure for the whole sound.
  double median_variance() const;
};

// Frames of up to 2048 samples (shorter for short sounds), 4-term
// Blackman-Harris window, half overlap; and, where the sound holds eight of
// them, frames 4 and 16 times longer, whose finer bins part close partials;
// at each frequency the lowest of their floors. In each bin the frame powers are ranked and the tenth
// percentile taken, scaled by the expected value of that rank for noise
// (powers of Gaussian noise are exponential), so that a sound that decays
// into noise in a tenth of its frames or more shows the noise itself, and
// one that never does shows a level above it (a span then ends early, never
// late). Each bin then takes the median of its +-12 neighbours, the level
// between partials, and those are averaged over +-4.
//
// No level is taken below what the file's samples resolve, so that no fit
// ever takes rounding for a sound: step is the spacing of an integer file's
// samples in sound units (2^-15 for 16 bits), whose rounding is white noise
// of variance step^2 / 12; 0 for a float file, whose rounding is relative,
// at most 2^-24 of each sample: variance 2^-46 / 12 of the sound's mean
// square (an ulp of 2^-23 of the sample's binade, uniform).
// The frames' powers are never held together: they are ranked in passes
// over the frames (bin_ranks.hpp), in 16 MiB at most whatever the sound's
// length; a sound of up to 47 s at 44.1 kHz takes one pass, ten minutes two.
NoiseFloor estimate_noise_floor(std::span<const float> x, double rate, double step = 0.0);

}  // namespace ondrel::refine
