// The steps ondrel runs for a preset and a sound: its iteration count and
// the records resolved by the reader's own resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/iterations.hpp"
#include "presets/preset_reading.hpp"

namespace ondrel::presets {

// The sound a preset is resolved against: its duration as ondrel computes it
// (frames / rate in single precision) and its rate.
struct SoundShape {
  float duration = 0.0f;      // s
  float sample_rate = 44100.0f;  // Hz
};

// How many iterations ondrel runs: -i when given (requested > 0), else the
// preset's Step_End + 1, else every iteration it defines; refused when that
// count exceeds what the preset defines, and ondrel stops before the
// analysis. The rule is the analysis library's (count_iterations); this only
// takes the command line's 0 for "no -i".
IterationCount iterations_run(std::uint64_t defined, std::int32_t default_iterations, std::uint64_t requested);

struct ResolvedSteps {
  std::vector<AnalysisSettings> analysis;  // one per iteration
  std::vector<MergeSettings> merge;        // entry i for iteration i + 1
};

// The first iterations steps of the preset, resolved against sound.
ResolvedSteps resolve_preset(const PresetReading& preset, std::size_t iterations, SoundShape sound);

// Sound shape of an opened sound, computed as ondrel computes it.
SoundShape shape_of(std::int64_t frames, int sample_rate);

}  // namespace ondrel::presets
