// The starting phases a fitted model carries (ondrel-refine's JSON
// models): every resonance starts where the fit found it, so close modes
// beat as they do in the recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "models/model_file.hpp"
#include "synthesis/synthesis.hpp"

namespace ondrel::synthesis {

struct FittedPhases {
  std::vector<double> phases;  // rad at t = 0, one per resonance
  std::size_t missing = 0;     // resonances that had no finite phase
};

// fitted[i] where it is a finite number; a resonance without one takes the
// seeded random phase that starting_phases(PhaseMode::random, seed, n)
// gives it, so that a partial model renders as it would with --phase random
// where it knows nothing.
FittedPhases fitted_phases(const std::vector<std::optional<double>>& fitted, std::uint32_t seed);

// Whether any resonance carries a phase: then the fitted phases are the
// natural default.
bool has_fitted_phases(const std::vector<std::optional<double>>& fitted);

// The starting phases of model's resonances in mode: the fitted ones
// (fitted_phases of model_phases(model), with the count of those missing)
// for PhaseMode::model, else starting_phases(mode, seed, n) with none
// missing. The one rule ondrel-render follows.
FittedPhases rendering_phases(const models::ModelFile& model, PhaseMode mode, std::uint32_t seed);

}  // namespace ondrel::synthesis
