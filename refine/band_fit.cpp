#include "refine/band_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "refine/spectrum.hpp"

namespace ondrel::refine::detail {

namespace {

// The span of a band ends where the last of its owned resonances has fallen
// this far below the band's noise: beyond, the samples hold less than a
// hundredth of the frequency's information even at 20 dB SNR.
constexpr double span_end_below_noise = 0.1;  // amplitude ratio, -20 dB
constexpr double min_span_seconds = 0.05;
constexpr std::size_t min_band_samples = 64;
// A band is made again narrower when its significant modes want less than
// this fraction of its half-width; the bands' planner keeps owned
// resonances within owned_offset half-widths of the centre.
constexpr double narrowing_ratio = 2.0;
constexpr double owned_offset = 0.8;
constexpr double max_skipped_nepers = 4.0;
// The band filter's stop band (band_signal.hpp), with a few dB to spare
// for the folding of several modes onto one frequency.
constexpr double stop_band_gain = 3.2e-4;  // -70 dB

}  // namespace

bool are_twins(const DampedComponent& a, const DampedComponent& b, double span) {
  const double wide = std::max(std::max(a.decay, b.decay) / pi, 1.0 / std::max(span, 1e-3));
  return std::abs(a.frequency - b.frequency) < twin_spacing * wide &&
         std::abs(a.decay - b.decay) / pi < twin_width_difference * wide;
}

std::vector<DampedComponent> fitted_modes(const Band& band) {
  std::vector<DampedComponent> modes;
  for (const Estimate& e : band.owned) {
    if (e.fitted) modes.push_back(e.mode);
  }
  return modes;
}

std::string hz(double f) {
  std::ostringstream s;
  s.precision(6);
  s << f << " Hz";
  return s.str();
}

namespace {

DampedComponent shifted(const Band& band, const DampedComponent& c) {
  return {c.frequency - band.signal.centre, c.decay, c.amplitude};
}

// The band's samples of components given in the sound's frame.
std::vector<Complex> band_samples_of(const Band& band, const std::vector<DampedComponent>& comps) {
  std::vector<Complex> sum(band.signal.samples.size());
  const BandBasis basis(band.signal);
  for (const DampedComponent& c : comps) add_component(basis, shifted(band, c), sum);
  return sum;
}

}  // namespace

double cost_of(const std::vector<Complex>& r) {
  double c = 0.0;
  for (const Complex& v : r) c += std::norm(v);
  return c;
}

namespace {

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

}  // namespace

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
  // Those beyond pass the filter's stop band at -74 dB or less, folded
  // by the decimation anywhere into the band: not taken out, they set the
  // least level at which anything the band finds is more than their leak.
  std::vector<DampedComponent> others;
  const double reach = 2.5 * band.plan.half_width;
  band.leak_variance = 0.0;
  const double t0 = band.signal.samples.empty() ? 0.0 : band.signal.time_of(0);
  const double t1 = band.signal.samples.empty() ? 0.0 : band.signal.time_of(band.signal.samples.size() - 1);
  for (const DampedComponent& k : band.known) {
    if (std::abs(k.frequency - band.plan.centre) < reach || std::abs(k.frequency + band.plan.centre) < reach) {
      others.push_back(k);
    } else {
      // |c|^2 exp(-2 d t) averaged over the band's span.
      const double d = std::max(k.decay, 0.0);
      const double mean = d * (t1 - t0) > 1e-9
                              ? (std::exp(-2.0 * d * t0) - std::exp(-2.0 * d * t1)) / (2.0 * d * (t1 - t0))
                              : std::exp(-2.0 * d * t0);
      band.leak_variance += stop_band_gain * stop_band_gain * std::norm(k.amplitude) * mean;
    }
  }
  if (!others.empty() && !band.data.empty()) {
    const std::vector<Complex> out = band_samples_of(band, others);
    for (std::size_t m = 0; m < band.data.size(); ++m) band.data[m] -= out[m];
  }
}

namespace {

FitOptions fit_options(const Band& band) {
  FitOptions o;
  o.noise_correlation = band.rho;
  // The passband, and the widest mode a band of this width holds.
  o.max_frequency = band.plan.half_width;
  o.max_decay = 2.0 * pi * band.plan.half_width;
  // And a component that grows by up to one neper over the span. Held at
  // decay 0, a component that takes what the band's modes leave (modes
  // the band lacks beside strong ones that ring to the end) looks like an
  // undamped tone, and passes; let grow, it shows itself and goes (see
  // drop_wanderers), while a tone that truly does not decay stays within
  // its deviation of 0.
  if (!band.signal.samples.empty()) {
    const double span = band.signal.time_of(band.signal.samples.size() - 1) - band.signal.time_of(0);
    o.min_decay = -1.0 / std::max(span, 1e-3);
  }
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
  const std::vector<Complex> spectrum = forward_spectrum(padded);
  double power = 0.0;
  for (std::size_t k = 0; k < size; ++k) {
    const double f = (k < size / 2 ? double(k) : double(k) - double(size)) / double(size);  // cycles per sample
    if (std::abs(f) <= x) power += std::norm(spectrum[k]);
  }
  return power / double(size) / expected;
}

}  // namespace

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

