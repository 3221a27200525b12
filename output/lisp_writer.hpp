// Lisp-style model text: the model with the settings and statistics of every
// iteration that produced it.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <string>

#include "analysis/model.hpp"
#include "preset/settings.hpp"

namespace ondrel {

// Per iteration: peaks in window 1 and 2, size of that iteration's basic
// model, size of the model after the iteration.
struct IterationSizes {
  std::uint32_t psize1 = 0;
  std::uint32_t psize2 = 0;
  std::uint32_t ele_model_size = 0;
  std::uint32_t model_size = 0;
};

using IterationSizesList = std::list<IterationSizes>;

// The basic model of iteration 0. Throws std::runtime_error
// "Error opening '<path>' for writing", std::logic_error for settings outside
// the writer's tables, and the stream's failure exception on a write error.
// now is the time written in the header (UTC); the overload without it uses
// the current time.
void write_lisp_model(const std::string& path, const std::string& sound_path,
                      const AnalysisSettings& settings, const ResonanceModel& model,
                      std::int32_t psize1, std::int32_t psize2, float sample_rate);
void write_lisp_model(const std::string& path, const std::string& sound_path,
                      const AnalysisSettings& settings, const ResonanceModel& model,
                      std::int32_t psize1, std::int32_t psize2, float sample_rate, std::time_t now);

// The merged model after iterations 1 and later: one AnalysisSettings and one
// IterationSizes per iteration, one MergeSettings per merge. Throws
// std::logic_error "Inconsistent parameter sizes for merged model writing"
// before opening anything when the list sizes disagree; otherwise as above.
void write_lisp_merged_model(const std::string& path, const std::string& sound_path,
                             const AnalysisSteps& analysis_steps, const MergeSteps& merge_steps,
                             const IterationSizesList& sizes, const ResonanceModel& model,
                             float sample_rate);
void write_lisp_merged_model(const std::string& path, const std::string& sound_path,
                             const AnalysisSteps& analysis_steps, const MergeSteps& merge_steps,
                             const IterationSizesList& sizes, const ResonanceModel& model,
                             float sample_rate, std::time_t now);

}  // namespace ondrel
