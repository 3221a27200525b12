#include "refine/refinement.hpp"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <exception>
#include <mutex>
#include <numbers>
#include <sstream>
#include <thread>

#include "refine/band_signal.hpp"
#include "refine/damped_fit.hpp"
#include "refine/missed_modes.hpp"
#include "refine/noise_floor.hpp"
#include "refine/onset.hpp"
#include "refine/schedule.hpp"

namespace ondrel::refine {

namespace {

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// The span of a band ends where the last of its owned resonances has fallen
// this far below the band's noise: beyond, the samples hold less than a
// hundredth of the frequency's information even at 20 dB SNR.
constexpr double span_end_below_noise = 0.1;  // amplitude ratio, -20 dB
constexpr double min_span_seconds = 0.05;
constexpr std::size_t min_band_samples = 64;
// The first sweep and one more, on the sound less every other band's
// modes: a third moved no generated-sound figure (recall, pairs, coverage)
// and took a fifth of the time.
constexpr int sweeps = 2;
constexpr int max_extra_per_band = 3;
// Two components closer than a quarter of the wider one's bandwidth, and of
// bandwidths within half of it, are one mode: in noise, no recording tells
// such a pair from a single mode, and the fit splits the mode's amplitude
// between them, the two largely cancelling.
constexpr double twin_spacing = 0.25;
constexpr double twin_width_difference = 0.5;
// A band is made again narrower when its significant modes want less than
// this fraction of its half-width; the bands' planner keeps owned
// resonances within owned_offset half-widths of the centre.
constexpr double narrowing_ratio = 2.0;
constexpr double owned_offset = 0.8;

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
  std::vector<Estimate> owned;
  std::vector<Complex> data;  // the band of the sound less every other band's modes
  // The other bands' fitted modes, as the order of the work lets this band
  // see them: what extract takes out of its share of the sound.
  std::vector<DampedComponent> known;
  BandSignal raw;             // the band of the sound itself, kept while its width and span serve
  std::size_t raw_end = 0;    // input sample past raw's span
  double noise_variance = 0.0;
  std::vector<Complex> residual;  // of the last fit of data, while it holds for owned
  bool converged = false;
  double strength = 0.0;  // energy of its strongest seed: the order of the fits
  std::size_t index = 0;  // in the refinement's list of bands
  std::vector<std::string> notes;
};

std::string hz(double f) {
  std::ostringstream s;
  s.precision(6);
  s << f << " Hz";
  return s.str();
}

DampedComponent shifted(const Band& band, const DampedComponent& c) {
  return {c.frequency - band.signal.centre, c.decay, c.amplitude};
}

// The band's samples of components given in the sound's frame.
std::vector<Complex> band_samples_of(const Band& band, const std::vector<DampedComponent>& comps) {
  const std::size_t n = band.signal.samples.size();
  std::vector<Complex> sum(n), phi(n), dphi(n), psi(n), dpsi(n);
  const BandBasis basis(band.signal);
  for (const DampedComponent& c : comps) {
    const Complex s(-c.decay, 2.0 * pi * (c.frequency - band.signal.centre));
    basis.columns(s, phi, dphi);
    basis.columns(std::conj(s) - Complex(0.0, basis.conjugate_shift()), psi, dpsi);
    for (std::size_t m = 0; m < n; ++m) sum[m] += c.amplitude * phi[m] + std::conj(c.amplitude) * psi[m];
  }
  return sum;
}

double cost_of(const std::vector<Complex>& r) {
  double c = 0.0;
  for (const Complex& v : r) c += std::norm(v);
  return c;
}

struct Context {
  std::span<const float> x;
  double rate = 0.0;
  const std::vector<Seed>* seeds = nullptr;
  NoiseFloor floor;
  Onset onset;
  RefineOptions options;
  double threshold = 0.0;  // significance a resonance needs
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

// Input samples [start, end) of a band: from the end of the attack, and
// past the filter's length after the onset, to where the owned resonances
// have decayed into the noise.
std::pair<std::size_t, std::size_t> span_of(const Context& ctx, const BandPlan& plan,
                                            const std::vector<Estimate>& owned, double band_noise_sd,
                                            std::size_t filter_length) {
  const std::size_t start = std::max(ctx.onset.onset + filter_length - 1, ctx.onset.decay_start);
  double end_time = double(start) / ctx.rate + min_span_seconds;
  for (const Estimate& e : owned) {
    const double a = std::abs(e.mode.amplitude);
    const double d = e.mode.decay;
    if (d <= 1e-9) {
      end_time = double(ctx.x.size()) / ctx.rate;
      break;
    }
    const double ratio = a / (span_end_below_noise * band_noise_sd);
    if (ratio > 1.0) end_time = std::max(end_time, double(start) / ctx.rate + std::log(ratio) / d);
  }
  const double decimated = ctx.rate / std::max(1.0, std::floor(ctx.rate / (4.0 * plan.half_width)));
  end_time = std::max(end_time, double(start) / ctx.rate + double(min_band_samples) / decimated);
  const std::size_t end = std::size_t(std::min(double(ctx.x.size()), std::ceil(end_time * ctx.rate)));
  return {start, std::max(end, start)};
}

void extract(const Context& ctx, Band& band) {
  // The filter's length is that of the band's taps; extract once to learn it.
  const BandSpec probe{band.plan.centre, band.plan.half_width, ctx.onset.onset, ctx.onset.onset + 1};
  const BandSignal taps_only = extract_band(ctx.x, ctx.rate, probe);
  const std::size_t length = taps_only.taps.size();
  const double gain = taps_only.noise_gain();
  const double variance =
      ctx.floor.variance_between(band.plan.centre - band.plan.half_width, band.plan.centre + band.plan.half_width);
  band.expected_noise = variance * gain;
  const auto [start, end] = span_of(ctx, band.plan, band.owned, std::sqrt(band.expected_noise), length);
  // The band of the sound is filtered once for a width and kept: a shorter
  // span is a prefix of it. Filtering is the costly part (44 taps per
  // input sample of the span); what the other bands hold is taken out in
  // the band's own terms, through the basis, at a cost of the filter's
  // length plus the band's samples per mode.
  const bool cached = !band.raw.taps.empty() && band.raw.centre == band.plan.centre &&
                      band.raw.taps.size() == length && band.raw_end >= end;
  if (!cached) {
    const BandSpec spec{band.plan.centre, band.plan.half_width, ctx.onset.onset, end};
    band.raw = extract_band(ctx.x, ctx.rate, spec);
    band.raw_end = end;
    // Started later than the filter needs: drop band samples before start.
    if (start > band.raw.first && !band.raw.samples.empty()) {
      const std::size_t drop =
          std::min(band.raw.samples.size(), (start - band.raw.first + band.raw.decimation - 1) / band.raw.decimation);
      band.raw.samples.erase(band.raw.samples.begin(), band.raw.samples.begin() + std::ptrdiff_t(drop));
      band.raw.first += drop * band.raw.decimation;
    }
  }
  band.signal = band.raw;
  if (cached && end > band.signal.first) {
    const std::size_t count = std::min(band.signal.samples.size(), (end - 1 - band.signal.first) / band.signal.decimation + 1);
    band.signal.samples.resize(count);
  }
  band.rho = band.signal.noise_correlations();
  band.data = band.signal.samples;
  // The other bands' modes within reach: 2.5 half-widths from the centre,
  // where the filter has them at -74 dB or less, or their mirror images.
  std::vector<DampedComponent> others;
  const double reach = 2.5 * band.plan.half_width;
  for (const DampedComponent& k : band.known) {
    if (std::abs(k.frequency - band.plan.centre) < reach || std::abs(k.frequency + band.plan.centre) < reach) {
      others.push_back(k);
    }
  }
  if (!others.empty() && !band.data.empty()) {
    const std::vector<Complex> out = band_samples_of(band, others);
    for (std::size_t m = 0; m < band.data.size(); ++m) band.data[m] -= out[m];
  }
}

FitOptions fit_options(const Band& band) {
  FitOptions o;
  o.noise_correlation = band.rho;
  // The passband, and the widest mode a band of this width holds.
  o.max_frequency = band.plan.half_width;
  o.max_decay = 2.0 * pi * band.plan.half_width;
  return o;
}

// The noise level where the band's modes are, from the residual's part in
// the passband. A band keeps a transition band either side, to twice its
// half-width, where what the neighbouring bands leave of their modes, and
// modes no band holds, pass in part; the fit cannot take them (its
// components stay in the passband), and over the whole band they would
// raise the level, and every deviation with it. In expectation the
// passband holds share of the noise's power less what the fit took of it
// (tr(A^-1 B) / 2 samples' worth, all in the passband).
double passband_noise_variance(const Band& band, const DampedFit& fit) {
  const std::size_t n = fit.residual.size();
  if (n < 16 || !(fit.noise_variance > 0.0)) return fit.noise_variance;
  const double x = band.plan.half_width / band.signal.rate;  // the passband's edge, cycles per sample
  double share = 2.0 * x;  // (1 / rate) times the integral of the noise spectrum over the passband
  for (std::size_t lag = 1; lag < band.rho.size(); ++lag) {
    share += 2.0 * band.rho[lag] * std::sin(2.0 * pi * x * double(lag)) / (pi * double(lag));
  }
  const double taken = double(n) - cost_of(fit.residual) / fit.noise_variance;
  const double expected = double(n) * share - taken;  // samples' worth of noise variance
  if (!(share > 0.0 && share < 1.0) || !(expected > 0.25 * double(n) * share)) return fit.noise_variance;
  std::size_t size = 1;
  while (size < 2 * n) size *= 2;
  std::vector<Complex> padded(size, Complex(0.0, 0.0));
  std::copy(fit.residual.begin(), fit.residual.end(), padded.begin());
  Eigen::FFT<double> fft;
  std::vector<Complex> spectrum;
  fft.fwd(spectrum, padded);
  double power = 0.0;
  for (std::size_t k = 0; k < size; ++k) {
    const double f = (k < size / 2 ? double(k) : double(k) - double(size)) / double(size);  // cycles per sample
    if (std::abs(f) <= x) power += std::norm(spectrum[k]);
  }
  return power / double(size) / expected;
}

// Fits seeds (sound frame) to data; the fit in the sound frame, or none.
std::optional<DampedFit> fit_in_band(const Band& band, const std::vector<Complex>& data,
                                     const std::vector<DampedComponent>& seeds) {
  std::vector<DampedComponent> s;
  for (const DampedComponent& c : seeds) s.push_back(shifted(band, c));
  DampedFit fit = fit_damped_exponentials(data, BandBasis(band.signal), s, fit_options(band));
  if (!fit.converged) return std::nullopt;
  for (DampedComponent& c : fit.components) c = sound_component(band.signal, c);
  const double level = passband_noise_variance(band, fit);
  if (level > 0.0 && std::isfinite(level)) {
    const double scale = std::sqrt(level / fit.noise_variance);
    for (ComponentSpread& spread : fit.spreads) {
      spread.frequency *= scale;
      spread.decay *= scale;
      spread.magnitude *= scale;
    }
    fit.noise_variance = level;
  }
  return fit;
}

DampedComponent seed_component(const Seed& s) {
  return {s.frequency, pi * std::max(s.bandwidth, 0.0), Complex(s.amplitude, 0.0)};
}

double significance(const Estimate& e) {
  if (!e.fitted) return e.kept_significance.value_or(std::numeric_limits<double>::infinity());
  const double a = std::abs(e.mode.amplitude);
  if (e.spread.magnitude > 0.0) return a / e.spread.magnitude;
  return a > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// The samples the fit may treat as independent for its information
// criterion: N over the noise's correlation length.
double effective_samples(const Band& band) {
  double sum = 1.0;
  for (std::size_t lag = 1; lag < band.rho.size(); ++lag) sum += 2.0 * band.rho[lag] * band.rho[lag];
  return double(band.data.size()) / sum;
}

void store(Band& band, const DampedFit& fit, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    band.owned[k].mode = fit.components[k];
    band.owned[k].spread = fit.spreads[k];
    band.owned[k].fitted = true;
  }
  band.noise_variance = fit.noise_variance;
  band.residual = fit.residual;
  band.converged = true;
}

// The owned resonances fitted again on the band's data from where they
// stand; true when the fit converged (the band then holds it).
bool refit_owned(Band& band) {
  std::vector<DampedComponent> s;
  for (const Estimate& e : band.owned) s.push_back(e.mode);
  if (s.empty() || band.data.size() <= 2 * s.size() + 1) return false;
  const std::optional<DampedFit> fit = fit_in_band(band, band.data, s);
  if (fit) store(band, *fit, band.owned.size());
  return fit.has_value();
}

// The band made again with half-width wanted and its resonances fitted
// there; when that fit does not converge, the band as it was.
bool remake(const Context& ctx, Band& band, double wanted) {
  const BandPlan before_plan = band.plan;
  const std::vector<Estimate> before_owned = band.owned;
  band.plan.half_width = wanted;
  extract(ctx, band);
  if (refit_owned(band)) {
    band.notes.push_back("band at " + hz(band.plan.centre) + (wanted > before_plan.half_width ? " widened" : " narrowed") +
                         " to +-" + hz(wanted));
    return true;
  }
  band.plan = before_plan;
  band.owned = before_owned;
  extract(ctx, band);
  return false;
}

// A band made for seeds the analysis measured wide (from windows that the
// strike fills) whose fit found narrow modes: made again for them. At the
// wide band's rate and span it would hold tens of times the samples their
// information needs, and every later fit would pay for them. What it holds
// that is neither significant nor within what the narrower band holds is
// noise or the strike, and goes.
void narrow(const Context& ctx, Band& band, double wanted) {
  double half_width = wanted;
  for (const Estimate& e : band.owned) {
    if (significance(e) >= ctx.threshold) {
      half_width = std::max(half_width, std::abs(e.mode.frequency - band.plan.centre) / owned_offset);
    }
  }
  if (half_width > band.plan.half_width / narrowing_ratio) return;
  const std::vector<Estimate> before = band.owned;
  std::vector<Estimate> kept;
  for (const Estimate& e : band.owned) {
    const bool held = std::abs(e.mode.frequency - band.plan.centre) <= owned_offset * half_width &&
                      half_width_for(e.mode.decay / pi, ctx.rate) <= 2.0 * half_width;
    if (held || significance(e) >= ctx.threshold) kept.push_back(e);
  }
  band.owned = std::move(kept);
  if (remake(ctx, band, half_width)) {
    if (band.owned.size() < before.size()) {
      band.notes.push_back("band at " + hz(band.plan.centre) + ": " + std::to_string(before.size() - band.owned.size()) +
                           " insignificant resonances the narrowed band does not hold dropped");
    }
    return;
  }
  band.owned = before;
}

// An information criterion's verdict on one more component (four real
// unknowns): -2 log L of complex Gaussian noise of unknown level is
// 2 N ln(cost), so the component must buy more than 4 ln(2 N), N the
// samples the band's noise correlation leaves independent.
bool information_prefers(const Band& band, double cost_without, double cost_with) {
  const double n_eff = effective_samples(band);
  const double gain = 2.0 * n_eff * std::log(cost_without / std::max(cost_with, 1e-300));
  return gain > 4.0 * std::log(2.0 * n_eff);
}

// The owned seeds taken in, the strongest first, each kept only when the
// fit with it is preferred and it stands out of the noise: a noise peak
// fitted beside a mode would take a share of it and bias both. Returns the
// fit of those kept (band.owned becomes them), or none when even the
// strongest alone does not converge (band.owned unchanged).
std::optional<DampedFit> admit_one_by_one(const Context& ctx, Band& band) {
  std::vector<Estimate> order = band.owned;
  std::stable_sort(order.begin(), order.end(), [](const Estimate& a, const Estimate& b) { return a.reach > b.reach; });
  std::vector<Estimate> accepted{order[0]};
  std::vector<DampedComponent> modes{order[0].mode};
  std::optional<DampedFit> fit = fit_in_band(band, band.data, modes);
  if (!fit) return std::nullopt;
  for (std::size_t k = 1; k < order.size(); ++k) {
    std::vector<DampedComponent> trial_modes;
    for (std::size_t i = 0; i < accepted.size(); ++i) trial_modes.push_back(fit->components[i]);
    trial_modes.push_back(order[k].mode);
    if (band.data.size() <= 2 * trial_modes.size() + 1) break;
    std::optional<DampedFit> trial = fit_in_band(band, band.data, trial_modes);
    bool kept = false;
    if (trial) {
      const std::size_t last = trial_modes.size() - 1;
      const double z = std::abs(trial->components[last].amplitude) / std::max(trial->spreads[last].magnitude, 1e-300);
      kept = z >= 0.5 * ctx.threshold && information_prefers(band, cost_of(fit->residual), cost_of(trial->residual));
    }
    if (kept) {
      accepted.push_back(order[k]);
      fit = std::move(trial);
    } else {
      band.notes.push_back("resonance at " + hz(order[k].mode.frequency) +
                           " pruned: the band's fit does not take it beside its stronger neighbours");
    }
  }
  band.owned = std::move(accepted);
  return fit;
}

// The band made again for the width its significant modes have (a noise
// peak's fitted width means nothing). The analysis can report a wide mode
// far too narrow; a band made for the reported width then holds too little
// of it, and its filter too much of its decay: widened. Or it reports wide
// seeds from windows the strike fills whose fits are narrow modes:
// narrowed.
void suit_width(const Context& ctx, Band& band) {
  if (!band.converged) return;
  double widest = 0.0;
  for (const Estimate& e : band.owned) {
    if (significance(e) >= ctx.threshold) widest = std::max(widest, e.mode.decay / pi);
  }
  if (widest == 0.0) return;
  const double wanted = half_width_for(widest, ctx.rate);
  if (wanted > 2.0 * band.plan.half_width) {
    remake(ctx, band, wanted);
  } else {
    narrow(ctx, band, wanted);
  }
}

// Sweep 1: the owned resonances from the seeds, on the sound less what the
// stronger bands found.
void first_fit(const Context& ctx, Band& band) {
  extract(ctx, band);
  const std::size_t needed = 2 * band.plan.owned.size() + 1;
  if (band.data.size() <= needed) {
    band.notes.push_back("band at " + hz(band.plan.centre) + ": too short a span to fit; its resonances are kept as they were");
    return;
  }
  std::optional<DampedFit> fit;
  if (ctx.options.prune && band.owned.size() > 1) {
    fit = admit_one_by_one(ctx, band);
  } else {
    std::vector<DampedComponent> s;
    for (const Estimate& e : band.owned) s.push_back(e.mode);
    fit = fit_in_band(band, band.data, s);
  }
  if (!fit && band.owned.size() == 1) {
    // One seed that does not settle is often two modes closer than the
    // analysis resolves, beating: try it as a pair around the seed.
    const Estimate only = band.owned[0];
    const double offset = std::max(only.mode.decay / pi / 2.0, 0.5);
    const std::vector<DampedComponent> pair{{only.mode.frequency - offset, only.mode.decay, 0.0},
                                            {only.mode.frequency + offset, only.mode.decay, 0.0}};
    fit = fit_in_band(band, band.data, pair);
    if (fit) {
      band.owned.push_back(only);
      band.owned[0].split_from = band.owned[1].split_from = only.source;
      band.notes.push_back("resonance " + (only.source ? std::to_string(*only.source) + " " : std::string()) + "at " +
                           hz(only.mode.frequency) + " settles only as two");
    }
  }
  if (!fit) {
    band.notes.push_back("band at " + hz(band.plan.centre) + " did not converge; its " +
                         std::to_string(band.owned.size()) + " resonances are kept as they were");
    // Kept, but judged like the rest: does the sound hold them as they are?
    std::vector<DampedComponent> shifted_seeds;
    for (const Estimate& e : band.owned) shifted_seeds.push_back(shifted(band, e.mode));
    const DampedFit at = evaluate_at_seeds(band.data, BandBasis(band.signal), shifted_seeds, fit_options(band));
    if (at.converged) {
      for (std::size_t k = 0; k < band.owned.size(); ++k) {
        band.owned[k].kept_significance =
            std::abs(at.components[k].amplitude) / std::max(at.spreads[k].magnitude, 1e-300);
      }
    }
    return;
  }
  store(band, *fit, band.owned.size());
  suit_width(ctx, band);
}

// Sweeps 2 and later: the owned resonances fitted again, the band taken
// from the sound less every other band's modes, over a span of their
// refined decays. True when a frequency moved by a tenth of its deviation.
bool next_fit(const Context& ctx, Band& band) {
  if (!band.converged || band.owned.empty()) return false;
  const std::vector<Estimate> before = band.owned;
  extract(ctx, band);
  std::vector<DampedComponent> s;
  for (const Estimate& e : band.owned) s.push_back(e.mode);
  if (band.data.size() <= 2 * s.size() + 1) return false;
  const std::optional<DampedFit> fit = fit_in_band(band, band.data, s);
  if (!fit) {
    band.owned = before;
    band.notes.push_back("band at " + hz(band.plan.centre) + ": a later sweep did not converge; the first sweep's values are kept");
    return false;
  }
  store(band, *fit, band.owned.size());
  for (std::size_t k = 0; k < before.size(); ++k) {
    const double moved = std::abs(band.owned[k].mode.frequency - before[k].mode.frequency);
    if (moved > 0.1 * std::max(band.owned[k].spread.frequency, 1e-12)) return true;
  }
  return false;
}

// Whether another band holds a resonance at f: within its bandwidth, or
// what the span resolves, of it. A wide band sees its neighbours' strong
// modes in its passband; what their own fits leave of them is theirs.
bool claimed_elsewhere(const Context& ctx, const Band& band, double f, double span) {
  const double resolution = 1.0 / std::max(span, 1e-3);
  return std::any_of(ctx.claims.begin(), ctx.claims.end(), [&](const Context::Claim& c) {
    return c.band != band.index && std::abs(f - c.frequency) < 2.0 * std::max(c.bandwidth, resolution);
  });
}

// Looks for one more mode in the band's residual, as a new resonance where
// the residual peaks or as a second one beside the owned resonance nearest
// that peak, and keeps it when the information criterion (BIC) prefers it
// and it is significant.
bool search_residual(const Context& ctx, Band& band) {
  if (!band.converged || band.owned.empty()) return false;
  std::vector<DampedComponent> current;
  for (const Estimate& e : band.owned) current.push_back(e.mode);
  if (band.residual.size() != band.data.size()) {
    const std::optional<DampedFit> refit = fit_in_band(band, band.data, current);
    if (!refit) return false;
    store(band, *refit, band.owned.size());
  }
  const std::vector<Complex>& residual = band.residual;
  const double base_cost = cost_of(residual);
  const std::size_t n = residual.size();

  // The residual weighted by the slowest and by the fastest decay of the
  // owned resonances: periodograms matched to modes that decay like them.
  // Their peak, over what noise alone would give (the band's noise level
  // and correlation, the weights' energy), is about the amplitude ratio a mode
  // there would have at best; one that could not come near the threshold is
  // not worth a fit.
  double slowest = std::numeric_limits<double>::infinity(), fastest = 0.0;
  for (const Estimate& e : band.owned) {
    slowest = std::min(slowest, std::max(e.mode.decay, 1e-3));
    fastest = std::max(fastest, std::max(e.mode.decay, 1e-3));
  }
  double passband_level = 1.0;  // the noise's spectrum in the passband, over its variance
  for (std::size_t lag = 1; lag < band.rho.size(); ++lag) passband_level += 2.0 * band.rho[lag];
  std::size_t size = 1;
  while (size < 4 * n) size *= 2;
  const double t0 = band.signal.time_of(0);
  const double n_span = band.signal.time_of(n - 1) - t0;
  Eigen::FFT<double> fft;
  double best_z = 0.0;
  double peak = 0.0;  // Hz, shifted frame
  double decay = slowest;
  const std::vector<double> decays =
      fastest > 2.0 * slowest ? std::vector<double>{slowest, fastest} : std::vector<double>{slowest};
  for (const double d : decays) {
    std::vector<Complex> weighted(size, Complex(0.0, 0.0));
    double energy = 0.0;
    for (std::size_t m = 0; m < n; ++m) {
      const double w = std::exp(-d * (band.signal.time_of(m) - t0));
      weighted[m] = residual[m] * w;
      energy += w * w;
    }
    std::vector<Complex> spectrum;
    fft.fwd(spectrum, weighted);
    // The lower of the noise level from the sound's floor and from the
    // fit's residual: each can only be high, the residual where a mode is
    // missing, the floor where the sound never decays into its noise (slow
    // modes ringing to the end hold up the quietest frames).
    const double level = band.expected_noise > 0.0 && band.noise_variance > 0.0
                             ? std::min(band.expected_noise, band.noise_variance)
                             : std::max(band.expected_noise, band.noise_variance);
    const double null = std::max(level * passband_level * energy, 1e-300);
    for (std::size_t k = 0; k < size; ++k) {
      const double f = (k < size / 2 ? double(k) : double(k) - double(size)) * band.signal.rate / double(size);
      if (std::abs(f) > band.plan.half_width || claimed_elsewhere(ctx, band, f + band.signal.centre, n_span)) continue;
      const double z = std::sqrt(2.0 * std::norm(spectrum[k]) / null);
      if (z > best_z) {
        best_z = z;
        peak = f;
        decay = d;
      }
    }
  }
  if (best_z < 0.7 * ctx.threshold) return false;
  const double found = peak + band.signal.centre;
  const double span = band.signal.time_of(n - 1) - t0;
  std::size_t nearest = 0;
  for (std::size_t k = 1; k < band.owned.size(); ++k) {
    if (std::abs(band.owned[k].mode.frequency - found) < std::abs(band.owned[nearest].mode.frequency - found)) nearest = k;
  }
  const Estimate near = band.owned[nearest];
  const double resolution = near.mode.decay / pi + 1.0 / std::max(span, 1e-3);  // Hz

  struct Candidate {
    std::vector<DampedComponent> seeds;
    std::optional<std::size_t> split_of;  // owned index replaced by a pair
  };
  std::vector<Candidate> candidates;
  {
    Candidate added{current, std::nullopt};
    added.seeds.push_back({found, decay, 0.0});
    candidates.push_back(std::move(added));
  }
  if (std::abs(near.mode.frequency - found) < 2.0 * resolution) {
    // The pair's fit has local minima: it starts from the residual's peak
    // on its side, and symmetrically at half and at the whole of what the
    // span resolves; the best of them is taken.
    const double side = found >= near.mode.frequency ? 1.0 : -1.0;
    const double to_peak = std::abs(near.mode.frequency - found);
    const std::pair<double, double> splits[] = {{-0.25 * resolution, to_peak}, {-0.25 * resolution, 0.25 * resolution},
                                                {-0.5 * resolution, 0.5 * resolution}};
    for (const auto& [away, toward] : splits) {
      Candidate pair{current, nearest};
      pair.seeds[nearest].frequency = near.mode.frequency + side * away;
      pair.seeds.push_back({near.mode.frequency + side * std::max(toward, 0.25 * resolution), near.mode.decay, 0.0});
      candidates.push_back(std::move(pair));
    }
  }
  std::optional<DampedFit> chosen;
  std::optional<std::size_t> chosen_split;
  for (const Candidate& c : candidates) {
    if (band.data.size() <= 2 * c.seeds.size() + 1) continue;
    std::optional<DampedFit> fit = fit_in_band(band, band.data, c.seeds);
    if (fit && (!chosen || cost_of(fit->residual) < cost_of(chosen->residual))) {
      chosen = std::move(fit);
      chosen_split = c.split_of;
    }
  }
  if (!chosen) return false;
  if (!information_prefers(band, base_cost, cost_of(chosen->residual))) return false;
  const std::size_t added = chosen->components.size() - 1;
  const double z = std::abs(chosen->components[added].amplitude) / std::max(chosen->spreads[added].magnitude, 1e-300);
  if (!(z >= ctx.threshold)) return false;
  // A new mode must lie in the band's passband, where the band holds it,
  // and away from what other bands hold.
  const double f_new = chosen->components[added].frequency - band.signal.centre;
  if (std::abs(f_new) > band.plan.half_width ||
      claimed_elsewhere(ctx, band, chosen->components[added].frequency, n_span)) {
    return false;
  }

  Estimate extra;
  band.owned.push_back(extra);
  store(band, *chosen, band.owned.size());
  // The input resonance was two modes when both now lie within what it
  // claimed to cover: its own bandwidth, or twice what the span resolves.
  const std::size_t partner = chosen_split.value_or(nearest);
  bool pair = false;
  if (band.owned[partner].source) {
    const Seed& seed = (*ctx.seeds)[*band.owned[partner].source];
    const double cover = std::max(seed.bandwidth, 2.0 * resolution);
    pair = std::abs(band.owned.back().mode.frequency - seed.frequency) <= cover &&
           std::abs(band.owned[partner].mode.frequency - seed.frequency) <= cover;
  }
  if (pair) {
    band.owned[partner].split_from = band.owned[partner].source;
    band.owned.back().split_from = band.owned[partner].source;
    band.notes.push_back("resonance " + std::to_string(*band.owned[partner].source) + " at " +
                         hz(near.mode.frequency) + " is two: " + hz(band.owned[partner].mode.frequency) + " and " +
                         hz(band.owned.back().mode.frequency));
  } else {
    band.notes.push_back("band at " + hz(band.plan.centre) + ": a resonance the model lacks at " +
                         hz(band.owned.back().mode.frequency));
  }
  return true;
}

// Drops the owned resonances below the threshold and refits the rest;
// false when nothing was dropped.
bool prune(double threshold, Band& band) {
  std::vector<Estimate> kept;
  for (const Estimate& e : band.owned) {
    if (significance(e) >= threshold) {
      kept.push_back(e);
    } else {
      band.notes.push_back("resonance at " + hz(e.mode.frequency) + " pruned: amplitude " +
                           std::to_string(significance(e)) + " standard deviations, below the " +
                           std::to_string(threshold) + " needed");
    }
  }
  if (kept.size() == band.owned.size()) return false;
  band.residual.clear();
  band.owned = std::move(kept);
  if (band.converged) refit_owned(band);
  return true;
}

// Components that left the band's passband, or grew wider than the band
// was made for (a band gives a resonance 60 bandwidths, up to its limit;
// half that is the least it needs), describe what the band cannot hold: a
// neighbour's share, a noise peak in the transition band, the strike of a
// real sound spread over the first milliseconds.
void drop_wanderers(const Context& ctx, Band& band) {
  if (!band.converged) return;
  // A significant mode in the passband that is only too wide for the band
  // (one found in the residual, wider than the band's own) gets a band made
  // for it, once, instead of being dropped.
  double wanted = 0.0;
  for (const Estimate& e : band.owned) {
    const double need = half_width_for(e.mode.decay / pi, ctx.rate);
    if (need > 2.0 * band.plan.half_width && significance(e) >= ctx.threshold &&
        std::abs(e.mode.frequency - band.signal.centre) <= band.plan.half_width) {
      wanted = std::max(wanted, need);
    }
  }
  if (wanted > 0.0) remake(ctx, band, wanted);
  std::vector<Estimate> kept;
  for (const Estimate& e : band.owned) {
    const double offset = std::abs(e.mode.frequency - band.signal.centre);
    // A mode that alone would be four times louder at the onset than the
    // whole sound is the fit of something else (two near-twins cancelling
    // each other, the strike).
    const double at_onset = 2.0 * std::abs(e.mode.amplitude) * std::exp(-e.mode.decay * ctx.onset_time);
    const bool inside = offset <= band.plan.half_width && e.mode.frequency > 0.0 &&
                        half_width_for(e.mode.decay / pi, ctx.rate) <= 2.0 * band.plan.half_width &&
                        at_onset <= 4.0 * ctx.peak;
    if (inside) {
      kept.push_back(e);
    } else {
      band.notes.push_back("band at " + hz(band.plan.centre) + ": a resonance moved to " + hz(e.mode.frequency) +
                           " (bandwidth " + hz(e.mode.decay / pi) + "), outside what the band holds; dropped");
    }
  }
  // Twins (twin_spacing): the weaker goes, the rest is fitted again.
  bool twins = false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    for (std::size_t j = i + 1; j < kept.size(); ++j) {
      const double wide = std::max(kept[i].mode.decay, kept[j].mode.decay) / pi;
      if (std::abs(kept[i].mode.frequency - kept[j].mode.frequency) < twin_spacing * wide &&
          std::abs(kept[i].mode.decay - kept[j].mode.decay) / pi < twin_width_difference * wide) {
        const std::size_t weaker =
            std::abs(kept[i].mode.amplitude) < std::abs(kept[j].mode.amplitude) ? i : j;
        band.notes.push_back("band at " + hz(band.plan.centre) + ": twin components at " +
                             hz(kept[weaker].mode.frequency) + " made one");
        kept.erase(kept.begin() + std::ptrdiff_t(weaker));
        twins = true;
        j = i;  // look again from i
      }
    }
  }
  if (kept.size() != band.owned.size()) band.residual.clear();
  band.owned = std::move(kept);
  if (twins) refit_owned(band);
}

}  // namespace

