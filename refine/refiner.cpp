#include "refine/refiner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "refine/later_onsets.hpp"
#include "refine/missed_modes.hpp"
#include "refine/noise_floor.hpp"
#include "refine/onset.hpp"
#include "refine/schedule.hpp"
#include "refine/sound_seeds.hpp"
#include "refine/strike.hpp"

namespace ondrel::refine::detail {

namespace {

// What a band saw of the others is made again before its every use (see):
// kept between uses, every band would hold every other band's modes,
// memory that grows as the square of the seeds.
void release_known(Band& band) { std::vector<DampedComponent>().swap(band.known); }

// Two bands meet when a resonance of one lies within the other's reach,
// 2.5 half-widths from its centre, where extract takes it out, or one's
// mirror image does (a band near 0 Hz holds the negative half of its
// neighbours).
bool reaches(const Band& band, const Band& other) {
  const double reach = 2.5 * band.plan.half_width;
  return std::any_of(other.owned.begin(), other.owned.end(), [&](const Estimate& e) {
    return std::abs(e.mode.frequency - band.plan.centre) < reach || std::abs(e.mode.frequency + band.plan.centre) < reach;
  });
}

}  // namespace

Refiner::Refiner(std::span<const float> whole, double rate, const std::vector<Seed>& given, const RefineOptions& options)
    : whole_(whole), rate_(rate), given_(given), options_(options), progress_(options_.progress) {
  jobs_ = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  ctx_.rate = rate;
  ctx_.options = options;
}

// The noise from the whole sound: what lies before the onset is the
// recording's noise at its plainest. Every time of the fit counts from the
// onset, so that amplitudes and phases are the modes' values where they
// start: referred to the file's first frame, a mode found after half a
// second of silence would carry an amplitude extrapolated back through it,
// hundreds of times its own. The model starts where the recording starts
// to ring freely, at the end of its attack: a sound that takes 50 ms to
// rise (a soft mallet, a sampled instrument's envelope) is no free decay
// before, and its modes extrapolated back over the rise would start louder
// than it ever is. What comes before is the strike, in the residual.
void Refiner::measure_the_sound() {
  ctx_.floor = estimate_noise_floor(whole_, rate_, options_.resolution);
  const double noise = ctx_.floor.median_variance();
  result_.noise_rms = std::sqrt(noise);
  // Over all frequencies: the median's level at every one of them, as a
  // white noise, which the floor near strong modes (their leak, a level
  // above the noise where they ring to the end) cannot pull up as a mean
  // would.
  result_.noise_power = noise;
  const Onset found = find_onset(whole_, rate_, noise);
  const std::size_t onset = std::min(found.decay_start, whole_.size());
  result_.onset = double(onset) / rate_;
  result_.onset_frame = onset;
  // A sound that starts again (a strike repeated, a take of several
  // notes): the model describes its first note, and the fit never spans a
  // later strike, whose energy its modes would take for their own decay.
  const std::vector<std::size_t> later = later_onsets(whole_, rate_, found.onset, noise);
  for (const std::size_t f : later) result_.later_onsets_s.push_back(double(f) / rate_);
  if (!later.empty()) result_.notes.push_back(later_onsets_note(result_.later_onsets_s));
  const std::size_t end = later.empty() ? whole_.size() : std::max(later.front(), onset);
  x_ = whole_.subspan(onset, end - onset);
  ctx_.x = x_;
  ctx_.onset = Onset{0, 0};
  ctx_.onset_time = 0.0;
  for (const float v : x_) ctx_.peak = std::max(ctx_.peak, double(std::abs(v)));
  span_ = double(x_.size() - std::min(x_.size(), ctx_.onset.onset)) / rate_;
}

// The sound's own seeds first, so that the model is the sound's whatever
// the model given; a resonance of that model is one more candidate where
// none of the sound's lies near it (two bandwidths of either, or a bin of
// the noise floor's frames). Without the searches (split off) a given
// model is refined as it stands: nothing it lacks is added. The given
// seeds' amplitudes are at seeds_at_s; here they are wanted at the onset.
void Refiner::gather_seeds() {
  model_seeds_ = given_;
  for (Seed& s : model_seeds_) {
    s.amplitude *= std::exp(-pi * std::max(s.bandwidth, 0.0) * (result_.onset - options_.seeds_at_s));
  }
  const bool own_seeds = options_.sound_seeds > 0 && (options_.split || given_.empty());
  seeds_ = own_seeds ? seeds_from_sound(x_, rate_, ctx_.onset, ctx_.floor, options_.sound_seeds) : std::vector<Seed>{};
  const std::size_t own = seeds_.size();
  result_.sound_seeds = own;
  origin_.assign(own, std::nullopt);
  for (std::size_t k = 0; k < model_seeds_.size(); ++k) {
    const Seed& m = model_seeds_[k];
    const bool near = std::any_of(seeds_.begin(), seeds_.begin() + std::ptrdiff_t(own), [&](const Seed& o) {
      return std::abs(o.frequency - m.frequency) < std::max({2.0 * o.bandwidth, 2.0 * m.bandwidth, ctx_.floor.bin_hz});
    });
    if (near) {
      covered_.push_back(k);
      continue;
    }
    seeds_.push_back(m);
    origin_.push_back(k);
  }
  if (own > 0) {
    result_.notes.push_back(std::to_string(own) + " resonances seeded from the sound itself" +
                            (model_seeds_.empty() ? std::string()
                                                  : "; " + std::to_string(covered_.size()) + " of the model's " +
                                                        std::to_string(model_seeds_.size()) + " lie near them"));
  }
  ctx_.seeds = &seeds_;
}

double Refiner::envelope_energy(const Seed& s) const {
  const double d = pi * std::max(s.bandwidth, 0.0);
  return d * span_ > 1e-6 ? -std::expm1(-2.0 * d * span_) / (2.0 * d) : span_;
}

// a / sd(a) = a sqrt(2 sum exp(-2 d t)) / sigma.
double Refiner::reach_of(const Seed& s) const {
  const double sum = rate_ * envelope_energy(s);
  const double sigma =
      std::sqrt(ctx_.floor.variance_between(s.frequency - ctx_.floor.bin_hz, s.frequency + ctx_.floor.bin_hz));
  return sigma > 0.0 ? s.amplitude * std::sqrt(2.0 * sum) / sigma : std::numeric_limits<double>::infinity();
}

void Refiner::take(Band& band, const Seed& s, std::optional<std::size_t> source, double reach) const {
  Estimate e;
  e.mode = seed_component(s);
  e.source = source;
  e.reach = reach;
  band.owned.push_back(e);
  band.strength = std::max(band.strength, s.amplitude * s.amplitude * envelope_energy(s));
}

// Look-elsewhere: of M candidates of pure noise, each with a Rayleigh
// amplitude ratio z (P(z > t) = exp(-t^2 / 2)), none should pass t but with
// probability false_alarm: t = sqrt(2 ln(M / false_alarm)). The candidates:
// the seeds and the residual searches (at most one band per seed). Seeds
// that could not reach half the threshold even if they were modes are not
// fitted (an analysis reports dozens to hundreds of noise peaks on a noisy
// recording; they would be pruned), and a band takes its own in order of
// their reach.
void Refiner::plan() {
  const double candidates = double(seeds_.size()) * (options_.split ? 1.0 + max_extra_per_band : 1.0);
  ctx_.threshold = std::max(3.0, std::sqrt(2.0 * std::log(std::max(candidates, 1.0) / options_.false_alarm)));
  result_.significance_threshold = ctx_.threshold;
  for (std::size_t k = 0; k < seeds_.size(); ++k) {
    const double reach = reach_of(seeds_[k]);
    if (!options_.prune || reach >= 0.5 * ctx_.threshold) {
      fitted_.push_back(seeds_[k]);
      fitted_source_.push_back(k);
      fitted_reach_.push_back(reach);
    }
  }
  if (fitted_.size() < seeds_.size()) {
    result_.notes.push_back(std::to_string(seeds_.size() - fitted_.size()) + " of " + std::to_string(seeds_.size()) +
                            " resonances are too weak for their bandwidth to stand out of the noise at their "
                            "frequency, even as modes; left out before fitting");
  }
  if (options_.split) {
    // Wide modes no seed holds, as seeds of their own; they are judged
    // like the rest (a few more candidates).
    for (const Seed& s : find_missed_modes(x_, rate_, ctx_.onset, ctx_.floor, fitted_)) {
      fitted_.push_back(s);
      fitted_source_.push_back(std::nullopt);
      fitted_reach_.push_back(reach_of(s));
      result_.notes.push_back("a wide resonance the model lacks near " + hz(s.frequency) + " (bandwidth about " +
                              hz(s.bandwidth) + ") seen just after the attack");
    }
  }
  for (BandPlan& plan : plan_bands(fitted_, rate_)) {
    Band band;
    band.plan = std::move(plan);
    for (const std::size_t k : band.plan.owned) take(band, fitted_[k], fitted_source_[k], fitted_reach_[k]);
    bands_.push_back(std::move(band));
  }
  // Backfitting, strongest band first: each band is fitted on the sound
  // less what the stronger bands fitted, so that a strong mode's energy is
  // not taken by the weaker seeds around it, and the sweeps after the first
  // refit every band on the sound less all the others. A band waits for
  // its stronger neighbours and no other; bands that share no frequency are
  // fitted at once, and the order, and so the result, does not depend on
  // the jobs.
  std::stable_sort(bands_.begin(), bands_.end(), [](const Band& a, const Band& b) { return a.strength > b.strength; });
  for (std::size_t i = 0; i < bands_.size(); ++i) bands_[i].index = i;
  neighbours_.assign(bands_.size(), {});
  by_colour_.assign(bands_.size(), 0);
  find_neighbours();
}

// Found again after the first sweep, which widens some bands and moves
// some modes. The later sweeps only need neighbours apart: each band takes
// the first colour none of its stronger neighbours has, a few colours in
// all.
void Refiner::find_neighbours() {
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    neighbours_[i].clear();
    for (std::size_t j = 0; j < bands_.size(); ++j) {
      if (i != j && (reaches(bands_[i], bands_[j]) || reaches(bands_[j], bands_[i]))) neighbours_[i].push_back(j);
    }
  }
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    std::vector<bool> taken;
    for (const std::size_t j : neighbours_[i]) {
      if (j >= i) continue;
      if (taken.size() <= by_colour_[j]) taken.resize(by_colour_[j] + 1, false);
      taken[by_colour_[j]] = true;
    }
    std::size_t c = 0;
    while (c < taken.size() && taken[c]) ++c;
    by_colour_[i] = c;
  }
}

