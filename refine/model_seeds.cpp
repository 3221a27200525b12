#include "refine/model_seeds.hpp"

#include <cmath>
#include <stdexcept>

#include "analysis/companion_sound/analysis_size.hpp"
#include "analysis/iterations.hpp"
#include "cli/preset_file.hpp"
#include "cli/quoted_text.hpp"
#include "cli/status.hpp"
#include "models/model_file.hpp"
#include "preset/preset_reader.hpp"
#include "preset/resolve_steps.hpp"
#include "refine/messages.hpp"

namespace ondrel::refine {

StartingModel model_from_file(const std::string& path) {
  models::ModelFile file;
  try {
    file = models::read_model_file(path, models::EmptyModel::accepted);
  } catch (const models::model_unreadable& e) {
    throw cli::Failure(cli::Status::input_unreadable, e.what());
  } catch (const models::model_invalid& e) {
    throw cli::Failure(cli::Status::input_unusable, e.what());
  }
  StartingModel m;
  m.sample_rate = file.sample_rate;
  m.onset_s = file.onset_s;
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
    throw cli::preset_reader_failure(preset_path, e);
  }
  if (analysis.empty()) throw cli::Failure(cli::Status::input_unusable, message::preset_without_steps(preset_path));
  // As ondrel: -i, else the preset's own count, else every step, and never
  // more than the preset defines.
  const IterationCount count = count_iterations(analysis.size(), default_iterations, iterations);
  if (count.refused) {
    throw cli::Failure(cli::Status::input_unusable,
                       count.from_step_end
                           ? message::step_end_beyond(preset_path, count.defined, count.count)
                           : message::too_many_iterations(preset_path, count.defined, count.count));
  }
  keep_iterations(analysis, relative, merge, static_cast<std::size_t>(count.count));

  ResonanceModel merged;
  try {
    const float sample_rate = static_cast<float>(sound.info.samplerate);
    const float duration = static_cast<float>(sound.info.frames) / sample_rate;
    resolve_steps(analysis, relative, merge, duration, sample_rate);
    if (merge.size() + 1 != analysis.size()) {
      throw std::logic_error("inconsistent step lists in preset " + cli::quoted(preset_path));
    }
    // What ondrel refuses to analyse, refused here too, before any of it
    // is allocated.
    companion_sound::refuse_oversized_analysis(analysis, sound, sound_path);
    // What ondrel writes as its last model.
    merged = run_iterations(SoundAnalyser(sound), analysis, merge);
  } catch (const cli::Failure&) {
    throw;
  } catch (const std::exception& e) {
    throw cli::Failure(cli::Status::input_unusable, message::analysis_failed(sound_path, e.what()));
  }
  // An analysis that found nothing leaves the sound's own seeds to search.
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
