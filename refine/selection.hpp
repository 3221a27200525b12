// The user's cut of a refined model: the strongest resonances only, or
// those within a level of the strongest.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "refine/refinement.hpp"

namespace ondrel::refine {

// Drops resonances more than min_level dB below the strongest (20 log10 of
// the amplitudes), then keeps the max_resonances strongest; the order of
// those kept is unchanged.
std::vector<RefinedResonance> select_resonances(std::vector<RefinedResonance> resonances,
                                                std::optional<std::size_t> max_resonances,
                                                std::optional<double> min_level);

}  // namespace ondrel::refine