// Every band's fitted modes as they stand, by band.
Refiner::Snapshot Refiner::snapshot() const {
  Snapshot modes(bands_.size());
  for (const Band& b : bands_) modes[b.index] = fitted_modes(b);
  return modes;
}

// What band i takes out: the modes of the neighbours of lower rank, which
// it waits for, as they left them, and every other band's as they stood
// before the pass (a neighbour of higher rank waits for this band).
void Refiner::see(std::size_t i, const Snapshot& before, const std::vector<char>& waited) {
  Band& b = bands_[i];
  b.known.clear();
  for (std::size_t j = 0; j < bands_.size(); ++j) {
    if (j == i) continue;
    if (waited[j]) {
      for (const Estimate& e : bands_[j].owned) {
        if (e.fitted) b.known.push_back(e.mode);
      }
    } else {
      b.known.insert(b.known.end(), before[j].begin(), before[j].end());
    }
  }
}

template <typename Work>
void Refiner::in_order(const std::vector<std::size_t>& rank, Work&& work) {
  const Snapshot before = snapshot();
  std::vector<std::vector<std::size_t>> after(bands_.size());
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    for (const std::size_t j : neighbours_[i]) {
      if (rank[j] < rank[i]) after[i].push_back(j);
    }
  }
  run_in_order(after, jobs_, [&](std::size_t i) {
    std::vector<char> waited(bands_.size(), 0);
    for (const std::size_t j : after[i]) waited[j] = 1;
    see(i, before, waited);
    work(bands_[i]);
    release_known(bands_[i]);
    progress_.one_done();
  });
}

