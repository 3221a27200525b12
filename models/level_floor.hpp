// The rule of a level floor, which ondrel-export and ondrel-refine share: a
// floor of L dB relative to the strongest resonance (L <= 0, as in
// --min-level -60) keeps every resonance whose |amplitude| is at least
// strongest x 10^(L / 20). L = 0 keeps only the strongest level.
#pragma once

#include <cmath>

namespace ondrel::models {

// What --min-level accepts, as its usage error says it.
inline constexpr const char* level_floor_values = "dB relative to the strongest, 0 or less: --min-level -60";

// A floor the rule can take: finite and not above the strongest.
inline bool valid_level_floor(double db) { return std::isfinite(db) && db <= 0.0; }

struct LevelFloor {
  double min_amplitude = 0.0;  // linear, the least |amplitude| kept

  // A NaN amplitude is never kept: it compares false.
  bool keeps(double amplitude) const { return std::abs(amplitude) >= min_amplitude; }
};

// strongest: the largest |amplitude| of the resonances (linear); db as
// valid_level_floor takes it. The factor is computed in double.
inline LevelFloor level_floor(double strongest, double db) {
  return LevelFloor{strongest * std::pow(10.0, db / 20.0)};
}

}  // namespace ondrel::models
