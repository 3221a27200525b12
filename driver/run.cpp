#include "driver/run.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "analysis/footprint.hpp"
#include "analysis/iterations.hpp"
#include "driver/messages.hpp"
#include "driver/output_plan.hpp"
#include "driver/reports.hpp"
#include "cli/text_lines.hpp"
#include "fileio/same_file.hpp"
#include "preset/resolve_steps.hpp"

namespace ondrel {

using cli::put_line;

namespace {

// The first file the schedule would write over one of the run's inputs, the
// sound or the preset, if any.
std::optional<std::string> output_over_input(const RunOptions& opts, const OutputSchedule& schedule,
                                             std::uint32_t iteration_count) {
  for (std::uint32_t i = 0; i < iteration_count; ++i) {
    for (OutputFormat f : output_formats) {
      if (i < first_of(schedule, f)) continue;
      std::string path = output_file_path(*opts.output_path, i, f);
      if (fileio::same_file(path, *opts.input_path) || fileio::same_file(path, *opts.preset_path)) {
        return path;
      }
    }
  }
  return std::nullopt;
}

// Refuses, before anything is allocated, a step whose analysis would hold
// more than the bound: a header that claims an absurd sample rate would
// otherwise make a tiny file take gigabytes.
void refuse_oversized_analysis(const AnalysisSteps& steps, const InputSound& sound, float sample_rate) {
  std::uint32_t i = 0;
  for (const AnalysisSettings& step : steps) {
    const AnalysisFootprint f = analysis_footprint(step, sample_rate, sound.frames(), sound.channels());
    if (f.samples > max_footprint_samples) {
      throw std::runtime_error(messages::analysis_too_large(i, f.samples, max_footprint_samples,
                                                            sound.sample_rate(), f.window, f.fft));
    }
    ++i;
  }
}

// The run's analysis through its operations, so that stand-ins see every call.
class OperationsAnalyser final : public IterationAnalyser {
 public:
  OperationsAnalyser(const Operations& ops, InputSound& sound) : ops_(ops), sound_(sound) {}
  void build_basic_model(const AnalysisSettings& settings, WindowCache& windows, ResonanceModel& model,
                         std::int32_t& peaks1, std::int32_t& peaks2) const override {
    ops_.build_basic_model(sound_, settings, windows, model, peaks1, peaks2);
  }
  void merge_models(const MergeSettings& settings, ResonanceModel& basic, ResonanceModel& merged, float floor_dB,
                    float t2, float wsize) const override {
    ops_.merge_models(settings, basic, merged, floor_dB, t2, wsize);
  }

 private:
  const Operations& ops_;
  InputSound& sound_;
};

// The reports and files of the iterations, as the run makes them. Owns
// nothing but the settings and sizes the lisp files list.
class Iterations final : public IterationListener {
 public:
  Iterations(const RunOptions& opts, const Operations& ops, std::ostream& out,
             const OutputSchedule& schedule, float sample_rate, float duration)
      : opts_(opts), ops_(ops), out_(out), schedule_(schedule), sample_rate_(sample_rate),
        duration_(duration), keep_used_(opts.output.lisp != OutputMode::none) {}

  void starting(std::uint32_t i, const AnalysisSettings& step) override {
    if (shows(Verbosity::normal)) {
      if (i == 0) report_input(out_, *opts_.input_path);
      report_iteration(out_, i);
    }
    if (shows(Verbosity::verbose)) report_analysis_settings(out_, step);
    step_ = &step;
  }

  void built(std::uint32_t, const ResonanceModel& basic, std::int32_t peaks1, std::int32_t peaks2,
             WindowCache&) override {
    peaks1_ = peaks1;
    peaks2_ = peaks2;
    basic_size_ = basic.size();
    if (shows(Verbosity::normal)) report_basic_model(out_, basic_size_, peaks1_, peaks2_);
  }

  void merging(std::uint32_t, const MergeSettings& step) override {
    if (shows(Verbosity::verbose)) report_merge_settings(out_, step);
    merge_step_ = &step;
  }

  void finished(std::uint32_t i, const ResonanceModel& merged) override {
    if (i > 0 && shows(Verbosity::normal)) report_merged_model(out_, merged.size());
    if (keep_used_) {
      sizes_.push_back(sizes_entry(merged.size()));
      used_analysis_.push_back(*step_);
      if (i > 0) used_merge_.push_back(*merge_step_);
    }
    write_files(i, merged);
  }

 private:
  bool shows(Verbosity level) const { return opts_.verbosity >= level; }

  IterationSizes sizes_entry(std::size_t model_size) const {
    IterationSizes s;
    s.psize1 = static_cast<std::uint32_t>(peaks1_);
    s.psize2 = static_cast<std::uint32_t>(peaks2_);
    s.ele_model_size = static_cast<std::uint32_t>(basic_size_);
    s.model_size = static_cast<std::uint32_t>(model_size);
    return s;
  }