// In the strength order: a band waits for its stronger neighbours only.
// What the band cannot hold (a component hundreds of Hz wide, one that
// left the passband) is not taken out of the weaker bands after it, where
// it would take a real mode's energy; and what the first sweep finds far
// below the threshold is noise: it is not fitted again, nor taken out of
// the other bands.
void Refiner::first_sweep() {
  std::vector<std::size_t> by_strength(bands_.size());
  for (std::size_t i = 0; i < bands_.size(); ++i) by_strength[i] = i;
  progress_.begin("first sweep", bands_.size());
  in_order(by_strength, [&](Band& b) {
    first_fit(ctx_, b);
    drop_wanderers(ctx_, b);
    if (options_.prune) prune(0.5 * ctx_.threshold, b);
  });
  find_neighbours();
}

// Each later sweep refits the bands that moved or that meet one that
// moved, until nothing moves or the sweeps are done.
void Refiner::later_sweeps() {
  moved_.assign(bands_.size(), 1);
  for (int sweep = 1; sweep < sweeps; ++sweep) {
    std::vector<char> refit(bands_.size(), 0);
    for (std::size_t i = 0; i < bands_.size(); ++i) {
      if (!moved_[i]) continue;
      refit[i] = 1;
      for (const std::size_t j : neighbours_[i]) refit[j] = 1;
    }
    std::fill(moved_.begin(), moved_.end(), 0);
    progress_.begin("sweep " + std::to_string(sweep + 1), bands_.size());
    in_order(by_colour_, [&](Band& b) {
      if (refit[b.index] && next_fit(ctx_, b)) moved_[b.index] = 1;
    });
    if (std::none_of(moved_.begin(), moved_.end(), [](char m) { return m != 0; })) break;
  }
}