Refinement refine_model(std::span<const float> x, double rate, const std::vector<Seed>& seeds,
                        const RefineOptions& options) {
  Refinement result;
  Context ctx;
  ctx.x = x;
  ctx.rate = rate;
  ctx.seeds = &seeds;
  ctx.options = options;
  ctx.floor = estimate_noise_floor(x, rate);
  const double noise = ctx.floor.median_variance();
  result.noise_rms = std::sqrt(noise);
  ctx.onset = find_onset(x, rate, noise);
  result.onset = double(ctx.onset.onset) / rate;
  ctx.onset_time = result.onset;
  for (const float v : x) ctx.peak = std::max(ctx.peak, double(std::abs(v)));
  const unsigned jobs = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());

  // Look-elsewhere: of M candidates of pure noise, each with a Rayleigh
  // amplitude ratio z (P(z > t) = exp(-t^2 / 2)), none should pass t but
  // with probability false_alarm: t = sqrt(2 ln(M / false_alarm)). The
  // candidates: the model's resonances and the residual searches (at most
  // one band per resonance).
  const double candidates = double(seeds.size()) * (options.split ? 1.0 + max_extra_per_band : 1.0);
  ctx.threshold = std::max(3.0, std::sqrt(2.0 * std::log(std::max(candidates, 1.0) / options.false_alarm)));
  result.significance_threshold = ctx.threshold;

  // What each seed could reach at best: the amplitude ratio of a mode of its
  // amplitude and decay over the whole span, in the noise at its frequency,
  // a / sd(a) = a sqrt(2 sum exp(-2 d t)) / sigma. The analysis reports
  // dozens to hundreds of noise peaks on a noisy recording; those that could
  // not reach half the threshold even if they were modes are not fitted
  // (they would be pruned), and a band takes its own in order of it.
  const double span = double(x.size() - std::min(x.size(), ctx.onset.onset)) / rate;
  const auto reach_of = [&](const Seed& s) {
    const double d = pi * std::max(s.bandwidth, 0.0);
    const double sum = d * span > 1e-6 ? rate * -std::expm1(-2.0 * d * span) / (2.0 * d) : rate * span;
    const double sigma = std::sqrt(ctx.floor.variance_between(s.frequency - ctx.floor.bin_hz, s.frequency + ctx.floor.bin_hz));
    return sigma > 0.0 ? s.amplitude * std::sqrt(2.0 * sum) / sigma : std::numeric_limits<double>::infinity();
  };
  // The seeds fitted, with their index in the model (none for one the
  // model lacks) and their reach.
  std::vector<Seed> fitted;
  std::vector<std::optional<std::size_t>> fitted_source;
  std::vector<double> fitted_reach;
  for (std::size_t k = 0; k < seeds.size(); ++k) {
    const double reach = reach_of(seeds[k]);
    if (!options.prune || reach >= 0.5 * ctx.threshold) {
      fitted.push_back(seeds[k]);
      fitted_source.push_back(k);
      fitted_reach.push_back(reach);
    }
  }
  if (fitted.size() < seeds.size()) {
    result.notes.push_back(std::to_string(seeds.size() - fitted.size()) + " of " + std::to_string(seeds.size()) +
                           " resonances are too weak for their bandwidth to stand out of the noise at their "
                           "frequency, even as modes; left out before fitting");
  }
  if (options.split) {
    // Wide modes the analysis did not see, as seeds of their own; they are
    // judged like the rest (a few more candidates beside the model's).
    for (const Seed& s : find_missed_modes(x, rate, ctx.onset, ctx.floor, fitted)) {
      fitted.push_back(s);
      fitted_source.push_back(std::nullopt);
      fitted_reach.push_back(reach_of(s));
      result.notes.push_back("a wide resonance the model lacks near " + hz(s.frequency) + " (bandwidth about " +
                             hz(s.bandwidth) + ") seen just after the attack");
    }
  }

  std::vector<Band> bands;
  for (BandPlan& plan : plan_bands(fitted, rate)) {
    Band band;
    band.plan = std::move(plan);
    for (const std::size_t k : band.plan.owned) {
      Estimate e;
      e.mode = seed_component(fitted[k]);
      e.source = fitted_source[k];
      e.reach = fitted_reach[k];
      band.owned.push_back(e);
      const double d = pi * std::max(fitted[k].bandwidth, 0.0);
      const double energy = fitted[k].amplitude * fitted[k].amplitude *
                            (d * span > 1e-6 ? -std::expm1(-2.0 * d * span) / (2.0 * d) : span);
      band.strength = std::max(band.strength, energy);
    }
    bands.push_back(std::move(band));
  }
  // Backfitting, strongest band first: each band is fitted on the sound
  // less what the stronger bands fitted, so that a strong mode's energy is
  // not taken by the weaker seeds around it, and the sweeps after the first
  // refit every band on the sound less all the others. A band waits for
  // its stronger neighbours (below) and no other; bands that share no
  // frequency are fitted at once, and the order, and so the result, does
  // not depend on the jobs.
  std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.strength > b.strength; });
  for (std::size_t i = 0; i < bands.size(); ++i) bands[i].index = i;
  // Two bands meet when a resonance of one lies within the other's reach,
  // 2.5 half-widths from its centre, where extract takes it out, or one's
  // mirror image does (a band near 0 Hz holds the negative half of its
  // neighbours). Found again after the first sweep, which widens some
  // bands and moves some modes.
  const auto reaches = [](const Band& band, const Band& other) {
    const double reach = 2.5 * band.plan.half_width;
    return std::any_of(other.owned.begin(), other.owned.end(), [&](const Estimate& e) {
      return std::abs(e.mode.frequency - band.plan.centre) < reach || std::abs(e.mode.frequency + band.plan.centre) < reach;
    });
  };
  std::vector<std::vector<std::size_t>> neighbours(bands.size());
  // The later sweeps only need neighbours apart: each band takes the first
  // colour none of its stronger neighbours has, a few colours in all.
  std::vector<std::size_t> by_colour(bands.size(), 0);
  const auto find_neighbours = [&] {
    for (std::size_t i = 0; i < bands.size(); ++i) {
      neighbours[i].clear();
      for (std::size_t j = 0; j < bands.size(); ++j) {
        if (i != j && (reaches(bands[i], bands[j]) || reaches(bands[j], bands[i]))) neighbours[i].push_back(j);
      }
    }
    for (std::size_t i = 0; i < bands.size(); ++i) {
      std::vector<bool> taken;
      for (const std::size_t j : neighbours[i]) {
        if (j >= i) continue;
        if (taken.size() <= by_colour[j]) taken.resize(by_colour[j] + 1, false);
        taken[by_colour[j]] = true;
      }
      std::size_t c = 0;
      while (c < taken.size() && taken[c]) ++c;
      by_colour[i] = c;
    }
  };
  find_neighbours();
  // Every band's fitted modes as they stand, by band.
  const auto snapshot = [&] {
    std::vector<std::vector<DampedComponent>> modes(bands.size());
    for (const Band& b : bands) {
      for (const Estimate& e : b.owned) {
        if (e.fitted) modes[b.index].push_back(e.mode);
      }
    }
    return modes;
  };
  // What band i takes out: the modes of the neighbours of lower rank, which
  // it waits for, as they left them, and every other band's as they stood
  // before the pass (a neighbour of higher rank waits for this band).
  const auto see = [&](std::size_t i, const std::vector<std::vector<DampedComponent>>& before,
                       const std::vector<char>& waited) {
    Band& b = bands[i];
    b.known.clear();
    for (std::size_t j = 0; j < bands.size(); ++j) {
      if (j == i) continue;
      if (waited[j]) {
        for (const Estimate& e : bands[j].owned) {
          if (e.fitted) b.known.push_back(e.mode);
        }
      } else {
        b.known.insert(b.known.end(), before[j].begin(), before[j].end());
      }
    }
  };
  // Runs work on every band in the order of rank.
  const auto in_order = [&](const std::vector<std::size_t>& rank, auto&& work) {
    const std::vector<std::vector<DampedComponent>> before = snapshot();
    std::vector<std::vector<std::size_t>> after(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
      for (const std::size_t j : neighbours[i]) {
        if (rank[j] < rank[i]) after[i].push_back(j);
      }
    }
    run_in_order(after, jobs, [&](std::size_t i) {
      std::vector<char> waited(bands.size(), 0);
      for (const std::size_t j : after[i]) waited[j] = 1;
      see(i, before, waited);
      work(bands[i]);
    });
  };

  // The first sweep in the strength order: a band waits for its stronger
  // neighbours only.
  std::vector<std::size_t> by_strength(bands.size());
  for (std::size_t i = 0; i < bands.size(); ++i) by_strength[i] = i;
  in_order(by_strength, [&](Band& b) {
    first_fit(ctx, b);
    // What the band cannot hold (a component hundreds of Hz wide, one that
    // left the passband) is not taken out of the weaker bands after it,
    // where it would take a real mode's energy; and what the first sweep
    // finds far below the threshold is noise: it is not fitted again, nor
    // taken out of the other bands.
    drop_wanderers(ctx, b);
    if (options.prune) prune(0.5 * ctx.threshold, b);
  });
  find_neighbours();
  // Each later sweep refits the bands that moved or that meet one that
  // moved, until nothing moves or the sweeps are done.
  std::vector<char> moved(bands.size(), 1);
  for (int sweep = 1; sweep < sweeps; ++sweep) {
    std::vector<char> refit(bands.size(), 0);
    for (std::size_t i = 0; i < bands.size(); ++i) {
      if (!moved[i]) continue;
      refit[i] = 1;
      for (const std::size_t j : neighbours[i]) refit[j] = 1;
    }
    std::fill(moved.begin(), moved.end(), 0);
    in_order(by_colour, [&](Band& b) {
      if (refit[b.index] && next_fit(ctx, b)) moved[b.index] = 1;
    });
    if (std::none_of(moved.begin(), moved.end(), [](char m) { return m != 0; })) break;
  }
  // What is dropped or pruned is no longer taken out of the other bands
  // (what a band sees is what the others hold), and every band that meets
  // a changed one is fitted again, so that the residual searches see what
  // the dropped ones had taken.
  // Each band judges its own fit here, as the others stood after the
  // sweeps: no band waits for another.
  std::fill(moved.begin(), moved.end(), 0);
  in_order(std::vector<std::size_t>(bands.size(), 0), [&](Band& b) {
    const std::size_t before = b.owned.size();
    const double half_width = b.plan.half_width;
    drop_wanderers(ctx, b);
    if (options.prune) prune(ctx.threshold, b);
    suit_width(ctx, b);
    if (b.owned.size() != before || b.plan.half_width != half_width) moved[b.index] = 1;
  });
  {
    std::vector<char> refit(bands.size(), 0);
    for (std::size_t i = 0; i < bands.size(); ++i) {
      if (!moved[i]) continue;
      for (const std::size_t j : neighbours[i]) refit[j] = 1;
    }
    in_order(by_colour, [&](Band& b) {
      if (refit[b.index]) next_fit(ctx, b);
    });
  }
  for (const Band& b : bands) {
    for (const Estimate& e : b.owned) {
      if (e.fitted) ctx.claims.push_back({e.mode.frequency, e.mode.decay / pi, b.index});
    }
  }
  if (options.split) {
    // The searches change only their own band and see every other band as
    // it stands: no band waits for another. The costliest start first (the
    // fits grow with the samples and the square of the components), so
    // that no long one is left to run alone at the end.
    const std::vector<std::vector<DampedComponent>> before = snapshot();
    const std::vector<char> waited(bands.size(), 0);
    std::vector<std::size_t> by_cost(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) by_cost[i] = i;
    const auto cost = [&](std::size_t i) {
      const double k = double(bands[i].owned.size() + 1);
      return double(bands[i].data.size()) * k * k;
    };
    std::stable_sort(by_cost.begin(), by_cost.end(), [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
    run_in_order(std::vector<std::vector<std::size_t>>(bands.size()), jobs, [&](std::size_t k) {
      const std::size_t i = by_cost[k];
      Band& b = bands[i];
      see(i, before, waited);
      for (int extra = 0; extra < max_extra_per_band && search_residual(ctx, b); ++extra) {
      }
      drop_wanderers(ctx, b);
      if (options.prune) prune(ctx.threshold, b);
    });
  }

  double first = std::numeric_limits<double>::infinity();
  double last = 0.0;
  std::vector<Estimate> estimates;
  for (Band& b : bands) {
    if (!b.signal.samples.empty() && b.converged) {
      first = std::min(first, b.signal.time_of(0));
      last = std::max(last, b.signal.time_of(b.signal.samples.size() - 1) + 1.0 / rate);
    }
    estimates.insert(estimates.end(), b.owned.begin(), b.owned.end());
    result.notes.insert(result.notes.end(), b.notes.begin(), b.notes.end());
  }
  // Twins from two bands (two seeds that both settled on one mode): one
  // mode, of the two amplitudes' sum, which for one frequency and decay is
  // exactly what they add up to.
  std::stable_sort(estimates.begin(), estimates.end(),
                   [](const Estimate& a, const Estimate& b) { return a.mode.frequency < b.mode.frequency; });
  for (std::size_t i = 1; i < estimates.size();) {
    Estimate& a = estimates[i - 1];
    const Estimate& b = estimates[i];
    const double wide = std::max(a.mode.decay, b.mode.decay) / pi;
    const bool twins = a.fitted && b.fitted && b.mode.frequency - a.mode.frequency < twin_spacing * wide &&
                       std::abs(a.mode.decay - b.mode.decay) / pi < twin_width_difference * wide;
    if (!twins) {
      ++i;
      continue;
    }
    Estimate& stronger = std::abs(a.mode.amplitude) >= std::abs(b.mode.amplitude) ? a : estimates[i];
    const Complex sum = a.mode.amplitude + b.mode.amplitude;
    stronger.mode.amplitude = sum;
    result.notes.push_back("twin resonances at " + hz(a.mode.frequency) + " and " + hz(b.mode.frequency) +
                           " made one");
    if (&stronger == &a) {
      estimates.erase(estimates.begin() + std::ptrdiff_t(i));
    } else {
      estimates.erase(estimates.begin() + std::ptrdiff_t(i - 1));
    }
  }
  {
    for (const Estimate& e : estimates) {
      RefinedResonance r;
      r.frequency = e.mode.frequency;
      r.bandwidth = e.mode.decay / pi;
      r.source = e.source;
      r.split_from = e.split_from;
      if (e.fitted) {
        r.amplitude = std::abs(e.mode.amplitude);
        // c exp(s t) + conj: 2 |c| cos(w t + arg c) = 2 |c| sin(w t + arg c + pi / 2).
        r.phase = std::remainder(std::arg(e.mode.amplitude) + pi / 2.0, 2.0 * pi);
        r.frequency_std = e.spread.frequency;
        r.bandwidth_std = e.spread.decay / pi;
        r.amplitude_std = e.spread.magnitude;
      } else {
        r.amplitude = e.mode.amplitude.real();
        r.phase = 0.0;
      }
      result.resonances.push_back(r);
    }
  }
  result.span_start = std::isfinite(first) ? first : 0.0;
  result.span_end = last;
  std::stable_sort(result.resonances.begin(), result.resonances.end(),
                   [](const RefinedResonance& a, const RefinedResonance& b) { return a.frequency < b.frequency; });
  return result;
}

}  // namespace ondrel::refine