  void write_files(std::uint32_t i, const ResonanceModel& merged) {
    for (OutputFormat f : output_formats) {
      if (i < first_of(schedule_, f)) continue;
      const std::string path = output_file_path(*opts_.output_path, i, f);
      if (shows(Verbosity::verbose)) report_writing(out_, file_kind(f), path);
      switch (f) {
        case OutputFormat::fil:
        case OutputFormat::fof:
          ops_.write_sdif_model(path.c_str(), f == OutputFormat::fil, merged, sample_rate_,
                                duration_);
          break;
        case OutputFormat::lisp:
          if (i == 0) {
            ops_.write_lisp_model(path, *opts_.input_path, *step_, merged, peaks1_, peaks2_,
                                  sample_rate_);
          } else {
            ops_.write_lisp_merged_model(path, *opts_.input_path, used_analysis_, used_merge_,
                                         sizes_, merged, sample_rate_);
          }
          break;
        case OutputFormat::max:
          ops_.write_max_model(path, merged);
          break;
      }
    }
  }

  const RunOptions& opts_;
  const Operations& ops_;
  std::ostream& out_;
  const OutputSchedule schedule_;
  const float sample_rate_;  // Hz
  const float duration_;     // s
  const bool keep_used_;     // the lisp output needs the settings and sizes of every iteration

  // The iteration under way.
  const AnalysisSettings* step_ = nullptr;
  const MergeSettings* merge_step_ = nullptr;
  std::int32_t peaks1_ = 0;
  std::int32_t peaks2_ = 0;
  std::size_t basic_size_ = 0;  // before the merge, which empties the basic model

  AnalysisSteps used_analysis_;
  MergeSteps used_merge_;
  IterationSizesList sizes_;
};

}  // namespace

int run_analysis(const RunOptions& opts, std::ostream& out, std::ostream& err,
                 const Operations& ops) {
  const std::string& preset_path = *opts.preset_path;
  const std::string& input_path = *opts.input_path;

  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t default_iterations = 0;
  try {
    ops.read_preset(preset_path.c_str(), analysis, relative, merge, default_iterations);
  } catch (const std::exception& e) {
    put_line(err, messages::preset_unreadable(preset_path, e.what()));
    return exit_status::input_unreadable;
  }
  if (analysis.empty()) {
    put_line(err, messages::preset_without_output(preset_path));
    return exit_status::no_output;
  }

  // The iteration count: -i, else the preset's own, else every step; never
  // more than the steps defined, so the run never reads past the lists.
  const IterationCount count =
      count_iterations(analysis.size(), default_iterations,
                       opts.iterations > 0 ? std::optional<std::uint64_t>(opts.iterations) : std::nullopt);
  if (count.refused) {
    put_line(err, messages::too_many_iterations(count.defined, count.count));
    return exit_status::command_line_error;
  }
  const auto iteration_count = static_cast<std::uint32_t>(count.count);

  keep_iterations(analysis, relative, merge, iteration_count);

  std::unique_ptr<InputSound> sound = ops.open_sound(input_path);
  if (!sound || !sound->is_open() || sound->channels() <= 0 || sound->sample_rate() <= 0) {
    put_line(err, messages::input_not_opened(input_path));
    return exit_status::input_unreadable;
  }
  if (sound->frames() <= 0) {
    put_line(err, messages::input_without_frames(input_path));
    return exit_status::input_unreadable;
  }

  bool sdif_ready = false;
  try {
    const float sample_rate = static_cast<float>(sound->sample_rate());
    // The full 64-bit frame count, as a float: long sounds are not cut at 2^31 frames.
    const float duration = static_cast<float>(sound->frames()) / sample_rate;
    ops.resolve_steps(analysis, relative, merge, duration, sample_rate);

    if (relative.size() != iteration_count || merge.size() + 1 != iteration_count) {
      throw std::logic_error("inconsistent step lists in preset '" + preset_path + "'");
    }
    refuse_oversized_analysis(analysis, *sound, sample_rate);

    const OutputSchedule schedule = output_schedule(opts.output, iteration_count);
    if (const auto clash = output_over_input(opts, schedule, iteration_count)) {
      put_line(err, messages::output_is_input(*clash));
      return exit_status::run_failed;
    }

    if (std::min(first_of(schedule, OutputFormat::fil), first_of(schedule, OutputFormat::fof)) <
        iteration_count) {
      ops.init_sdif("");
      sdif_ready = true;
    }

    Iterations iterations(opts, ops, out, schedule, sample_rate, duration);
    run_iterations(OperationsAnalyser(ops, *sound), analysis, merge, iterations);

    if (sdif_ready) {
      sdif_ready = false;
      ops.shutdown_sdif();
    }
  } catch (const std::exception& e) {
    put_line(err, messages::run_failure(e.what()));
    if (sdif_ready) {
      try {
        ops.shutdown_sdif();
      } catch (const std::exception&) {
        // The run has already failed with the message above.
      }
    }
    sound.reset();
    return exit_status::run_failed;
  }
  sound.reset();
  return exit_status::done;
}

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        const Operations& ops) {
  // Anything that escapes the handlers of the run (an exception from opening
  // the sound, memory exhaustion) still ends with a message and a status,
  // not with an abort.
  try {
    const CommandLine cl = parse_command_line(argc, argv, out, err);
    if (!cl.options) return cl.status;
    return run_analysis(*cl.options, out, err, ops);
  } catch (const std::exception& e) {
    put_line(err, messages::run_failure(e.what()));
    return exit_status::run_failed;
  }
}

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return run(argc, argv, out, err, Operations{});
}

}  // namespace ondrel