namespace {

// Bands that misfit by more than this (a variance ratio) and hold modes
// that overlap are fitted as one.
constexpr double merge_misfit = 2.0;
// The share of the least misfit above the noise the whole fit may leave.
constexpr double merge_excess = 0.05;
// Before any search, the group's modes or its poles, held as they are,
// must misfit no more than the least misfit among its bands.
constexpr double merge_screen = 1.0;

// Two modes overlap when closer than twice the wider one's bandwidth, or
// than what the span resolves.
bool overlap(const DampedComponent& a, const DampedComponent& b, double span) {
  const double width = std::max({a.decay / pi, b.decay / pi, 1.0 / std::max(span, 1e-3)});
  return std::abs(a.frequency - b.frequency) <= 2.0 * width;
}

std::size_t root_of(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

// The plan gives a cluster of modes whose spectra overlap to several bands
// when the seeds' widths, measured before any fit, differ; each band then
// takes its neighbours' modes for its own, and no sweep parts them. Bands
// that misfit and whose fitted modes overlap are made one band, of the
// strongest's rank, owning all their modes (at most max_overlapping), and
// fitted whole on the sound less every other band; the others are left
// empty.
void Refiner::merge_overlapping() {
  if (!options_.split) return;
  std::vector<std::size_t> parent(bands_.size());
  for (std::size_t i = 0; i < bands_.size(); ++i) parent[i] = i;
  std::vector<std::size_t> size(bands_.size(), 0);
  for (std::size_t i = 0; i < bands_.size(); ++i) size[i] = bands_[i].owned.size();
  const auto misfits = [&](const Band& b) { return b.converged && !b.owned.empty() && b.misfit > merge_misfit; };
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    if (!misfits(bands_[i])) continue;
    for (const std::size_t j : neighbours_[i]) {
      if (j <= i || !misfits(bands_[j])) continue;
      const std::size_t a = root_of(parent, i), b = root_of(parent, j);
      if (a == b || size[a] + size[b] > max_overlapping) continue;
      bool meet = false;
      for (const Estimate& x : bands_[i].owned) {
        for (const Estimate& y : bands_[j].owned) meet = meet || overlap(x.mode, y.mode, span_);
      }
      if (!meet) continue;
      // The stronger band (lower index) stays.
      parent[std::max(a, b)] = std::min(a, b);
      size[std::min(a, b)] += size[std::max(a, b)];
    }
  }
  // Each group's bands as they were, and the least misfit among them.
  std::vector<std::vector<Band>> before(bands_.size());
  std::vector<double> least(bands_.size(), std::numeric_limits<double>::infinity());
  for (std::size_t j = 0; j < bands_.size(); ++j) {
    const std::size_t i = root_of(parent, j);
    if (i == j && size[i] == bands_[i].owned.size()) continue;
    least[i] = std::min(least[i], bands_[j].misfit);
  }
  std::vector<char> merged(bands_.size(), 0);
  for (std::size_t j = 0; j < bands_.size(); ++j) {
    const std::size_t i = root_of(parent, j);
    if (i == j) continue;
    if (before[i].empty()) before[i].push_back(bands_[i]);
    before[i].push_back(bands_[j]);
    Band& into = bands_[i];
    Band& from = bands_[j];
    into.owned.insert(into.owned.end(), from.owned.begin(), from.owned.end());
    // The seeds the band was made for stay this band's, for the restoring
    // of those no fit placed.
    into.plan.owned.insert(into.plan.owned.end(), from.plan.owned.begin(), from.plan.owned.end());
    into.rejected.insert(into.rejected.end(), from.rejected.begin(), from.rejected.end());
    into.notes.insert(into.notes.end(), from.notes.begin(), from.notes.end());
    into.notes.push_back("band at " + hz(from.plan.centre) + " fitted with the band at " + hz(into.plan.centre) +
                         ": their modes overlap");
    const double low = std::min(into.plan.centre - into.plan.half_width, from.plan.centre - from.plan.half_width);
    const double high = std::max(into.plan.centre + into.plan.half_width, from.plan.centre + from.plan.half_width);
    into.plan.centre = (low + high) / 2.0;
    into.plan.half_width = (high - low) / 2.0;
    from = Band{};
    from.plan = {into.plan.centre, 0.0, {}};
    from.index = j;
    merged[i] = 1;
  }
  if (std::none_of(merged.begin(), merged.end(), [](char m) { return m != 0; })) return;
  find_neighbours();
  std::vector<std::size_t> by_strength(bands_.size());
  for (std::size_t i = 0; i < bands_.size(); ++i) by_strength[i] = i;
  // Kept only where the whole fit explains nearly all the bands' misfit:
  // a real sound's bands misfit for many reasons (an attack, a drifting
  // partial), and a fit of all their modes at once gains a little and
  // costs the narrow modes their own band. Screened before any search
  // (few of a real sound's groups pass, and their trials would cost most
  // of the refinement).
  std::vector<char> kept(bands_.size(), 0);
  progress_.begin("fitting overlapping bands whole", bands_.size());
  in_order(by_strength, [&](Band& b) {
    if (merged[b.index]) kept[b.index] = fit_whole(ctx_, b, least[b.index], merge_screen, merge_excess);
  });
  std::fill(moved_.begin(), moved_.end(), 0);
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    if (!merged[i]) continue;
    if (kept[i]) {
      moved_[i] = 1;
      continue;
    }
    for (Band& b : before[i]) {
      const std::size_t at = b.index;
      bands_[at] = std::move(b);
    }
  }
  find_neighbours();
  refit_neighbours_of_moved();
}

