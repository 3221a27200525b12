// Merging an iteration's basic model into the merged model.
#pragma once

#include "analysis/model.hpp"
#include "preset/settings.hpp"

namespace ondrel {

// Folds every resonance of basic into merged (update, doubling, or insertion
// as a new resonance) and width-checks the merged resonances that found no
// partner. floor_dB, t2 and wsize are the right_dB_floor (dB), t2 (s) and
// wsize (s) of the same iteration. basic is empty on return. Cannot fail.
void merge_models(const MergeSettings& settings, ResonanceModel& basic, ResonanceModel& merged,
                  float floor_dB, float t2, float wsize);

}  // namespace ondrel
