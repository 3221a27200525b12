// The records and steps of a refinement that its parts share: a band of
// the sound with the resonances it owns, the context every band reads, and
// the steps that fit, judge and search one band. Internal to the library.
#pragma once

#include <complex>
#include <cstddef>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "refine/band_plan.hpp"
#include "refine/band_signal.hpp"
#include "refine/damped_fit.hpp"
#include "refine/noise_floor.hpp"
#include "refine/onset.hpp"
#include "refine/refinement.hpp"

namespace ondrel::refine::detail {

using Complex = std::complex<double>;
inline constexpr double pi = std::numbers::pi;

// The first sweep and one more, on the sound less every other band's
// modes: a third moved no generated-sound figure (recall, pairs, coverage)
// and took a fifth of the time.
inline constexpr int sweeps = 2;
inline constexpr int max_extra_per_band = 3;
// Two components closer than a quarter of the wider one's bandwidth, and of
// bandwidths within half of it, are one mode: in noise, no recording tells
// such a pair from a single mode, and the fit splits the mode's amplitude
// between them, the two largely cancelling.
inline constexpr double twin_spacing = 0.25;
inline constexpr double twin_width_difference = 0.5;

// One fitted component in the sound's frame.
struct Estimate {
  DampedComponent mode;  // frequency Hz (sound), decay 1/s, amplitude at time 0
  ComponentSpread spread;
  std::optional<std::size_t> source;
  std::optional<std::size_t> split_from;
  bool fitted = false;  // false: the seed as the model had it
  // For a seed kept as it was: its amplitude over its standard deviation at
  // the seed's own frequency and decay, which the pruning judges.
  std::optional<double> kept_significance;
  double reach = 0.0;  // the amplitude ratio the seed could reach as a mode
};

struct Band {
  BandPlan plan;
  BandSignal signal;
  std::vector<double> rho;
  double expected_noise = 0.0;  // E|w|^2 per band sample from the noise floor
  double leak_variance = 0.0;   // E|w|^2 per band sample of other bands' modes through the stop band
  std::vector<Estimate> owned;
  std::vector<Complex> data;  // the band of the sound less every other band's modes
  // The other bands' fitted modes, as the order of the work lets this band
  // see them: what extract takes out of its share of the sound.
  std::vector<DampedComponent> known;
  BandSignal raw;             // the band of the sound itself, kept while its width and span serve
  std::size_t raw_end = 0;    // input sample past raw's span
  double noise_variance = 0.0;
  // The last fit's residual level over the noise the floor expects in the
  // band (expected_noise): 1 for a fit that leaves only noise.
  double misfit = 1.0;
  std::vector<Complex> residual;  // of the last fit of data, while it holds for owned
  // The seeds (their index) this band found to be noise, the strike or no
  // resonance at all: unlike those a fit only could not place, they do not
  // stay with their seed's values.
  std::vector<std::size_t> rejected;
  bool converged = false;
  bool too_short = false;  // the first sweep found too few samples in its span to fit
  double strength = 0.0;  // energy of its strongest seed: the order of the fits
  std::size_t index = 0;  // in the refinement's list of bands
  std::vector<std::string> notes;
};

struct Context {
  std::span<const float> x;
  double rate = 0.0;
  const std::vector<Seed>* seeds = nullptr;
  NoiseFloor floor;
  Onset onset;
  RefineOptions options;
  double threshold = 0.0;  // significance a resonance needs
  double searches = 0.0;   // residual searches over all bands, for their look-elsewhere
  double peak = 0.0;       // largest |sample| of the sound
  double onset_time = 0.0;  // s
  // Every band's fitted resonances before the residual search, by band
  // index: where a band's search must not add what another band holds.
  struct Claim {
    double frequency, bandwidth;  // Hz
    std::size_t band;
  };
  std::vector<Claim> claims;
};

// Two components closer than twin_spacing of the wider one's bandwidth,
// with bandwidths within twin_width_difference of it, are one mode. A span
// of span seconds resolves no bandwidth below 1 / span: two undamped
// components a twentieth of a hertz apart over 4 s are one tone split in
// two, their amplitudes large and opposed, not two modes.
bool are_twins(const DampedComponent& a, const DampedComponent& b, double span);

// The band's fitted modes (those it holds as the model had them left out):
// what it takes out of the other bands' shares of the sound.
std::vector<DampedComponent> fitted_modes(const Band& band);

std::string hz(double f);
double cost_of(const std::vector<Complex>& r);
DampedComponent seed_component(const Seed& s);
// A resonance decays: a component whose fit grows by more than twice its
// deviation is the fit of something else; one within it of 0 is an
// undamped tone, of decay 0.
bool grows(const Estimate& e);
// The factor by which a fit's deviations grow when its residual level
// (noise_variance, E|w|^2) lies below the least level the band can tell:
// the recording's noise there (floored at the file's resolution) and what
// the modes of other bands leak through the filter's stop band. A
// noise-free sound's rounding, or a strong mode's leak folded into a far
// band, is then no mode.
double floored_spread(const Band& band, double noise_variance);
// A resonance's amplitude over its standard deviation (for one kept as the
// model had it, as judged at the seed's own frequency and decay). The
// deviations are the fit's, widened where the band misfits and floored as
// floored_spread says: judged by them, a mode of a band that misfits
// (modes missing, a decay of two slopes) may fall below the threshold. It
// is not lost for that: a seed that no fit places stays as it was
// (refine_model).
double significance(const Band& band, const Estimate& e);

// The band's data: its share of the sound, filtered once for a width and
// span, less every known mode of the other bands within its reach.
void extract(const Context& ctx, Band& band);
// Fits seeds (sound frame) to data; the fit in the sound frame, or none.
std::optional<DampedFit> fit_in_band(const Band& band, const std::vector<Complex>& data,
                                     const std::vector<DampedComponent>& seeds);
// The fit's components, spreads and residual, as the band's first count owned.
void store(Band& band, const DampedFit& fit, std::size_t count);
// Whether extra more components (four real unknowns each) buy their place
// (BIC).
bool information_prefers(const Band& band, double cost_without, double cost_with, std::size_t extra = 1);

// A seed's amplitude over its standard deviation in the band's noise (the
// floor and the leak, not the residual) at its own frequency and decay,
// beside the band's fitted modes, on the band's data: whether the sound
// holds it where no fit placed it. 0 outside the band's passband or
// for a band that did not converge.
double seed_significance(const Band& band, const Seed& seed);

// The estimates of a fit not started from the band's own (from poles, or
// from several bands' at once), in the fit's order: each owned resonance
// passes what it was (its seed, a split) to the component nearest it; the
// others are new.
std::vector<Estimate> carried_over(const std::vector<Estimate>& owned, const DampedFit& fit);

// The band's misfit (as a fit's store sets it) with components held at
// their frequencies and decays and only their amplitudes solved: cheap, no
// search, and what a fit started from them leaves at worst.
double misfit_at(const Band& band, const std::vector<DampedComponent>& components);

// Sweep 1: the owned resonances from the seeds, on the sound less what the
// stronger bands found.
void first_fit(const Context& ctx, Band& band);
// Sweeps 2 and later; true when a frequency moved by a tenth of its deviation.
bool next_fit(const Context& ctx, Band& band);
// The band made again for the width its significant modes have.
void suit_width(const Context& ctx, Band& band);
// Drops the owned resonances below the threshold and refits the rest;
// false when nothing was dropped.
bool prune(double threshold, Band& band);
// Drops what the band cannot hold (left its passband, too wide, too loud at
// the onset, twins).
void drop_wanderers(const Context& ctx, Band& band);
// One more mode from the band's residual, or a pair for one resonance;
// true when one was added.
bool search_residual(const Context& ctx, Band& band);
// A band whose fit leaves well above the noise, fitted again from its
// samples' own poles at its order and up to two more; true when that fit
// is preferred and every component of it is a significant resonance the
// band holds.
bool restart_from_poles(const Context& ctx, Band& band);
// A band made of several that misfit, fitted whole on the sound less every
// other band: from its modes as they stand or from its samples' poles,
// whichever held as they are (amplitudes alone solved) misfits less, then
// restarted from poles. No search is run unless that held misfit stands
// within screen times least's excess over the noise (least: the least
// misfit among the bands it was made of); true when the fit leaves at most
// excess of it.
bool fit_whole(const Context& ctx, Band& band, double least, double screen, double excess);

}  // namespace ondrel::refine::detail