// A band the sweeps leave well above the noise is fitted again from its
// samples' own poles, strongest first, on the sound less the stronger
// neighbours as they left them and every other band as it stood; the
// bands that meet one that changed are then fitted again, so that they no
// longer hold what it now does. Its added components count among the
// searches' candidates.
void Refiner::restart_misfits() {
  if (!options_.split) return;
  ctx_.searches = double(bands_.size()) * max_extra_per_band;
  std::fill(moved_.begin(), moved_.end(), 0);
  std::vector<std::size_t> by_strength(bands_.size());
  for (std::size_t i = 0; i < bands_.size(); ++i) by_strength[i] = i;
  progress_.begin("fitting again from poles", bands_.size());
  in_order(by_strength, [&](Band& b) {
    if (restart_from_poles(ctx_, b)) moved_[b.index] = 1;
  });
  refit_neighbours_of_moved();
}

// Each band judges its own fit, as the others stood after the sweeps: no
// band waits for another. What is dropped or pruned is no longer taken out
// of the other bands, and the bands it changes are marked, so that every
// band that meets one is fitted again before the residual searches.
void Refiner::judge() {
  std::fill(moved_.begin(), moved_.end(), 0);
  progress_.begin("judging the fits", bands_.size());
  in_order(std::vector<std::size_t>(bands_.size(), 0), [&](Band& b) {
    const std::size_t before = b.owned.size();
    const double half_width = b.plan.half_width;
    drop_wanderers(ctx_, b);
    if (options_.prune) prune(ctx_.threshold, b);
    suit_width(ctx_, b);
    if (b.owned.size() != before || b.plan.half_width != half_width) moved_[b.index] = 1;
  });
}

