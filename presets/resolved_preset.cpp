/*
 * Decides how many iterations run and computes their final settings for a given sound, using the
 * reader's own resolution.
 */
#include "presets/resolved_preset.hpp"

#include "preset/resolve_steps.hpp"

namespace ondrel::presets {

IterationCount iterations_run(std::uint64_t defined, std::int32_t default_iterations, std::uint64_t requested) {
  IterationCount c;
  c.count = defined;
  // With 3 defined and a default of 5, no request gives 5 and is refused; a request for 2
  // overrides the default and passes.
  if (requested > 0) {
    c.count = requested;
  } else if (default_iterations > 0) {
    c.count = static_cast<std::uint64_t>(default_iterations);
  }
  c.refused = c.count > defined;
  return c;
}

ResolvedSteps resolve_preset(const PresetReading& preset, std::size_t iterations, SoundShape sound) {
  // Works on copies, as both calls below change the steps in place and the preset stays unresolved
  // for further use.
  AnalysisSteps analysis = preset.analysis;
  RelativeSteps relative = preset.relative;
  MergeSteps merge = preset.merge;
  keep_iterations(analysis, relative, merge, iterations);
  resolve_steps(analysis, relative, merge, sound.duration, sound.sample_rate);
  return {{analysis.begin(), analysis.end()}, {merge.begin(), merge.end()}};
}

SoundShape shape_of(std::int64_t frames, int sample_rate) {
  // Divides in float on purpose: a double would give slightly different durations from those
  // ondrel works with.
  const float rate = static_cast<float>(sample_rate);
  return {static_cast<float>(frames) / rate, rate};
}

}  // namespace ondrel::presets
