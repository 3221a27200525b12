// The files ondrel-refine writes: ondrel's own filter, FOF and max layouts,
// through ondrel's writers, so that every program that reads ondrel's
// models reads these.
#pragma once

#include <string>
#include <vector>

#include "analysis/model.hpp"
#include "refine/refinement.hpp"

namespace ondrel::refine {

// The refined resonances as ondrel's model records them: single precision,
// the amplitude in dB (20 log10 a), every resonance single.
ResonanceModel as_resonance_model(const std::vector<RefinedResonance>& resonances);

}  // namespace ondrel::refine
