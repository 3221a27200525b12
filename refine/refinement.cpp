#include "refine/refinement.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <thread>

#include "refine/band_fit.hpp"
#include "refine/band_signal.hpp"
#include "refine/damped_fit.hpp"
#include "refine/later_onsets.hpp"
#include "refine/missed_modes.hpp"
#include "refine/noise_floor.hpp"
#include "refine/onset.hpp"
#include "refine/schedule.hpp"
#include "refine/strike.hpp"

namespace ondrel::refine {

using namespace detail;

namespace {

// What a band saw of the others is made again before its every use (see,
// below): kept between uses, every band would hold every other band's
// modes, memory that grows as the square of the seeds.
void release_known(Band& band) { std::vector<DampedComponent>().swap(band.known); }

}  // namespace

std::size_t min_frames_to_fit(double rate) {
  // The widest band half_width_for gives, and the filter and decimation
  // extract_band makes for it.
  const double half_width = half_width_for(std::numeric_limits<double>::max(), rate);
  const BandSignal probe = extract_band(std::span<const float>(), rate, BandSpec{rate / 4.0, half_width, 0, 1});
  // first_fit needs more than 2 K + 1 band samples for K = 1: from band
  // sample 0 at frame L - 1, the fourth lies 3 D frames later.
  return probe.taps.size() + 3 * probe.decimation;
}

Refinement refine_model(std::span<const float> whole, double rate, const std::vector<Seed>& given_seeds,
                        const RefineOptions& options) {
  Refinement result;
  Context ctx;
  ctx.rate = rate;
  ctx.options = options;
  // The noise from the whole sound: what lies before the onset is the
  // recording's noise at its plainest.
  ctx.floor = estimate_noise_floor(whole, rate, options.resolution);
  const double noise = ctx.floor.median_variance();
  result.noise_rms = std::sqrt(noise);
  // Every time of the fit counts from the onset, so that amplitudes and
  // phases are the modes' values where they start: referred to the file's
  // first frame, a mode found after half a second of silence would carry
  // an amplitude extrapolated back through it, hundreds of times its own.
  // The model starts where the recording starts to ring freely, at the
  // end of its attack: a sound that takes 50 ms to rise (a soft mallet, a
  // sampled instrument's envelope) is no free decay before, and its modes
  // extrapolated back over the rise would start louder than it ever is.
  // What comes before is the strike, in the residual.
  const Onset found = find_onset(whole, rate, noise);
  const std::size_t onset = std::min(found.decay_start, whole.size());
  result.onset = double(onset) / rate;
  result.onset_frame = onset;
  // A sound that starts again (a strike repeated, a take of several
  // notes): the model describes its first note, and the fit never spans a
  // later strike, whose energy its modes would take for their own decay.
  const std::vector<std::size_t> later = later_onsets(whole, rate, found.onset, noise);
  for (const std::size_t f : later) result.later_onsets_s.push_back(double(f) / rate);
  if (!later.empty()) result.notes.push_back(later_onsets_note(result.later_onsets_s));
  const std::size_t end = later.empty() ? whole.size() : std::max(later.front(), onset);
  const std::span<const float> x = whole.subspan(onset, end - onset);
  ctx.x = x;
  ctx.onset = Onset{0, 0};
  ctx.onset_time = 0.0;
  // The seeds' amplitudes are at seeds_at_s; here they are wanted at the
  // onset.
  std::vector<Seed> seeds = given_seeds;
  for (Seed& s : seeds) s.amplitude *= std::exp(-pi * std::max(s.bandwidth, 0.0) * (result.onset - options.seeds_at_s));
  ctx.seeds = &seeds;
  for (const float v : x) ctx.peak = std::max(ctx.peak, double(std::abs(v)));
  const unsigned jobs = options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  PhaseProgress progress(options.progress);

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
  // The integral over the span of a seed's squared envelope exp(-2 d t), s.
  const auto envelope_energy = [&](const Seed& s) {
    const double d = pi * std::max(s.bandwidth, 0.0);
    return d * span > 1e-6 ? -std::expm1(-2.0 * d * span) / (2.0 * d) : span;
  };
  const auto reach_of = [&](const Seed& s) {
    const double sum = rate * envelope_energy(s);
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

  // A seed as a band's estimate; a band is as strong as its strongest
  // seed's energy.
  const auto take = [&](Band& band, const Seed& s, std::optional<std::size_t> source, double reach) {
    Estimate e;
    e.mode = seed_component(s);
    e.source = source;
    e.reach = reach;
    band.owned.push_back(e);
    band.strength = std::max(band.strength, s.amplitude * s.amplitude * envelope_energy(s));
  };
  std::vector<Band> bands;
  for (BandPlan& plan : plan_bands(fitted, rate)) {
    Band band;
    band.plan = std::move(plan);
    for (const std::size_t k : band.plan.owned) take(band, fitted[k], fitted_source[k], fitted_reach[k]);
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
      release_known(bands[i]);
      progress.one_done();
    });
  };

