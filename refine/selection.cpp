/*
 * Cuts a list of resonances in two optional steps, by level and then by count, so that the count
 * is spent only on what the level floor left.
 */
#include "refine/selection.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "models/level_floor.hpp"

namespace ondrel::refine {

std::vector<RefinedResonance> select_resonances(std::vector<RefinedResonance> resonances,
                                                std::optional<std::size_t> max_resonances,
                                                std::optional<double> min_level) {
  // With no resonances there is no strongest one to set a floor from.
  if (resonances.empty()) return resonances;
  if (min_level) {
    double strongest = 0.0;
    for (const RefinedResonance& r : resonances) strongest = std::max(strongest, std::abs(r.amplitude));
    const models::LevelFloor floor = models::level_floor(strongest, *min_level);
    std::erase_if(resonances, [&](const RefinedResonance& r) { return !floor.keeps(r.amplitude); });
  }
  // Being strictly longer than the limit keeps order[k] below in range; a limit of 0 empties the
  // list.
  if (max_resonances && resonances.size() > *max_resonances) {
    std::vector<std::size_t> order(resonances.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Ties keep the lower frequency: the same cut on every run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return resonances[a].amplitude > resonances[b].amplitude; });
    // Marking places instead of copying in sorted order keeps the list's own order: amplitudes
    // 0.5, 0.2, 0.9 cut to two sort as places 2, 0, 1 and come back as 0.5, 0.9.
    std::vector<bool> keep(resonances.size(), false);
    for (std::size_t k = 0; k < *max_resonances; ++k) keep[order[k]] = true;
    std::vector<RefinedResonance> kept;
    for (std::size_t k = 0; k < resonances.size(); ++k) {
      if (keep[k]) kept.push_back(resonances[k]);
    }
    resonances = std::move(kept);
  }
  return resonances;
}

}  // namespace ondrel::refine
