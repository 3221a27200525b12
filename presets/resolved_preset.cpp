#include "presets/resolved_preset.hpp"

#include <optional>

#include "preset/resolve_steps.hpp"

namespace ondrel::presets {

// Here 0 becomes an empty optional, so count_iterations sees a request only when -i was given.
IterationCount iterations_run(std::uint64_t defined, std::int32_t default_iterations, std::uint64_t requested) {
  return count_iterations(defined, default_iterations,
                          requested > 0 ? std::optional<std::uint64_t>(requested) : std::nullopt);
}

ResolvedSteps resolve_preset(const PresetReading& preset, std::size_t iterations, SoundShape sound) {
  // The preset is const, and the calls below change their arguments, so they work on copies.
  AnalysisSteps analysis = preset.analysis;
  RelativeSteps relative = preset.relative;
  MergeSteps merge = preset.merge;
  // Steps beyond the count are dropped before resolving.
  keep_iterations(analysis, relative, merge, iterations);
  resolve_steps(analysis, relative, merge, sound.duration, sound.sample_rate);
  return {{analysis.begin(), analysis.end()}, {merge.begin(), merge.end()}};
}

SoundShape shape_of(std::int64_t frames, int sample_rate) {
  // For example, 66150 frames at 44100 Hz give 1.5 s.
  const float rate = static_cast<float>(sample_rate);
  return {static_cast<float>(frames) / rate, rate};
}

}  // namespace ondrel::presets
