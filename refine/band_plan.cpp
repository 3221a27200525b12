#include "refine/band_plan.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ondrel::refine {

double half_width_for(double bandwidth, double rate) {
  const double limit = std::min(max_half_width, rate / 16.0);
  const double bw = std::isfinite(bandwidth) ? std::max(bandwidth, 0.0) : 0.0;
  return std::clamp(half_width_per_bandwidth * bw, std::min(min_half_width, limit), limit);
}

namespace {

double seed_half_width(const Seed& s, double rate) { return half_width_for(s.bandwidth, rate); }

// Two resonances closer than this many bandwidths overlap: of the wider
// one's, they are fitted in one band whatever its size; of the narrower
// one's, they stand on one frequency and share a band whatever their widths,
// unless one is overlap_width_ratio times wider (the strike's components,
// hundreds of hertz wide, lie over every mode near them).
constexpr double overlap_bandwidths = 2.0;
constexpr double overlap_width_ratio = 16.0;

}  // namespace

std::vector<BandPlan> plan_bands(const std::vector<Seed>& seeds, double rate) {
  std::vector<std::size_t> order(seeds.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return seeds[a].frequency < seeds[b].frequency; });
  std::vector<BandPlan> bands;
  for (std::size_t i = 0; i < order.size();) {
    BandPlan band;
    double half_width = seed_half_width(seeds[order[i]], rate);
    const double low = seeds[order[i]].frequency;
    double high = low;
    std::size_t j = i;
    // Owned resonances lie within 0.8 half-widths of the centre: well in
    // the flat passband, away from the transition.
    while (j < order.size() && band.owned.size() < max_overlapping) {
      const Seed& s = seeds[order[j]];
      const double own = seed_half_width(s, rate);
      const double widened = std::max(half_width, own);
      if (j > i && s.frequency - low > 1.6 * widened) break;
      // A wide resonance and a narrow one want different bands: the wide
      // one a short filter and a short span, the narrow one a long span at
      // a low rate. Together they would take the long span at the high rate.
      // Unless they stand on one frequency (a piano's two decays): apart,
      // each band would take the other's mode for its own, and no sweep
      // parts them; only one fit of both does. The same holds a band's
      // size: a cluster of modes that overlap is fitted whole.
      const Seed& previous = seeds[order[j > i ? j - 1 : j]];
      const double gap = std::abs(s.frequency - previous.frequency);
      const double wider = std::max(s.bandwidth, previous.bandwidth);
      const double narrower = std::min(s.bandwidth, previous.bandwidth);
      const bool one_frequency = j > i && gap <= overlap_bandwidths * narrower && wider <= overlap_width_ratio * narrower;
      const bool overlap = j > i && gap <= overlap_bandwidths * wider;
      const bool apart = j > i && (own > 2.0 * half_width || half_width > 2.0 * own);
      if (apart && !one_frequency) break;
      if (band.owned.size() >= max_owned && !overlap && !one_frequency) break;
      // Taken in for its frequency alone, a far wider seed widens the band
      // no more than twice: a band as wide as the strike's components would
      // take the narrow modes at the strike's rate, and every neighbour's
      // misfit with them. The fit makes the band wider where the wide mode
      // is significant (suit_width).
      half_width = apart ? std::max(half_width, std::min(own, 2.0 * half_width)) : widened;
      high = s.frequency;
      band.owned.push_back(order[j]);
      ++j;
    }
    band.centre = (low + high) / 2.0;
    band.half_width = std::max(half_width, (high - low) / 1.6);
    bands.push_back(std::move(band));
    i = j;
  }
  return bands;
}

}  // namespace ondrel::refine
