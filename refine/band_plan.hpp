// How a model's resonances are shared out among bands, each fitted on its
// own: a band owns a few neighbouring resonances of like bandwidth; what
// the other bands hold is taken out of the sound before it is fitted.
#pragma once

#include <cstddef>
#include <vector>

namespace ondrel::refine {

// A resonance of the model to refine: what the analysis measured.
struct Seed {
  double frequency = 0.0;  // Hz
  double amplitude = 0.0;  // linear, half the peak amplitude at time 0
  double bandwidth = 0.0;  // Hz
};

struct BandPlan {
  double centre = 0.0;      // Hz
  double half_width = 0.0;  // Hz
  std::vector<std::size_t> owned;     // indices of seeds, ascending frequency
};

// The widest half-width a band is given for one resonance, as a multiple of
// its bandwidth: the band filter is 5.5 / half_width seconds long and the
// fit skips that much of the decay after the onset; at 60 bandwidths that
// is 0.29 of the decay's time constant 1 / (pi bw), which costs the
// frequency and the bandwidth about 2 % of their information (the late
// samples hold most of it) and the amplitude more.
inline constexpr double half_width_per_bandwidth = 60.0;
inline constexpr double min_half_width = 10.0;    // Hz: the seed's own error, a fraction of a bin, stays inside
inline constexpr double max_half_width = 1500.0;  // Hz
inline constexpr std::size_t max_owned = 6;       // resonances per band
// Resonances of bands whose modes overlap that the refinement fits as one
// band (a cluster): apart, two bands would each take the other's modes for
// their own.
inline constexpr std::size_t max_overlapping = 12;

// The half-width a band gives a resonance of this bandwidth (Hz) in a sound
// at rate Hz.
double half_width_for(double bandwidth, double rate);

// Seeds need not be sorted. Every seed is owned by exactly one band. Bands
// come in ascending frequency. rate: the sound's, Hz.
std::vector<BandPlan> plan_bands(const std::vector<Seed>& seeds, double rate);

}  // namespace ondrel::refine
