/*
 * Chooses a starting phase for each resonance, by mode alone or from the fit, with seeded draws
 * filling the fit's gaps.
 */
#include "synthesis/phases.hpp"

#include <algorithm>
#include <cmath>

#include "synthesis/synthesis.hpp"

namespace ondrel::synthesis {

FittedPhases fitted_phases(const std::vector<std::optional<double>>& fitted, std::uint32_t seed) {
  FittedPhases out;
  // Every slot is drawn first, so a gap keeps the draw of its own index: fitted 0.5, none, 1.2
  // gives 0.5, the second draw, 1.2, with missing at 1.
  out.phases = starting_phases(PhaseMode::random, seed, fitted.size());
  for (std::size_t i = 0; i < fitted.size(); ++i) {
    if (fitted[i] && std::isfinite(*fitted[i])) {
      out.phases[i] = *fitted[i];
    } else {
      ++out.missing;
    }
  }
  return out;
}

FittedPhases rendering_phases(const models::ModelFile& model, PhaseMode mode, std::uint32_t seed) {
  if (mode == PhaseMode::model) return fitted_phases(models::model_phases(model), seed);
  return FittedPhases{starting_phases(mode, seed, model.resonances.size()), 0};
}

bool has_fitted_phases(const std::vector<std::optional<double>>& fitted) {
  return std::any_of(fitted.begin(), fitted.end(), [](const std::optional<double>& p) { return p.has_value(); });
}

}  // namespace ondrel::synthesis
