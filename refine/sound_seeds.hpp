// Seeds for the refinement found in the sound itself, so that the refined
// model is a property of the sound and a given model only where the search
// starts.
//
// Method: short-time spectra at eleven resolutions, sub-band subspace fits.
// Frames of 1.45 ms to 1.49 s (64 to 65536 samples at 44.1 kHz, powers of
// two scaled with the rate; 4-term Blackman-Harris, zero-padded twice) are
// taken from the end of the attack on, an eighth of a frame apart, at most
// 32 of each length. At one bin, the spectra of successive frames form a
// slow complex signal in which every mode of the window's main lobe is an
// exact damped exponential: frame j holds c G(s) exp(s (t0 + j hop)) for a
// mode c exp(s t), whatever its bandwidth, as the window is the same in
// every frame. Each peak of the first frame that stands above the noise is
// then measured by a matrix pencil on the five padded bins around it (their
// sequences stacked, the model order from the singular values over the
// noise), which gives its modes' frequencies and decays from the whole run
// of frames in which it sounds, and parts the modes that one peak hides:
// close pairs a fraction of a bin apart, a weak mode on a stronger one's
// main lobe. The amplitude comes from the peak bin's share of the mode and
// the window's response G(s) to the mode as measured.
// Why not peaks of single spectra: a peak's width in one frame mixes the
// window and the decay, and two modes in one main lobe give one peak; the
// frame sequence tells decay and frequency apart at every resolution, for
// the cost of an FFT per frame shared by every peak and a small SVD per
// peak. Short frames catch wide modes (a 250 Hz-wide mode rings for 5 ms),
// long ones narrow and close modes. A resolution owns the modes whose
// bandwidth is at most 0.7 of its bins (the shortest owns every one), which
// decay over a few of its frames; a mode found at several resolutions is
// seeded from the longest that owns it, which measures it most finely.
//
// The threshold: a bin of noise alone has an exponential power of mean v,
// the floor's variance there times the window's energy (or twice what the
// frame's own lower quartile around the peak shows, where that is lower: the
// floor lies high where a sound never decays into its noise). A peak must
// pass (ln B + 3) v, B the bins searched at every resolution, so that noise
// gives a false peak in about one sound of twenty, and must still sound,
// over 4 v, nine frames on (noise's own later frames are independent of
// its first), or pass 4 nepers more. It must stand 6 dB over the lower
// quartile of its surroundings (a click's flat spectrum makes no peak), and
// within 80 dB of its frame's strongest (a noise-free sound's side lobes and
// rounding lie lower); its pencil's modes must explain its frames.
//
// Limits: a mode below the bin of the shortest frame that holds it (a
// 250 Hz-wide mode at 110 Hz, Q under 1) is not seeded; a weak wide mode
// inside a much stronger neighbour's main lobe at every resolution may not
// be either.
//
// Cost: linear in the sound up to the frames' reach (7.3 s of the longest
// frames; the rest of a long sound is never read): 0.14 s for a sound of
// 100 modes at 44.1 kHz, 4 s or 60 s long, 0.46 s at 384 kHz. Memory: one
// frame, its FFT and its powers, and the 5 peak bins of every frame for
// each peak.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "refine/band_plan.hpp"
#include "refine/noise_floor.hpp"
#include "refine/onset.hpp"

namespace ondrel::refine {

// Every mode that stands above the noise in x (sampled at rate Hz) from
// onset.decay_start on: frequency (Hz), bandwidth (Hz, at least 0) and
// amplitude (half the peak amplitude, linear, referred to the sound's frame 0
// as Seed has it: the amplitude measured at t0 times exp(pi bw t0)), one seed
// per mode, the strongest at decay_start first, at most max_seeds. A decay
// shorter than eight frames of the shortest length (120 samples at
// 44.1 kHz), silence, DC and a rate that is not positive give none; no seed
// holds a value that is not finite (a wide mode so late that its amplitude
// at frame 0 would overflow a double is left out). floor: the noise's
// variance per bin; an empty floor is taken as noise-free. Thread-safe.
std::vector<Seed> seeds_from_sound(std::span<const float> x, double rate, const Onset& onset,
                                   const NoiseFloor& floor, std::size_t max_seeds);

}  // namespace ondrel::refine
