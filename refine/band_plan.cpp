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
    while (j < order.size() && band.owned.size() < max_owned) {
      const Seed& s = seeds[order[j]];
      const double own = seed_half_width(s, rate);
      const double widened = std::max(half_width, own);
      if (j > i && s.frequency - low > 1.6 * widened) break;
      // A wide resonance and a narrow one want different bands: the wide
      // one a short filter and a short span, the narrow one a long span at
      // a low rate. Together they would take the long span at the high rate.
      if (j > i && (own > 2.0 * half_width || half_width > 2.0 * own)) break;
      half_width = widened;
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
