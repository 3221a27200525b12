#include "refine/band_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "refine/band_pencil.hpp"
#include "refine/spectrum.hpp"

namespace ondrel::refine::detail {

namespace {

// Whether another band holds a resonance at f: within its bandwidth, or
// what the span resolves, of it. A wide band sees its neighbours' strong
// modes in its passband; what their own fits leave of them is theirs.
// Whether f lies on a mode at frequency Hz of bandwidth Hz: within twice
// its bandwidth, or twice what a span of span seconds resolves.
bool lies_on(double f, double frequency, double bandwidth, double span) {
  return std::abs(f - frequency) < 2.0 * std::max(bandwidth, 1.0 / std::max(span, 1e-3));
}

bool claimed_elsewhere(const Context& ctx, const Band& band, double f, double span) {
  return std::any_of(ctx.claims.begin(), ctx.claims.end(), [&](const Context::Claim& c) {
    return c.band != band.index && lies_on(f, c.frequency, c.bandwidth, span);
  });
}

// Look-elsewhere within the band: a search takes the best of about
// 2 half-width x span independent frequencies (for each decay tried), so
// noise alone passes a threshold t there with probability cells
// exp(-t^2 / 2); over every band's searches, no more than false_alarm.
double search_threshold(const Context& ctx, const Band& band, double span, std::size_t decays) {
  const double cells = std::max(1.0, 2.0 * band.plan.half_width * span * double(decays));
  return std::max(ctx.threshold,
                  std::sqrt(2.0 * std::log(cells * std::max(ctx.searches, 1.0) / ctx.options.false_alarm)));
}

// The band's residual made that of its data and owned modes (a refit when
// the data changed since); false when that fit does not converge.
bool residual_holds(Band& band) {
  if (band.residual.size() == band.data.size()) return true;
  std::vector<DampedComponent> current;
  for (const Estimate& e : band.owned) current.push_back(e.mode);
  const std::optional<DampedFit> refit = fit_in_band(band, band.data, current);
  if (!refit) return false;
  store(band, *refit, band.owned.size());
  return true;
}

}  // namespace

// Looks for one more mode in the band's residual, as a new resonance where
// the residual peaks or as a second one beside the owned resonance nearest
// that peak, and keeps it when the information criterion (BIC) prefers it
// and it is significant.
bool search_residual(const Context& ctx, Band& band) {
  if (!band.converged || band.owned.empty() || !residual_holds(band)) return false;
  std::vector<DampedComponent> current;
  for (const Estimate& e : band.owned) current.push_back(e.mode);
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
    const std::vector<Complex> spectrum = forward_spectrum(weighted);
    // The lower of the noise level from the sound's floor and from the
    // fit's residual: each can only be high, the residual where a mode is
    // missing, the floor where the sound never decays into its noise (slow
    // modes ringing to the end hold up the quietest frames).
    const double level = std::max(band.expected_noise > 0.0 && band.noise_variance > 0.0
                                      ? std::min(band.expected_noise, band.noise_variance)
                                      : std::max(band.expected_noise, band.noise_variance),
                                  band.leak_variance);
    const double null = std::max(level * passband_level * energy, 1e-300);
    for (std::size_t k = 0; k < size; ++k) {
      const double f = (k < size / 2 ? double(k) : double(k) - double(size)) * band.signal.rate / double(size);
      // A band reaching below 0 Hz holds each mode there twice, at f and,
      // its negative-frequency half, at -f; the model is the same, and the
      // peak is looked for at f.
      if (std::abs(f) > band.plan.half_width || f + band.signal.centre <= 0.0 ||
          claimed_elsewhere(ctx, band, f + band.signal.centre, n_span)) {
        continue;
      }
      const double z = std::sqrt(2.0 * std::norm(spectrum[k]) / null);
      if (z > best_z) {
        best_z = z;
        peak = f;
        decay = d;
      }
    }
  }
  const double threshold = search_threshold(ctx, band, n_span, decays.size());
  if (best_z < 0.7 * threshold) return false;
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
  const double z = std::abs(chosen->components[added].amplitude) /
                   std::max(chosen->spreads[added].magnitude * floored_spread(band, chosen->noise_variance), 1e-300);
  if (!(z >= threshold)) return false;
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

namespace {

// A band misfits when its residual's level is this many times the noise's
// (a variance ratio): well beyond what the floor's own uncertainty gives.
constexpr double restart_misfit = 2.0;
constexpr std::size_t restart_extra = 2;  // components beyond the band's own tried
// The share of the band's misfit above the noise a restarted fit may leave.
constexpr double restart_excess = 0.05;
constexpr double restart_screen = 0.5;  // the same, of the poles held as they are

// Whether a mode of another band, as this band sees them (band.known),
// lies at f: within twice its bandwidth, or what the span resolves. What a
// pole finds there is what that band's fit leaves of its own mode.
bool held_by_others(const Band& band, double f, double span) {
  return std::any_of(band.known.begin(), band.known.end(),
                     [&](const DampedComponent& k) { return lies_on(f, k.frequency, k.decay / pi, span); });
}

}  // namespace

// A fit started from seeds settles in the minimum nearest them: two modes
// on nearly one frequency, one fast and one slow, started from where the
// analysis saw them can end as one mode of the mean decay and a ghost. Their
// poles in the band's own samples start the fit in the right basin. The
// band's order is tried, and one and two more (the components the residual
// asks for: a second decay, one more mode of a cluster), each kept only where
// the information criterion prefers it over the fewer and every component
// is a decaying, significant mode in the passband that no other band holds.
bool restart_from_poles(const Context& ctx, Band& band) {
  if (!band.converged || band.owned.empty() || !(band.misfit > restart_misfit)) return false;
  // On the data of the band's last fit: a band that is not restarted is
  // left as it was.
  if (!residual_holds(band)) return false;
  const std::size_t own = band.owned.size();
  const double span = band.signal.time_of(band.data.size() - 1) - band.signal.time_of(0);
  std::optional<DampedFit> chosen;
  double chosen_cost = cost_of(band.residual);
  std::size_t chosen_order = own;
  const std::size_t n = band.data.size();
  const std::size_t most = std::min(own + restart_extra, n >= 3 ? (n - 3) / 3 : std::size_t(0));
  const std::vector<std::vector<DampedComponent>> pencils = band_pencils(band.signal, band.data, most);
  for (std::size_t order = own; order <= own + restart_extra && order <= pencils.size(); ++order) {
    if (band.data.size() <= 2 * order + 1) break;
    const std::vector<DampedComponent>& poles = pencils[order - 1];
    if (poles.size() != order) continue;
    // Poles that, held as they are, explain less than half of the misfit
    // start no fit that explains nearly all of it: the search is spared.
    if (!(misfit_at(band, poles) - 1.0 <= restart_screen * (band.misfit - 1.0))) continue;
    std::optional<DampedFit> fit = fit_in_band(band, band.data, poles);
    if (!fit) continue;
    const double threshold = order > own ? search_threshold(ctx, band, span, 1) : ctx.threshold;
    const double widen = floored_spread(band, fit->noise_variance);
    const bool all_resonances = std::all_of(fit->components.begin(), fit->components.end(), [&](const DampedComponent& c) {
      const std::size_t k = std::size_t(&c - fit->components.data());
      const double z = std::abs(c.amplitude) / std::max(fit->spreads[k].magnitude * widen, 1e-300);
      // Narrower than the passband (the band resolves it; it may be made
      // wider for it after), and alone it starts no louder than the
      // recording.
      const bool held = c.decay / pi <= band.plan.half_width &&
                        2.0 * std::abs(c.amplitude) * std::exp(-c.decay * ctx.onset_time) <= ctx.peak;
      return std::abs(c.frequency - band.signal.centre) <= band.plan.half_width && c.frequency > 0.0 && held &&
             z >= threshold && !held_by_others(band, c.frequency, span);
    });
    if (!all_resonances) continue;
    // It must explain most of what the band's fit left above the noise:
    // the seeds' minimum was the wrong one. A real sound's band that
    // misfits for other reasons (an attack no mode describes, a partial's
    // drifting pitch) gains a little from any start, and its fit as the
    // sweeps left it stays.
    const double misfit = band.expected_noise > 0.0 ? fit->noise_variance / band.expected_noise : 1.0;
    if (!(misfit - 1.0 <= restart_excess * (band.misfit - 1.0))) continue;
    const double cost = cost_of(fit->residual);
    const bool better = order == chosen_order ? cost < chosen_cost
                                              : information_prefers(band, chosen_cost, cost, order - chosen_order);
    if (!better) continue;
    chosen = std::move(fit);
    chosen_cost = cost;
    chosen_order = order;
  }
  if (!chosen) return false;
  band.owned = carried_over(band.owned, *chosen);
  store(band, *chosen, band.owned.size());
  band.notes.push_back("band at " + hz(band.plan.centre) + ": fitted again from its samples' own poles, " +
                       std::to_string(chosen_order) + " resonances");
  return true;
}

bool fit_whole(const Context& ctx, Band& band, double least, double screen, double excess) {
  extract(ctx, band);
  std::vector<DampedComponent> modes;
  for (const Estimate& e : band.owned) modes.push_back(e.mode);
  if (band.data.size() <= 2 * modes.size() + 1) return false;
  const double held = misfit_at(band, modes);
  const std::vector<DampedComponent> poles = band_pencil(band.signal, band.data, modes.size());
  const double from_poles =
      poles.size() == modes.size() ? misfit_at(band, poles) : std::numeric_limits<double>::infinity();
  if (!(std::min(held, from_poles) - 1.0 <= screen * (least - 1.0))) return false;
  const std::optional<DampedFit> fit = fit_in_band(band, band.data, from_poles < held ? poles : modes);
  if (!fit) return false;
  if (from_poles < held) band.owned = carried_over(band.owned, *fit);
  store(band, *fit, band.owned.size());
  restart_from_poles(ctx, band);
  return band.misfit - 1.0 <= excess * (least - 1.0);
}

}  // namespace ondrel::refine::detail