// A second look at the frame after the attack, in what the fitted modes
// leave of it: a wide mode beside a strong narrow one lay in its main lobe,
// and one seen only as a noise peak got a band too narrow for it (whose
// filter skips its whole decay). Each one found gets a band of its own,
// fitted on the sound less every other band's modes and judged like the
// rest; the bands it meets are fitted again after.
void Refiner::find_wide_modes_left() {
  if (!options_.split) return;
  std::vector<DampedComponent> modes;
  for (const Band& b : bands_) {
    const std::vector<DampedComponent> own = fitted_modes(b);
    modes.insert(modes.end(), own.begin(), own.end());
  }
  const std::size_t first_new = bands_.size();
  for (const Seed& s : find_missed_modes(x_, rate_, ctx_.onset, ctx_.floor, modes)) {
    Band band;
    band.plan = {s.frequency, half_width_for(s.bandwidth, rate_), {}};
    take(band, s, std::nullopt, reach_of(s));
    band.index = bands_.size();
    bands_.push_back(std::move(band));
    result_.notes.push_back("a wide resonance the fitted modes leave near " + hz(s.frequency) + " (bandwidth about " +
                            hz(s.bandwidth) + ") seen just after the attack");
  }
  if (bands_.size() == first_new) return;
  neighbours_.resize(bands_.size());
  by_colour_.resize(bands_.size(), 0);
  moved_.resize(bands_.size(), 0);
  find_neighbours();
  progress_.begin("fitting wide modes", bands_.size());
  in_order(std::vector<std::size_t>(bands_.size(), 0), [&](Band& b) {
    if (b.index < first_new) return;
    first_fit(ctx_, b);
    drop_wanderers(ctx_, b);
    if (options_.prune) prune(ctx_.threshold, b);
    if (!b.owned.empty()) moved_[b.index] = 1;
  });
}

void Refiner::refit_neighbours_of_moved() {
  std::vector<char> refit(bands_.size(), 0);
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    if (!moved_[i]) continue;
    for (const std::size_t j : neighbours_[i]) refit[j] = 1;
  }
  progress_.begin("refitting", bands_.size());
  in_order(by_colour_, [&](Band& b) {
    if (refit[b.index]) next_fit(ctx_, b);
  });
}

void Refiner::refit_changed() {
  refit_neighbours_of_moved();
  for (const Band& b : bands_) {
    for (const DampedComponent& m : fitted_modes(b)) ctx_.claims.push_back({m.frequency, m.decay / pi, b.index});
  }
}

