// Which resonances of a model are exported: the band, the level relative to
// the strongest, the strongest N, and the gain.
#pragma once

#include <vector>

#include "export/command_line.hpp"
#include "export/formats.hpp"
#include "models/model_file.hpp"

namespace ondrel::exporting {

struct SelectedModes {
  std::vector<Mode> modes;      // sorted by frequency (ties in model order)
  std::size_t above_nyquist = 0;  // left out for the engines
};

// Keeps the resonances within [fmin, fmax] whose level is at least
// min_level_db below the strongest of the model's (by |a|), then the
// max_resonances strongest of those (ties in model order), and below
// nyquist when it is given; every amplitude is multiplied by
// 10^(gain_db / 20).
SelectedModes select_modes(const std::vector<models::ModelResonance>& resonances, const Selection& selection,
                           std::optional<double> nyquist);

}  // namespace ondrel::exporting
