// Where a recorded resonance starts to ring freely. A model of free decays
// holds from the end of the attack on: before the onset the recording holds
// silence or noise, and the first milliseconds after it the strike itself,
// which no sum of decaying modes describes.
#pragma once

#include <cstddef>
#include <span>

namespace ondrel::refine {

struct Onset {
  std::size_t onset = 0;        // first sample clearly above the noise: where the modes start
  std::size_t decay_start = 0;  // where the attack has ended, within 50 ms of it
};

// noise_variance: of the sound's noise per sample. The onset is the first
// sample whose magnitude passes both 1 % of the peak (-40 dB) and five noise
// standard deviations; the decay is taken to start at the first of the
// fifty milliseconds from there whose peak magnitude comes within 1 dB of
// the loudest of them.
Onset find_onset(std::span<const float> x, double rate, double noise_variance);

}  // namespace ondrel::refine
