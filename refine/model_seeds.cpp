/*
 * Turns either a stored model or a preset's analysis of the sound into seeds of frequency, linear
 * amplitude and bandwidth. Exceptions of the layers below become cli::Failure, whose status tells
 * input that cannot be read from input that cannot be used. On the preset route the step lists are
 * read, cut to the wanted count and resolved for this sound's length and rate, in that order; then
 * analysis and merge steps are walked side by side into one model.
 */
#include "refine/model_seeds.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "analysis/basic_model.hpp"
#include "analysis/merge.hpp"
#include "analysis/window_cache.hpp"
#include "cli/status.hpp"
#include "models/model_file.hpp"
#include "preset/preset_reader.hpp"
#include "preset/resolve_steps.hpp"
#include "refine/messages.hpp"

namespace ondrel::refine {

StartingModel model_from_file(const std::string& path) {
  models::ModelFile file;
  try {
    file = models::read_model_file(path);
  } catch (const models::model_unreadable& e) {
    throw cli::Failure(cli::Status::input_unreadable, e.what());
  } catch (const models::model_invalid& e) {
    throw cli::Failure(cli::Status::input_unusable, e.what());
  }
  StartingModel m;
  m.sample_rate = file.sample_rate;
  for (const models::ModelResonance& r : file.resonances) m.seeds.push_back({r.frequency, r.amplitude, r.bandwidth});
  return m;
}

StartingModel model_from_preset(readsnd::FileObj& sound, const std::string& sound_path,
                                const std::string& preset_path, std::optional<std::uint32_t> iterations) {
  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t default_iterations = 0;
  try {
    read_preset(preset_path.c_str(), analysis, relative, merge, default_iterations);
  } catch (const std::exception& e) {
    throw cli::Failure(cli::Status::input_unreadable, message::preset_unreadable(preset_path, e.what()));
  }
  if (analysis.empty()) throw cli::Failure(cli::Status::input_unusable, message::preset_without_steps(preset_path));
  // As ondrel: the preset's own count when it gives one, else every step.
  const std::size_t defined = analysis.size();
  // With five steps, a preset count of 3 runs 3, a count of 9 runs 5, and zero or less runs 5.
  const std::size_t runs =
      default_iterations > 0 ? std::min<std::size_t>(defined, std::size_t(default_iterations)) : defined;
  // A count the caller gives is refused when too large, not capped as the preset's own is.
  if (iterations && *iterations > defined) {
    throw cli::Failure(cli::Status::input_unusable, message::too_many_iterations(preset_path, defined, *iterations));
  }
  keep_iterations(analysis, relative, merge, iterations ? std::size_t(*iterations) : runs);

  ResonanceModel merged;
  try {
    const float sample_rate = static_cast<float>(sound.info.samplerate);
    const float duration = static_cast<float>(sound.info.frames) / sample_rate;
    resolve_steps(analysis, relative, merge, duration, sample_rate);
    // Joining n models takes n - 1 merge steps, so four analysis steps need three. The loop below
    // advances through merge without an end check and relies on this.
    if (merge.size() + 1 != analysis.size()) {
      throw std::logic_error("inconsistent step lists in preset '" + preset_path + "'");
    }
    // Every iteration's basic model merged into the first's, one window
    // cache for the run: what ondrel writes as its last model.
    WindowCache windows;
    auto m = merge.begin();
    bool first = true;
    for (const AnalysisSettings& step : analysis) {
      ResonanceModel basic;
      std::int32_t peaks1 = 0;
      std::int32_t peaks2 = 0;
      // The first step builds straight into merged and uses up no merge step; each later one fills
      // a fresh basic first.
      build_basic_model(sound, step, windows, first ? merged : basic, peaks1, peaks2);
      if (!first) merge_models(*m++, basic, merged, step.right_dB_floor, step.t2, step.wsize);
      first = false;
    }
  } catch (const std::exception& e) {
    throw cli::Failure(cli::Status::input_unusable, message::analysis_failed(sound_path, e.what()));
  }
  // Outside the try block, so this failure keeps its own message instead of being reported as a
  // failed analysis.
  if (merged.empty()) throw cli::Failure(cli::Status::input_unusable, message::empty_analysis(sound_path, preset_path));
  StartingModel out;
  out.sample_rate = double(sound.info.samplerate);
  for (const Resonance& r : merged) {
    // The model's dB amplitude as the writers turn it linear.
    const double amplitude = std::exp(double(r.amplitude) * db_to_linear_factor);
    out.seeds.push_back({double(r.frequency), amplitude, double(r.bandwidth)});
  }
  return out;
}

}  // namespace ondrel::refine