bool grows(const Estimate& e) { return e.fitted && e.mode.decay < 0.0 && -e.mode.decay > 2.0 * e.spread.decay; }

double floored_spread(const Band& band, double noise_variance) {
  const double floor = band.expected_noise + band.leak_variance;
  return noise_variance > 0.0 && floor > noise_variance ? std::sqrt(floor / noise_variance) : 1.0;
}

double significance(const Band& band, const Estimate& e) {
  if (!e.fitted) return e.kept_significance.value_or(std::numeric_limits<double>::infinity());
  const double a = std::abs(e.mode.amplitude);
  if (!(e.spread.magnitude > 0.0)) return a > 0.0 ? std::numeric_limits<double>::infinity() : 0.0;
  return a / (e.spread.magnitude * floored_spread(band, band.noise_variance));
}

namespace {

// The samples the fit may treat as independent for its information
// criterion: N over the noise's correlation length.
double effective_samples(const Band& band) {
  double sum = 1.0;
  for (std::size_t lag = 1; lag < band.rho.size(); ++lag) sum += 2.0 * band.rho[lag] * band.rho[lag];
  return double(band.data.size()) / sum;
}

}  // namespace

void store(Band& band, const DampedFit& fit, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    band.owned[k].mode = fit.components[k];
    band.owned[k].spread = fit.spreads[k];
    band.owned[k].fitted = true;
  }
  band.noise_variance = fit.noise_variance;
  band.misfit = band.expected_noise > 0.0 ? fit.noise_variance / band.expected_noise : 1.0;
  band.residual = fit.residual;
  band.converged = true;
}

namespace {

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

constexpr double remake_misfit_growth = 2.0;

// The band made again with half-width wanted and its resonances fitted
// there; when that fit does not converge, or misfits far more, the band as
// it was.
bool remake(const Context& ctx, Band& band, double wanted) {
  const BandPlan before_plan = band.plan;
  const std::vector<Estimate> before_owned = band.owned;
  const double before_misfit = band.misfit;
  band.plan.half_width = wanted;
  extract(ctx, band);
  // Kept where the band's fit there misfits no worse than twice as much: a
  // component fitted wide to what the band's modes leave (a cluster's
  // remainder, the strike) would otherwise make the band hundreds of hertz
  // wide, its narrow modes fitted at the strike's rate among the
  // neighbours' remainders.
  if (refit_owned(band) && !(band.misfit > remake_misfit_growth * std::max(before_misfit, 1.0))) {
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
    if (significance(band, e) >= ctx.threshold) {
      half_width = std::max(half_width, std::abs(e.mode.frequency - band.plan.centre) / owned_offset);
    }
  }
  if (half_width > band.plan.half_width / narrowing_ratio) return;
  const std::vector<Estimate> before = band.owned;
  std::vector<Estimate> kept;
  for (const Estimate& e : band.owned) {
    const bool held = std::abs(e.mode.frequency - band.plan.centre) <= owned_offset * half_width &&
                      half_width_for(e.mode.decay / pi, ctx.rate) <= 2.0 * half_width;
    if (held || significance(band, e) >= ctx.threshold) kept.push_back(e);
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

}  // namespace

// An information criterion's verdict on one more component (four real
// unknowns): -2 log L of complex Gaussian noise of unknown level is
// 2 N ln(cost), so the component must buy more than 4 ln(2 N), N the
// samples the band's noise correlation leaves independent.
bool information_prefers(const Band& band, double cost_without, double cost_with, std::size_t extra) {
  const double n_eff = effective_samples(band);
  const double gain = 2.0 * n_eff * std::log(cost_without / std::max(cost_with, 1e-300));
  return gain > double(extra) * 4.0 * std::log(2.0 * n_eff);
}

namespace {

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
      const double z = std::abs(trial->components[last].amplitude) /
                       std::max(trial->spreads[last].magnitude * floored_spread(band, trial->noise_variance), 1e-300);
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

}  // namespace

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
    if (significance(band, e) >= ctx.threshold) widest = std::max(widest, e.mode.decay / pi);
  }
  if (widest == 0.0) return;
  const double wanted = half_width_for(widest, ctx.rate);
  if (wanted > 2.0 * band.plan.half_width) {
    remake(ctx, band, wanted);
  } else {
    narrow(ctx, band, wanted);
  }
}

