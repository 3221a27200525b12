// SDIF model files: the filter model (FIL: a 1REB frame and four 1NOI noise
// frames) and the FOF model (a 1FOB frame).
#pragma once

#include "analysis/model.hpp"

namespace ondrel {

// Writes model to path as a filter model (filter true) or a FOF model.
// sample_rate in Hz and duration in s are those of the input sound. The SDIF
// library must be initialised. Throws std::runtime_error
// "Error opening file '<path>' for writing" when the file cannot be created,
// and std::runtime_error when a write fails.
void write_sdif_model(const char* path, bool filter, const ResonanceModel& model, float sample_rate,
                      float duration);

}  // namespace ondrel
