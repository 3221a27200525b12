// Max model text: one line per resonance, "index, frequency amplitude bandwidth;".
#pragma once

#include <string>

#include "analysis/model.hpp"

namespace ondrel {

// Throws std::runtime_error "Error opening '<path>' for writing" when the file
// cannot be opened, and the stream's failure exception on a write error.
void write_max_model(const std::string& path, const ResonanceModel& model);

}  // namespace ondrel