double seed_significance(const Band& band, const Seed& seed) {
  if (!band.converged || band.data.empty() || std::abs(seed.frequency - band.signal.centre) > band.plan.half_width) {
    return 0.0;
  }
  std::vector<DampedComponent> comps;
  for (const Estimate& e : band.owned) {
    if (e.fitted) comps.push_back(shifted(band, e.mode));
  }
  comps.push_back(shifted(band, seed_component(seed)));
  if (band.data.size() <= 2 * comps.size() + 1) return 0.0;
  const DampedFit at = evaluate_at_seeds(band.data, BandBasis(band.signal), comps, fit_options(band));
  if (!at.converged) return 0.0;
  // Judged against the noise, not the band's misfit: where the band's
  // residual stands above the floor (modes no fit holds, two slopes), the
  // deviations of this evaluation at fixed frequencies would be as wide.
  const std::size_t k = comps.size() - 1;
  const double floor = band.expected_noise + band.leak_variance;
  const double scale = at.noise_variance > 0.0 && floor > 0.0 ? std::sqrt(floor / at.noise_variance) : 1.0;
  return std::abs(at.components[k].amplitude) / std::max(at.spreads[k].magnitude * scale, 1e-300);
}

// The estimates of a fit made from poles, in the fit's order: each of the
// band's resonances passes what it was (its seed, a split) to the component
// nearest it; the others are new.
std::vector<Estimate> carried_over(const std::vector<Estimate>& owned, const DampedFit& fit) {
  std::vector<Estimate> next(fit.components.size());
  std::vector<char> taken(fit.components.size(), 0);
  std::vector<std::size_t> by_amplitude(owned.size());
  for (std::size_t k = 0; k < owned.size(); ++k) by_amplitude[k] = k;
  std::stable_sort(by_amplitude.begin(), by_amplitude.end(), [&](std::size_t a, std::size_t b) {
    return std::abs(owned[a].mode.amplitude) > std::abs(owned[b].mode.amplitude);
  });
  for (const std::size_t k : by_amplitude) {
    std::size_t best = next.size();
    double distance = 0.0;
    for (std::size_t j = 0; j < next.size(); ++j) {
      const double d = std::abs(fit.components[j].frequency - owned[k].mode.frequency) +
                       std::abs(fit.components[j].decay - owned[k].mode.decay) / pi;
      if (!taken[j] && (best == next.size() || d < distance)) {
        best = j;
        distance = d;
      }
    }
    if (best == next.size()) break;
    taken[best] = 1;
    next[best] = owned[k];
  }
  return next;
}

double misfit_at(const Band& band, const std::vector<DampedComponent>& components) {
  std::vector<DampedComponent> s;
  for (const DampedComponent& c : components) s.push_back(shifted(band, c));
  if (band.data.size() <= 2 * s.size() + 1 || !(band.expected_noise > 0.0)) return std::numeric_limits<double>::infinity();
  const DampedFit at = evaluate_at_seeds(band.data, BandBasis(band.signal), s, fit_options(band));
  if (!at.converged) return std::numeric_limits<double>::infinity();
  return passband_noise_variance(band, at) / band.expected_noise;
}