  // The first sweep in the strength order: a band waits for its stronger
  // neighbours only.
  std::vector<std::size_t> by_strength(bands.size());
  for (std::size_t i = 0; i < bands.size(); ++i) by_strength[i] = i;
  progress.begin("first sweep", bands.size());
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
    progress.begin("sweep " + std::to_string(sweep + 1), bands.size());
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
  progress.begin("judging the fits", bands.size());
  in_order(std::vector<std::size_t>(bands.size(), 0), [&](Band& b) {
    const std::size_t before = b.owned.size();
    const double half_width = b.plan.half_width;
    drop_wanderers(ctx, b);
    if (options.prune) prune(ctx.threshold, b);
    suit_width(ctx, b);
    if (b.owned.size() != before || b.plan.half_width != half_width) moved[b.index] = 1;
  });
  if (options.split) {
    // A second look at the frame after the attack, in what the fitted modes
    // leave of it: a wide mode beside a strong narrow one lay in its main
    // lobe, and one the analysis saw only as a noise peak got a band too
    // narrow for it (whose filter skips its whole decay). Each one found
    // gets a band of its own, fitted on the sound less every other band's
    // modes and judged like the rest; the bands it meets are fitted again
    // below.
    std::vector<DampedComponent> modes;
    for (const Band& b : bands) {
      for (const Estimate& e : b.owned) {
        if (e.fitted) modes.push_back(e.mode);
      }
    }
    const std::size_t first_new = bands.size();
    for (const Seed& s : find_missed_modes(x, rate, ctx.onset, ctx.floor, modes)) {
      Band band;
      band.plan = {s.frequency, half_width_for(s.bandwidth, rate), {}};
      take(band, s, std::nullopt, reach_of(s));
      band.index = bands.size();
      bands.push_back(std::move(band));
      result.notes.push_back("a wide resonance the fitted modes leave near " + hz(s.frequency) + " (bandwidth about " +
                             hz(s.bandwidth) + ") seen just after the attack");
    }
    if (bands.size() > first_new) {
      neighbours.resize(bands.size());
      by_colour.resize(bands.size(), 0);
      moved.resize(bands.size(), 0);
      find_neighbours();
      progress.begin("fitting wide modes", bands.size());
      in_order(std::vector<std::size_t>(bands.size(), 0), [&](Band& b) {
        if (b.index < first_new) return;
        first_fit(ctx, b);
        drop_wanderers(ctx, b);
        if (options.prune) prune(ctx.threshold, b);
        if (!b.owned.empty()) moved[b.index] = 1;
      });
    }
  }
  {
    std::vector<char> refit(bands.size(), 0);
    for (std::size_t i = 0; i < bands.size(); ++i) {
      if (!moved[i]) continue;
      for (const std::size_t j : neighbours[i]) refit[j] = 1;
    }
    progress.begin("refitting", bands.size());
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
    ctx.searches = double(bands.size()) * max_extra_per_band;
    const std::vector<std::vector<DampedComponent>> before = snapshot();
    const std::vector<char> waited(bands.size(), 0);
    std::vector<std::size_t> by_cost(bands.size());
    for (std::size_t i = 0; i < bands.size(); ++i) by_cost[i] = i;
    const auto cost = [&](std::size_t i) {
      const double k = double(bands[i].owned.size() + 1);
      return double(bands[i].data.size()) * k * k;
    };
    std::stable_sort(by_cost.begin(), by_cost.end(), [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });
    progress.begin("searching the residuals", bands.size());
    run_in_order(std::vector<std::vector<std::size_t>>(bands.size()), jobs, [&](std::size_t k) {
      const std::size_t i = by_cost[k];
      Band& b = bands[i];
      see(i, before, waited);
      for (int extra = 0; extra < max_extra_per_band && search_residual(ctx, b); ++extra) {
      }
      drop_wanderers(ctx, b);
      if (options.prune) prune(ctx.threshold, b);
      release_known(b);
      progress.one_done();
    });
  }

