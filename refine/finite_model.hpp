// Every value ondrel-refine writes is a finite number, or the refinement is
// refused before any file is written: a model that holds a NaN or an
// infinity is no model, and a reader that meets one in one of several
// outputs would find the others written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/model.hpp"
#include "refine/refinement.hpp"

namespace ondrel::refine {

// The first value that is not a finite number, named as the JSON file
// names it ("noise_rms is inf", "resonance 3's bandwidth_hz is nan",
// counted from 0 in the order written), or the single-precision model of
// the other files ("resonance 3's amplitude in dB is -inf"); none when
// every one is finite.
std::optional<std::string> first_non_finite(const Refinement& r, const std::vector<RefinedResonance>& kept,
                                            const ResonanceModel& model);

}  // namespace ondrel::refine
