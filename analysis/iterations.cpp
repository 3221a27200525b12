/*
 * Settles how many iterations a run makes and carries them out in order. Each iteration builds a
 * basic model from the sound; the first becomes the run's model and later ones are merged into it.
 * The listener is told of each stage as it is reached, between the calls to the analyser.
 */
#include "analysis/iterations.hpp"

#include <stdexcept>

#include "analysis/basic_model.hpp"
#include "analysis/merge.hpp"

namespace ondrel {

IterationCount count_iterations(std::uint64_t defined, std::int32_t default_iterations,
                                std::optional<std::uint64_t> requested) {
  if (requested && *requested == 0) throw std::invalid_argument("a request of 0 iterations");
  IterationCount c;
  c.defined = defined;
  c.count = defined;
  if (requested) {
    // An explicit request wins over the preset's default: with 5 steps defined and a default of 3,
    // no request gives 3 counted from the end, while a request of 2 gives 2 with from_step_end
    // left unset here.
    c.count = *requested;
  } else if (default_iterations > 0) {
    c.count = static_cast<std::uint64_t>(default_iterations);
    c.from_step_end = true;
  }
  // The count is not clamped to what is defined; the caller has to look at refused before using
  // it.
  c.refused = c.count > defined;
  return c;
}

void SoundAnalyser::build_basic_model(const AnalysisSettings& settings, WindowCache& windows, ResonanceModel& model,
                                      std::int32_t& peaks1, std::int32_t& peaks2) const {
  // The qualification is needed: inside the class the bare name finds this member, which hides the
  // free function.
  ondrel::build_basic_model(sound_, settings, windows, model, peaks1, peaks2);
}

void SoundAnalyser::merge_models(const MergeSettings& settings, ResonanceModel& basic, ResonanceModel& merged,
                                 float floor_dB, float t2, float wsize) const {
  ondrel::merge_models(settings, basic, merged, floor_dB, t2, wsize);
}

ResonanceModel run_iterations(const IterationAnalyser& analyser, const AnalysisSteps& analysis,
                              const MergeSteps& merge, IterationListener& listener) {
  // Iteration 0 has nothing to merge into, so three analysis steps go with two merge steps. This
  // also keeps m dereferenceable in every later iteration.
  if (analysis.empty() || merge.size() + 1 != analysis.size()) {
    throw std::logic_error("inconsistent step lists for a run of iterations");
  }
  // Declared outside the loop so that later iterations can reuse windows.
  WindowCache windows;
  ResonanceModel merged;
  auto m = merge.begin();
  std::uint32_t i = 0;
  for (const AnalysisSettings& step : analysis) {
    listener.starting(i, step);
    std::int32_t peaks1 = 0;
    std::int32_t peaks2 = 0;
    if (i == 0) {
      // Iteration 0's basic model is built straight into the run's model.
      analyser.build_basic_model(step, windows, merged, peaks1, peaks2);
      listener.built(i, merged, peaks1, peaks2, windows);
    } else {
      // Fresh in each pass, because build_basic_model expects an empty model.
      ResonanceModel basic;
      analyser.build_basic_model(step, windows, basic, peaks1, peaks2);
      listener.built(i, basic, peaks1, peaks2, windows);
      listener.merging(i, *m);
      analyser.merge_models(*m, basic, merged, step.right_dB_floor, step.t2, step.wsize);
      ++m;
    }
    listener.finished(i, merged);
    ++i;
  }
  return merged;
}

ResonanceModel run_iterations(const IterationAnalyser& analyser, const AnalysisSteps& analysis,
                              const MergeSteps& merge) {
  IterationListener silent;
  return run_iterations(analyser, analysis, merge, silent);
}

}  // namespace ondrel