  double first = std::numeric_limits<double>::infinity();
  double last = 0.0;
  std::vector<Estimate> estimates;
  result.bands = bands.size();
  double residual_energy = 0.0, noise_energy = 0.0;
  for (const Band& b : bands) {
    if (!b.converged || !(b.expected_noise > 0.0) || b.signal.samples.empty()) continue;
    const double n = double(b.signal.samples.size());
    residual_energy += n * b.noise_variance;
    noise_energy += n * b.expected_noise;
    result.fit_bands.push_back({std::max(b.plan.centre - b.plan.half_width, 0.0), b.plan.centre + b.plan.half_width,
                                std::sqrt(b.noise_variance / b.expected_noise)});
  }
  result.residual_over_noise = noise_energy > 0.0 ? std::sqrt(residual_energy / noise_energy) : 0.0;
  std::stable_sort(result.fit_bands.begin(), result.fit_bands.end(),
                   [](const FitBand& a, const FitBand& b) { return a.low_hz < b.low_hz; });
  for (Band& b : bands) {
    result.converged_bands += b.converged;
    result.short_bands += b.too_short;
    if (!b.signal.samples.empty() && b.converged) {
      first = std::min(first, b.signal.time_of(0));
      last = std::max(last, b.signal.time_of(b.signal.samples.size() - 1) + 1.0 / rate);
    }
    estimates.insert(estimates.end(), b.owned.begin(), b.owned.end());
    result.notes.insert(result.notes.end(), b.notes.begin(), b.notes.end());
  }
  // The last fits (the refits after a prune, the sweeps without the
  // searches) are judged for growth here too.
  std::erase_if(estimates, [&](const Estimate& e) {
    if (grows(e)) result.notes.push_back("a component at " + hz(e.mode.frequency) + " grows over the span, no resonance; dropped");
    return grows(e);
  });
  // Twins from two bands (two seeds that both settled on one mode): one
  // mode, of the two amplitudes' sum, which for one frequency and decay is
  // exactly what they add up to.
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
    result.notes.push_back("twin resonances at " + hz(a.mode.frequency) + " and " + hz(b.mode.frequency) +
                           " made one");
    if (&stronger == &a) {
      estimates.erase(estimates.begin() + std::ptrdiff_t(i));
    } else {
      estimates.erase(estimates.begin() + std::ptrdiff_t(i - 1));
    }
  }
  {
    // A seed that no fit placed (its band's fit moved it off, or would not
    // take it beside its neighbours) and that no fitted mode near it
    // explains stays as the model had it: the recording holds it, as far
    // as anything here tells, and leaving it out takes it from the sound.
    // Those judged noise (too weak, or pruned) or the strike go.
    std::vector<char> placed(seeds.size(), 1);
    // A seed whose claim would not stand out of the noise even as a mode
    // of its amplitude and decay is a noise peak, wherever its fit went.
    for (std::size_t i = 0; i < fitted_source.size(); ++i) {
      if (fitted_source[i] && fitted_reach[i] >= ctx.threshold) placed[*fitted_source[i]] = 0;
    }
    for (const Band& b : bands) {
      for (const std::size_t k : b.rejected) placed[k] = 1;
    }
    for (const Estimate& e : estimates) {
      if (e.source) placed[*e.source] = 1;
      if (e.split_from) placed[*e.split_from] = 1;
    }
    std::size_t restored = 0;
    for (std::size_t k = 0; k < seeds.size(); ++k) {
      if (placed[k]) continue;
      const Seed& s = seeds[k];
      const bool explained = std::any_of(estimates.begin(), estimates.end(), [&](const Estimate& e) {
        const double near = std::max({2.0 * s.bandwidth, 2.0 * e.mode.decay / pi, ctx.floor.bin_hz});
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
      result.notes.push_back(std::to_string(restored) + (restored == 1 ? " resonance" : " resonances") +
                             " of the model that no fit placed, and no fitted mode explains, kept as the model had them");
      std::stable_sort(estimates.begin(), estimates.end(),
                       [](const Estimate& a, const Estimate& b) { return a.mode.frequency < b.mode.frequency; });
    }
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
      result.resonances.push_back(r);
    }
  }
  result.span_start = (std::isfinite(first) ? first : 0.0) + result.onset;
  result.span_end = last + result.onset;
  std::stable_sort(result.resonances.begin(), result.resonances.end(),
                   [](const RefinedResonance& a, const RefinedResonance& b) { return a.frequency < b.frequency; });
  // What the fit extrapolates back to the onset louder than the recording
  // is the strike: out of the model, into a list of its own.
  {
    const std::vector<std::size_t> strike = strike_components(result.resonances, x, rate, ctx.onset.decay_start);
    for (std::size_t i = strike.size(); i-- > 0;) {
      const RefinedResonance& r = result.resonances[strike[i]];
      result.notes.push_back("a component at " + hz(r.frequency) + " (bandwidth " + hz(r.bandwidth) +
                             ") would start louder than the recording: the strike, not a mode; left out");
      result.strike.insert(result.strike.begin(), r);
      result.resonances.erase(result.resonances.begin() + std::ptrdiff_t(strike[i]));
    }
  }
  return result;
}

}  // namespace ondrel::refine