// Sweep 1: the owned resonances from the seeds, on the sound less what the
// stronger bands found.
void first_fit(const Context& ctx, Band& band) {
  extract(ctx, band);
  const std::size_t needed = 2 * band.plan.owned.size() + 1;
  if (band.data.size() <= needed) {
    band.too_short = true;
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

// Drops the owned resonances below the threshold and refits the rest;
// false when nothing was dropped.
bool prune(double threshold, Band& band) {
  std::vector<Estimate> kept;
  for (const Estimate& e : band.owned) {
    if (significance(band, e) >= threshold) {
      kept.push_back(e);
    } else {
      if (e.source) band.rejected.push_back(*e.source);
      band.notes.push_back("resonance at " + hz(e.mode.frequency) + " pruned: amplitude " +
                           std::to_string(significance(band, e)) + " standard deviations, below the " +
                           std::to_string(threshold) + " needed");
    }
  }
  if (kept.size() == band.owned.size()) return false;
  band.residual.clear();
  band.owned = std::move(kept);
  if (band.converged) refit_owned(band);
  return true;
}

namespace {

// s from the band's first sample to its last.
double band_span(const Band& band) {
  return band.signal.samples.empty() ? 0.0
                                     : band.signal.time_of(band.signal.samples.size() - 1) - band.signal.time_of(0);
}

// The significance a component found anywhere in the band's passband needs
// (look-elsewhere, as search_residual judges it): of about 2 half-width x
// span independent frequencies, the best of pure noise passes t with
// probability cells exp(-t^2 / 2).
double wander_threshold(const Context& ctx, const Band& band) {
  const double cells = std::max(1.0, 2.0 * band.plan.half_width * band_span(band));
  const double bands = std::max(1.0, double(ctx.seeds ? ctx.seeds->size() : 1));
  return std::max(ctx.threshold, std::sqrt(2.0 * std::log(cells * bands / ctx.options.false_alarm)));
}

}  // namespace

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
    if (need > 2.0 * band.plan.half_width && significance(band, e) >= ctx.threshold &&
        std::abs(e.mode.frequency - band.signal.centre) <= band.plan.half_width) {
      wanted = std::max(wanted, need);
    }
  }
  if (wanted > 0.0) remake(ctx, band, wanted);
  const double span = band_span(band);
  std::vector<Estimate> kept;
  for (Estimate& e : band.owned) {
    // Within the passband with twice its bandwidth to spare: a wide
    // component at the passband's edge takes what the transition band
    // passes of the neighbouring bands' modes beyond it.
    const double offset = std::abs(e.mode.frequency - band.signal.centre);
    // A mode that alone would be four times louder at the onset than the
    // whole sound is the fit of something else (two near-twins cancelling
    // each other, the strike).
    const double at_onset = 2.0 * std::abs(e.mode.amplitude) * std::exp(-e.mode.decay * ctx.onset_time);
    if (grows(e)) {
      if (e.source) band.rejected.push_back(*e.source);
      band.notes.push_back("band at " + hz(band.plan.centre) + ": a component at " + hz(e.mode.frequency) +
                           " grows over the span, no resonance; dropped");
      continue;
    }
    if (e.fitted && e.mode.decay < 0.0) e.mode.decay = 0.0;
    // A component that has fallen by more than four nepers (to a
    // fiftieth) between the onset and the band's first sample is known
    // only from what the band holds of its tail, and at the onset by an
    // extrapolation no fit supports. Fewer nepers are a wide mode's
    // (220 Hz wide, 2.5 nepers over the widest band's filter): the strike's
    // test (strike.hpp) judges what it adds at the onset.
    const double skipped = e.mode.decay * std::max(band.signal.time_of(0) - ctx.onset_time, 0.0);
    // A seed's fit that went far from it (beyond three bandwidths, of the
    // seed's or its own, and two bins of the noise floor's frames) took
    // the best of a whole wide band, which noise passes often: it was
    // searched, not refined, and is judged as the residual searches are.
    // One that went onto a mode another band holds is that band's, seen
    // again in what its fit leaves: kept, the two would share the mode's
    // energy between them, a cluster of components where the sound has one.
    bool wandered = false;
    if (e.fitted && e.source && ctx.seeds != nullptr && !e.split_from) {
      const Seed& seed = (*ctx.seeds)[*e.source];
      const double reach = std::max({3.0 * seed.bandwidth, 3.0 * e.mode.decay / pi, 2.0 * ctx.floor.bin_hz});
      if (std::abs(e.mode.frequency - seed.frequency) > reach) {
        const bool taken = std::any_of(band.known.begin(), band.known.end(), [&](const DampedComponent& k) {
          return std::abs(k.frequency - e.mode.frequency) < 2.0 * std::max(k.decay, e.mode.decay) / pi + 1.0 / std::max(span, 1e-3);
        });
        wandered = taken || significance(band, e) < wander_threshold(ctx, band);
      }
    }
    const bool inside = !wandered && skipped <= max_skipped_nepers &&
                        offset + 2.0 * e.mode.decay / pi <= band.plan.half_width && e.mode.frequency > 0.0 &&
                        half_width_for(e.mode.decay / pi, ctx.rate) <= 2.0 * band.plan.half_width &&
                        at_onset <= 4.0 * ctx.peak;
    if (inside) {
      kept.push_back(e);
    } else {
      // The strike is no mode; a seed that only wandered off stays as it was.
      if (e.source && (skipped > max_skipped_nepers || at_onset > 4.0 * ctx.peak)) band.rejected.push_back(*e.source);
      band.notes.push_back("band at " + hz(band.plan.centre) + ": a resonance moved to " + hz(e.mode.frequency) +
                           " (bandwidth " + hz(e.mode.decay / pi) + "), outside what the band holds; dropped");
    }
  }
  // Twins (are_twins): the weaker goes, the rest is fitted again.
  bool twins = false;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    for (std::size_t j = i + 1; j < kept.size(); ++j) {
      if (are_twins(kept[i].mode, kept[j].mode, span)) {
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

}  // namespace ondrel::refine::detail
