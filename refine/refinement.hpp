// A model refined against the whole decay of its sound: every resonance's
// frequency, bandwidth, amplitude and phase fitted in its band, with one
// standard deviation each, resonances the model lacks found in the
// residual, and those the sound does not support pruned.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "refine/band_plan.hpp"
#include "refine/progress.hpp"

namespace ondrel::refine {

struct RefineOptions {
  // Seed from the sound itself too, and search each band's residual for
  // modes the model lacks, pairs among them; off, a given model is refined
  // as it stands (the sound's own seeds only when none is given).
  bool split = true;
  bool prune = true;  // drop resonances the sound does not hold significantly
  unsigned jobs = 0;  // bands fitted at once; 0: one per core
  // Chance that one resonance of pure noise survives the pruning, over all
  // candidates a refinement tries.
  double false_alarm = 0.01;
  // The spacing of the file's samples in sound units (2^-15 for 16-bit
  // PCM); 0 for float samples, whose rounding is relative. No noise is
  // taken below it (estimate_noise_floor).
  double resolution = 0.0;
  // Where the seeds' amplitudes are, s from the sound's first frame: a
  // refined model's onset, 0 for ondrel's.
  double seeds_at_s = 0.0;
  // The most seeds taken from the sound itself (sound_seeds.hpp), the
  // strongest; 0: only the given model's.
  std::size_t sound_seeds = 2000;
  // Told as each band of each phase is done (refine/progress.hpp); none:
  // nothing is told.
  ProgressReport progress;
};

struct RefinedResonance {
  double frequency = 0.0;  // Hz
  double amplitude = 0.0;  // linear: the mode is 2 a exp(-pi bw t) sin(2 pi f t + phase), t from the onset
  double bandwidth = 0.0;  // Hz
  double phase = 0.0;      // rad, at the onset
  // One standard deviation each; none for a resonance kept as the model had
  // it (its band did not converge).
  std::optional<double> frequency_std, amplitude_std, bandwidth_std;
  std::optional<std::size_t> source;      // the given seed it was fitted from; none for the sound's own or the residual's
  std::optional<std::size_t> split_from;  // the seed found to be two resonances
};

// How well a band's fit describes its share of the sound: the residual's
// RMS over the RMS the recording's noise gives there (1 for a fit that
// leaves nothing but noise; more where modes are missing, a decay has two
// slopes, or the strike lingers).
struct FitBand {
  double low_hz = 0.0, high_hz = 0.0;  // the passband
  double residual_over_noise = 0.0;
};

struct Refinement {
  std::vector<RefinedResonance> resonances;  // ascending frequency
  // Components of the fit that are the strike (strike.hpp), ascending
  // frequency: not in resonances.
  std::vector<RefinedResonance> strike;
  double span_start = 0.0;  // s from the sound's first frame: the earliest sample any band fitted
  double span_end = 0.0;    // s from the sound's first frame: past the latest
  // The whole fit's residual RMS over the noise's, their energies summed
  // over the bands' fitted spans (the program replaces it with the
  // model's as it plays), and each converged band's own figure (ascending
  // frequency). Where a band misfits, its deviations are widened by it.
  double residual_over_noise = 0.0;
  std::vector<FitBand> fit_bands;
  double noise_rms = 0.0;   // of the sound's noise per sample, the median over frequency
  double noise_power = 0.0; // variance per sample of the sound's noise, the median's level at every frequency
  // Where the modes start, s and frames from the sound's first frame:
  // every amplitude and phase is the value there, and the model is silent
  // before it.
  double onset = 0.0;
  std::size_t onset_frame = 0;
  // Where the sound starts again, s from its first frame (later_onsets):
  // the model describes the first note, fitted up to the first of them.
  std::vector<double> later_onsets_s;
  double significance_threshold = 0.0;  // amplitude / its standard deviation that a resonance needs
  std::vector<std::string> notes;  // what a verbose run reports, band by band
  std::size_t sound_seeds = 0;      // seeds found in the sound itself
  std::size_t bands = 0;            // fitted in all, those of the residual's wide modes too
  std::size_t converged_bands = 0;  // whose fit converged: none, and nothing was refined
  std::size_t short_bands = 0;      // whose span held too few samples to fit at all
};

// The fewest frames of a sound at rate Hz in which any band fits one mode:
// the widest band's filter (5.5 / half-width seconds) and four of its
// decimated samples after it, from an onset at frame 0. At 44.1 kHz, 184
// frames (4.2 ms); a narrower band needs more.
std::size_t min_frames_to_fit(double rate);

// x: the sound, at rate Hz; the seeds' amplitudes are at options.seeds_at_s.
// Seeds with a frequency outside (0, rate / 2)
// or values that are not finite are the caller's to refuse. Never throws
// for a band that does not converge: its seeds come back unchanged, with a
// note.
Refinement refine_model(std::span<const float> x, double rate, const std::vector<Seed>& seeds,
                        const RefineOptions& options = {});

}  // namespace ondrel::refine
