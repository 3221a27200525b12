// A run of a preset's iterations: how many it makes, and the iterations
// themselves, each one's basic model merged into the model of iteration 0.
// ondrel and every companion that analyses a sound with a preset use these
// two, so that they run the same iterations and build the same model.
#pragma once

#include <cstdint>
#include <optional>

#include "analysis/model.hpp"
#include "analysis/soundfile/file_obj.hpp"
#include "analysis/window_cache.hpp"
#include "preset/settings.hpp"

namespace ondrel {

// How many iterations a run makes of a preset that defines `defined`.
struct IterationCount {
  std::uint64_t defined = 0;   // iterations the preset defines
  std::uint64_t count = 0;     // iterations asked for, refused or not
  bool from_step_end = false;  // count is the preset's Step_End + 1: nothing was requested
  bool refused = false;        // count exceeds defined: the run must not start
};

// The count is the request when there is one; else the preset's own count
// (default_iterations, Step_End + 1), when above 0; else every iteration
// defined. Whichever it is, a count above defined is refused, never cut
// down: a run that silently made fewer iterations than asked would write a
// model the user did not ask for. default_iterations is what read_preset
// gives. Throws std::invalid_argument for a request of 0 (callers take a
// count from 1).
IterationCount count_iterations(std::uint64_t defined, std::int32_t default_iterations,
                                std::optional<std::uint64_t> requested);

// The two analysis steps of an iteration. A run calls them through this so
// that a caller's stand-ins (in tests) see the same sequence as the real ones.
class IterationAnalyser {
 public:
  virtual ~IterationAnalyser() = default;
  // As build_basic_model (analysis/basic_model.hpp), model empty on entry.
  virtual void build_basic_model(const AnalysisSettings& settings, WindowCache& windows, ResonanceModel& model,
                                 std::int32_t& peaks1, std::int32_t& peaks2) const = 0;
  // As merge_models (analysis/merge.hpp).
  virtual void merge_models(const MergeSettings& settings, ResonanceModel& basic, ResonanceModel& merged,
                            float floor_dB, float t2, float wsize) const = 0;
};

// The analysis itself, of an open sound.
class SoundAnalyser final : public IterationAnalyser {
 public:
  explicit SoundAnalyser(readsnd::FileObj& sound) : sound_(sound) {}
  void build_basic_model(const AnalysisSettings& settings, WindowCache& windows, ResonanceModel& model,
                         std::int32_t& peaks1, std::int32_t& peaks2) const override;
  void merge_models(const MergeSettings& settings, ResonanceModel& basic, ResonanceModel& merged, float floor_dB,
                    float t2, float wsize) const override;

 private:
  readsnd::FileObj& sound_;
};

// What a run tells its caller, in this order for each iteration i: starting,
// built, then for i > 0 merging, then finished. References are valid for the
// call only. The defaults do nothing.
class IterationListener {
 public:
  virtual ~IterationListener() = default;
  // Before the basic model of iteration i is built from step.
  virtual void starting(std::uint32_t /*i*/, const AnalysisSettings& /*step*/) {}
  // Iteration i's basic model, before any merge; for iteration 0 it is the
  // run's model itself. windows is the run's cache, which made its window.
  virtual void built(std::uint32_t /*i*/, const ResonanceModel& /*basic*/, std::int32_t /*peaks1*/,
                     std::int32_t /*peaks2*/, WindowCache& /*windows*/) {}
  // Before iteration i (from 1) is merged with step.
  virtual void merging(std::uint32_t /*i*/, const MergeSettings& /*step*/) {}
  // The run's model after iteration i: what ondrel writes as <output>.<i>.*.
  virtual void finished(std::uint32_t /*i*/, const ResonanceModel& /*merged*/) {}
};

// Runs the resolved steps in order, one window cache for them all: iteration
// 0's basic model becomes the run's model, and every later iteration's basic
// model is merged into it with merge entry i - 1 and the right_dB_floor, t2
// and wsize of its own analysis step. Returns the model after the last
// iteration. analysis must not be empty and merge must hold one entry fewer
// (std::logic_error otherwise); what the analyser and the listener throw
// passes through, and the run stops there.
ResonanceModel run_iterations(const IterationAnalyser& analyser, const AnalysisSteps& analysis,
                              const MergeSteps& merge, IterationListener& listener);
ResonanceModel run_iterations(const IterationAnalyser& analyser, const AnalysisSteps& analysis,
                              const MergeSteps& merge);

}  // namespace ondrel
