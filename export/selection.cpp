/*
 * Filters the resonances in one pass, scales the survivors by the gain, then cuts them to the
 * strongest and restores frequency order.
 */
#include "export/selection.hpp"

#include <algorithm>
#include <cmath>

#include "models/level_floor.hpp"

namespace ondrel::exporting {

SelectedModes select_modes(const std::vector<models::ModelResonance>& resonances, const Selection& s,
                           std::optional<double> nyquist) {
  // Taken over the whole model, so a peak outside the band still sets the reference level.
  double strongest = 0.0;
  for (const models::ModelResonance& r : resonances) strongest = std::max(strongest, std::abs(r.amplitude));
  const double gain = std::pow(10.0, s.gain_db / 20.0);
  const models::LevelFloor floor = models::level_floor(strongest, s.min_level_db.value_or(0.0));

  SelectedModes out;
  for (std::size_t i = 0; i < resonances.size(); ++i) {
    const models::ModelResonance& r = resonances[i];
    if (s.fmin && r.frequency < *s.fmin) continue;
    if (s.fmax && r.frequency > *s.fmax) continue;
    if (s.min_level_db && !floor.keeps(r.amplitude)) continue;
    // Tested last, so the count covers only resonances within the band and level limits, and those
    // dropped take no place among the strongest.
    if (nyquist && r.frequency >= *nyquist) {
      ++out.above_nyquist;
      continue;
    }
    // i is the position in the unfiltered input, by which write_json finds the resonance again.
    out.modes.push_back(Mode{i, r.frequency, r.amplitude * gain, r.bandwidth});
  }
  if (s.max_resonances && out.modes.size() > *s.max_resonances) {
    std::stable_sort(out.modes.begin(), out.modes.end(), [](const Mode& a, const Mode& b) {
      return std::abs(a.amplitude) > std::abs(b.amplitude);
    });
    out.modes.resize(*s.max_resonances);
  }
  // The cut may leave level order, so equal frequencies need the index to regain model order.
  std::stable_sort(out.modes.begin(), out.modes.end(), [](const Mode& a, const Mode& b) {
    return a.frequency < b.frequency || (a.frequency == b.frequency && a.index < b.index);
  });
  return out;
}

}  // namespace ondrel::exporting
