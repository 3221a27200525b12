// The user's cut of a refined model: the strongest resonances only, or
// those within a level of the strongest.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "refine/refinement.hpp"

namespace ondrel::refine {

// Keeps the resonances the level floor min_level (dB relative to the
// strongest, <= 0; models/level_floor.hpp) keeps, then the max_resonances
// strongest of those; the order of those kept is unchanged.
std::vector<RefinedResonance> select_resonances(std::vector<RefinedResonance> resonances,
                                                std::optional<std::size_t> max_resonances,
                                                std::optional<double> min_level);

}  // namespace ondrel::refine
