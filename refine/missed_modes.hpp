// Modes the analysis can miss: wide ones, which ring out within tens of
// milliseconds of the attack, before or between the two windows it reads.
// No band exists where no seed lies, so no band's residual search can find
// them; the short-time spectrum just after the attack shows them plainly.
#pragma once

#include <span>
#include <vector>

#include "refine/band_plan.hpp"
#include "refine/damped_fit.hpp"
#include "refine/noise_floor.hpp"
#include "refine/onset.hpp"

namespace ondrel::refine {

// Peaks of the spectrum of a frame from the end of the attack (4-term
// Blackman-Harris, 4096 samples at 44.1 kHz, scaled with the rate) that
// stand 20 dB above the floor, fall by the next quarter frame as a mode of
// 4 to 60 Hz bandwidth does, and that no seed of a quarter of their size
// there lies near (2 bins, and 1.5 bandwidths of either). Seeds for them: the peak's frequency, the
// bandwidth its fall gives, the amplitude at the sound's time 0; the
// strongest first, at most 16.
std::vector<Seed> find_missed_modes(std::span<const float> x, double rate, const Onset& onset,
                                    const NoiseFloor& floor, const std::vector<Seed>& seeds);

// The same in what the fitted modes (frequency Hz, decay 1/s, amplitude c
// at the sound's time 0: 2 Re(c exp(s t))) leave of the frames, with peaks
// 10 dB above the noise: wide modes that a stronger one's main lobe hid, or
// that the analysis reported only as a noise peak there, which no seed of a
// quarter of their size explains.
// The fitted modes near a peak explain it as seeds do.
std::vector<Seed> find_missed_modes(std::span<const float> x, double rate, const Onset& onset,
                                    const NoiseFloor& floor, const std::vector<DampedComponent>& modes);

}  // namespace ondrel::refine
