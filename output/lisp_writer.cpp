/*
 * Writes a resonance model as Lisp text in a fixed order: header, one parameter block per
 * iteration, the command lines, then the resonances. The basic writer emits a single iteration
 * without merging, while the merged writer walks its settings lists in step, once for the
 * parameter blocks and again for the command lines. The overloads without a time pass in the
 * current one. All text goes through a TextFile, and the closing close() commits it, so an
 * exception on the way skips the commit.
 */
#include "output/lisp_writer.hpp"

#include <ostream>
#include <stdexcept>

#include "output/lisp_blocks.hpp"
#include "output/text_stream.hpp"

namespace ondrel {
namespace {

// Iteration 0 has nothing to merge: every number 0, both flags off, which
// prints double_mode 0 and zero values.
constexpr MergeSettings no_merge{0.0f, 0.0f, 0.0f, false, false};

}  // namespace

void write_lisp_model(const std::string& path, const std::string& sound_path,
                      const AnalysisSettings& settings, const ResonanceModel& model,
                      std::int32_t psize1, std::int32_t psize2, float sample_rate) {
  write_lisp_model(path, sound_path, settings, model, psize1, psize2, sample_rate,
                   std::time(nullptr));
}

void write_lisp_model(const std::string& path, const std::string& sound_path,
                      const AnalysisSettings& settings, const ResonanceModel& model,
                      std::int32_t psize1, std::int32_t psize2, float sample_rate,
                      std::time_t now) {
  detail::TextFile text(path);
  std::ostream& file = text.stream();

  const std::size_t count = model.size();
  detail::write_lisp_header(file, sound_path, 0, count, sample_rate, now);

  // A basic model is its own merged model: both sizes are its count.
  const IterationSizes sizes{static_cast<std::uint32_t>(psize1), static_cast<std::uint32_t>(psize2),
                             static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(count)};
  detail::write_lisp_parameters(file, 0, settings, no_merge, sizes);

  detail::write_lisp_command_line(file, sound_path, settings, sample_rate);
  // The first call ends the command line, the second leaves a blank line before the resonances.
  detail::end_line(file);
  detail::end_line(file);

  detail::write_lisp_resonances(file, model);
  text.close();
}

void write_lisp_merged_model(const std::string& path, const std::string& sound_path,
                             const AnalysisSteps& analysis_steps, const MergeSteps& merge_steps,
                             const IterationSizesList& sizes, const ResonanceModel& model,
                             float sample_rate) {
  write_lisp_merged_model(path, sound_path, analysis_steps, merge_steps, sizes, model,
                          sample_rate, std::time(nullptr));
}

void write_lisp_merged_model(const std::string& path, const std::string& sound_path,
                             const AnalysisSteps& analysis_steps, const MergeSteps& merge_steps,
                             const IterationSizesList& sizes, const ResonanceModel& model,
                             float sample_rate, std::time_t now) {
  // One AnalysisSettings and one IterationSizes per iteration, one
  // MergeSettings per iteration after the first; checked before the file
  // is touched.
  if (analysis_steps.size() != sizes.size() || analysis_steps.size() != merge_steps.size() + 1) {
    // Adding 1 to the merge count, instead of subtracting 1 from the analysis count, avoids
    // unsigned wrap-around: an empty analysis list compares 0 with at least 1 and ends here. Past
    // this point begin() of both lists can be dereferenced.
    throw std::logic_error("Inconsistent parameter sizes for merged model writing");
  }

  detail::TextFile text(path);
  std::ostream& file = text.stream();

  const std::size_t merges = merge_steps.size();
  detail::write_lisp_header(file, sound_path, merges, model.size(), sample_rate, now);

  // Level 0, then level k with analysis k, merge k - 1 and sizes k.
  auto analysis = analysis_steps.begin();
  auto size = sizes.begin();
  detail::write_lisp_parameters(file, 0, *analysis, no_merge, *size);
  std::size_t level = 1;
  // With three analyses and two merges, level 1 takes analysis 1 and merge 0, level 2 takes
  // analysis 2 and merge 1. Advancing before use keeps both iterators off end() after the last
  // merge.
  for (const MergeSettings& merge : merge_steps) {
    ++analysis;
    ++size;
    detail::write_lisp_parameters(file, level, *analysis, merge, *size);
    ++level;
  }

  // The loop above left the iterator on the last analysis, so rewind it for the second pass.
  analysis = analysis_steps.begin();
  detail::write_lisp_command_line(file, sound_path, *analysis, sample_rate);
  detail::end_line(file);
  std::size_t merge_index = 0;
  for (const MergeSettings& merge : merge_steps) {
    ++analysis;
    detail::write_lisp_command_line(file, sound_path, *analysis, sample_rate);
    // The index counts merges from 0, one less than the level: iteration 1 passes 0.
    detail::write_lisp_merge_flags(file, sound_path, merge_index, merge);
    detail::end_line(file);
    ++merge_index;
  }
  detail::end_line(file);

  detail::write_lisp_resonances(file, model);
  text.close();
}

}  // namespace ondrel