// The searches change only their own band and see every other band as it
// stands: no band waits for another. The costliest start first (the fits
// grow with the samples and the square of the components), so that no
// long one is left to run alone at the end.
void Refiner::search_residuals() {
  if (!options_.split) return;
  ctx_.searches = double(bands_.size()) * max_extra_per_band;
  const Snapshot before = snapshot();
  const std::vector<char> waited(bands_.size(), 0);
  std::vector<std::size_t> by_cost(bands_.size());
  for (std::size_t i = 0; i < bands_.size(); ++i) by_cost[i] = i;
  const auto cost = [&](std::size_t i) {
    const double k = double(bands_[i].owned.size() + 1);
    return double(bands_[i].data.size()) * k * k;
  };
  std::stable_sort(by_cost.begin(), by_cost.end(), [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
  progress_.begin("searching the residuals", bands_.size());
  run_in_order(std::vector<std::vector<std::size_t>>(bands_.size()), jobs_, [&](std::size_t k) {
    const std::size_t i = by_cost[k];
    Band& b = bands_[i];
    see(i, before, waited);
    for (int extra = 0; extra < max_extra_per_band && search_residual(ctx_, b); ++extra) {
    }
    drop_wanderers(ctx_, b);
    if (options_.prune) prune(ctx_.threshold, b);
    release_known(b);
    progress_.one_done();
  });
}

// Every band's estimates in ascending frequency, with the fit's figures,
// the span and the bands' notes into the result; the last fits (the refits
// after a prune, the sweeps without the searches) judged for growth; twins
// from two bands (two seeds that both settled on one mode) made one mode of
// the two amplitudes' sum, which for one frequency and decay is exactly
// what they add up to.
std::vector<Estimate> Refiner::merged_estimates(double& first, double& last) {
  first = std::numeric_limits<double>::infinity();
  last = 0.0;
  std::vector<Estimate> estimates;
  result_.bands = bands_.size();
  double residual_energy = 0.0, noise_energy = 0.0;
  for (const Band& b : bands_) {
    if (!b.converged || !(b.expected_noise > 0.0) || b.signal.samples.empty()) continue;
    const double n = double(b.signal.samples.size());
    residual_energy += n * b.noise_variance;
    noise_energy += n * b.expected_noise;
    result_.fit_bands.push_back({std::max(b.plan.centre - b.plan.half_width, 0.0), b.plan.centre + b.plan.half_width,
                                 std::sqrt(b.noise_variance / b.expected_noise)});
  }
  result_.residual_over_noise = noise_energy > 0.0 ? std::sqrt(residual_energy / noise_energy) : 0.0;
  std::stable_sort(result_.fit_bands.begin(), result_.fit_bands.end(),
                   [](const FitBand& a, const FitBand& b) { return a.low_hz < b.low_hz; });
  for (Band& b : bands_) {
    result_.converged_bands += b.converged;
    result_.short_bands += b.too_short;
    if (!b.signal.samples.empty() && b.converged) {
      first = std::min(first, b.signal.time_of(0));
      last = std::max(last, b.signal.time_of(b.signal.samples.size() - 1) + 1.0 / rate_);
    }
    estimates.insert(estimates.end(), b.owned.begin(), b.owned.end());
    result_.notes.insert(result_.notes.end(), b.notes.begin(), b.notes.end());
  }
  std::erase_if(estimates, [&](const Estimate& e) {
    if (grows(e)) result_.notes.push_back("a component at " + hz(e.mode.frequency) + " grows over the span, no resonance; dropped");
    return grows(e);
  });
  std::stable_sort(estimates.begin(), estimates.end(),
                   [](const Estimate& a, const Estimate& b) { return a.mode.frequency < b.mode.frequency; });
  for (std::size_t i = 1; i < estimates.size();) {
    Estimate& a = estimates[i - 1];
    const Estimate& b = estimates[i];
    const bool twins = a.fitted && b.fitted && are_twins(a.mode, b.mode, last - first);
    if (!twins) {
      ++i;
      continue;
    }
    Estimate& stronger = std::abs(a.mode.amplitude) >= std::abs(b.mode.amplitude) ? a : estimates[i];
    const Complex sum = a.mode.amplitude + b.mode.amplitude;
    stronger.mode.amplitude = sum;
    result_.notes.push_back("twin resonances at " + hz(a.mode.frequency) + " and " + hz(b.mode.frequency) +
                            " made one");
    if (&stronger == &a) {
      estimates.erase(estimates.begin() + std::ptrdiff_t(i));
    } else {
      estimates.erase(estimates.begin() + std::ptrdiff_t(i - 1));
    }
  }
  return estimates;
}

// A seed that no fit placed (its band's fit moved it off, or would not take
// it beside its neighbours) and that no fitted mode near it explains stays
// as it was, where its band's data holds it at its own frequency and
// decay: the recording holds it, as far as anything here tells, and
// leaving it out takes it from the sound. Those judged noise (too weak,
// or pruned) or the strike go; so does one whose claim would not stand out
// of the noise even as a mode of its amplitude and decay, a noise peak
// wherever its fit went.
void Refiner::restore_unplaced(std::vector<Estimate>& estimates) {
  std::vector<char> placed(seeds_.size(), 1);
  for (std::size_t i = 0; i < fitted_source_.size(); ++i) {
    if (fitted_source_[i] && fitted_reach_[i] >= ctx_.threshold) placed[*fitted_source_[i]] = 0;
  }
  for (const Band& b : bands_) {
    for (const std::size_t k : b.rejected) placed[k] = 1;
  }
  for (const Estimate& e : estimates) {
    if (e.source) placed[*e.source] = 1;
    if (e.split_from) placed[*e.split_from] = 1;
  }
  // The band that owned each seed.
  std::vector<std::optional<std::size_t>> owner(seeds_.size());
  for (const Band& b : bands_) {
    for (const std::size_t i : b.plan.owned) {
      if (i < fitted_source_.size() && fitted_source_[i]) owner[*fitted_source_[i]] = b.index;
    }
  }
  std::size_t restored = 0;
  for (std::size_t k = 0; k < seeds_.size(); ++k) {
    if (placed[k] || !owner[k]) continue;
    const Seed& s = seeds_[k];
    if (seed_significance(bands_[*owner[k]], s) < ctx_.threshold) continue;
    const bool explained = std::any_of(estimates.begin(), estimates.end(), [&](const Estimate& e) {
      const double near = std::max({2.0 * s.bandwidth, 2.0 * e.mode.decay / pi, ctx_.floor.bin_hz});
      return e.fitted && std::abs(e.mode.frequency - s.frequency) < near;
    });
    if (explained) continue;
    Estimate e;
    e.mode = seed_component(s);
    e.source = k;
    estimates.push_back(e);
    ++restored;
  }
  if (restored > 0) {
    result_.notes.push_back(std::to_string(restored) + (restored == 1 ? " resonance" : " resonances") +
                            " of the model that no fit placed, and no fitted mode explains, kept as the model had them");
    std::stable_sort(estimates.begin(), estimates.end(),
                     [](const Estimate& a, const Estimate& b) { return a.mode.frequency < b.mode.frequency; });
  }
}

// A resonance of the given model that two or more fitted modes of the
// sound's own seeds now stand in for, within its bandwidth (at least half a
// bin of the noise floor's frames), was two modes the analysis took for
// one: each is marked split from it.
void Refiner::mark_splits() {
  for (const std::size_t k : covered_) {
    const Seed& m = model_seeds_[k];
    const double cover = std::max(m.bandwidth, ctx_.floor.bin_hz / 2.0);
    std::vector<RefinedResonance*> near;
    for (RefinedResonance& r : result_.resonances) {
      if (!r.source && !r.split_from && r.frequency_std && std::abs(r.frequency - m.frequency) <= cover) near.push_back(&r);
    }
    if (near.size() < 2) continue;
    for (RefinedResonance* r : near) r->split_from = k;
    result_.notes.push_back("resonance " + std::to_string(k) + " at " + hz(m.frequency) + " is " +
                            std::to_string(near.size()) + " modes");
  }
}

// What the fit extrapolates back to the onset louder than the recording is
// the strike: out of the model, into a list of its own.
void Refiner::set_strike_apart() {
  const std::vector<std::size_t> strike = strike_components(result_.resonances, x_, rate_, ctx_.onset.decay_start);
  for (std::size_t i = strike.size(); i-- > 0;) {
    const RefinedResonance& r = result_.resonances[strike[i]];
    result_.notes.push_back("a component at " + hz(r.frequency) + " (bandwidth " + hz(r.bandwidth) +
                            ") would start louder than the recording: the strike, not a mode; left out");
    result_.strike.insert(result_.strike.begin(), r);
    result_.resonances.erase(result_.resonances.begin() + std::ptrdiff_t(strike[i]));
  }
}

Refinement Refiner::report() {
  double first = 0.0, last = 0.0;
  std::vector<Estimate> estimates = merged_estimates(first, last);
  restore_unplaced(estimates);
  for (const Estimate& e : estimates) {
    RefinedResonance r;
    r.frequency = e.mode.frequency;
    r.bandwidth = std::max(e.mode.decay, 0.0) / pi;  // within its deviation of 0 (grows)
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
    result_.resonances.push_back(r);
  }
  result_.span_start = (std::isfinite(first) ? first : 0.0) + result_.onset;
  result_.span_end = last + result_.onset;
  std::stable_sort(result_.resonances.begin(), result_.resonances.end(),
                   [](const RefinedResonance& a, const RefinedResonance& b) { return a.frequency < b.frequency; });
  // Sources in the given model's terms.
  for (RefinedResonance& r : result_.resonances) {
    if (r.source) r.source = origin_[*r.source];
    if (r.split_from) r.split_from = origin_[*r.split_from];
  }
  mark_splits();
  set_strike_apart();
  return std::move(result_);
}

}  // namespace ondrel::refine::detail
