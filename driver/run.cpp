#include "driver/run.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "analysis/footprint.hpp"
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

// The iterations and their files, from a sound already opened and steps
// already resolved. Owns nothing but the models and the used lists.
class Iterations {
 public:
  Iterations(const RunOptions& opts, const Operations& ops, std::ostream& out, InputSound& sound,
             AnalysisSteps& analysis, MergeSteps& merge, std::uint32_t iteration_count,
             const OutputSchedule& schedule, float sample_rate, float duration)
      : opts_(opts), ops_(ops), out_(out), sound_(sound), analysis_(analysis), merge_(merge),
        count_(iteration_count), schedule_(schedule), sample_rate_(sample_rate),
        duration_(duration), keep_used_(opts.output.lisp != OutputMode::none) {}

  void run() {
    first_iteration();
    for (std::uint32_t i = 1; i < count_; ++i) later_iteration(i);
  }

 private:
  bool shows(Verbosity level) const { return opts_.verbosity >= level; }

  void first_iteration() {
    if (shows(Verbosity::normal)) {
      report_input(out_, *opts_.input_path);
      report_iteration(out_, 0);
    }
    if (shows(Verbosity::verbose)) report_analysis_settings(out_, analysis_.front());

    // Iteration 0's basic model is built straight into the merged model.
    ops_.build_basic_model(sound_, analysis_.front(), windows_, merged_, peaks1_, peaks2_);
    if (shows(Verbosity::normal)) report_basic_model(out_, merged_.size(), peaks1_, peaks2_);

    write_files(0);

    if (keep_used_) {
      sizes_.push_back(sizes_entry(merged_.size()));
      used_analysis_.splice(used_analysis_.end(), analysis_, analysis_.begin());
    } else {
      analysis_.pop_front();
    }
  }

  void later_iteration(std::uint32_t i) {
    if (shows(Verbosity::normal)) report_iteration(out_, i);
    if (shows(Verbosity::verbose)) report_analysis_settings(out_, analysis_.front());

    ResonanceModel basic;
    ops_.build_basic_model(sound_, analysis_.front(), windows_, basic, peaks1_, peaks2_);
    if (shows(Verbosity::normal)) report_basic_model(out_, basic.size(), peaks1_, peaks2_);
    const std::size_t basic_size = basic.size();

    if (shows(Verbosity::verbose)) report_merge_settings(out_, merge_.front());
    const AnalysisSettings& step = analysis_.front();
    ops_.merge_models(merge_.front(), basic, merged_, step.right_dB_floor, step.t2, step.wsize);
    if (shows(Verbosity::normal)) report_merged_model(out_, merged_.size());

    if (keep_used_) {
      sizes_.push_back(sizes_entry(basic_size));
      used_analysis_.splice(used_analysis_.end(), analysis_, analysis_.begin());
      used_merge_.splice(used_merge_.end(), merge_, merge_.begin());
    } else {
      analysis_.pop_front();
      merge_.pop_front();
    }

    write_files(i);
    basic.clear();  // whatever the merge left behind
  }

  IterationSizes sizes_entry(std::size_t basic_size) const {
    IterationSizes s;
    s.psize1 = static_cast<std::uint32_t>(peaks1_);
    s.psize2 = static_cast<std::uint32_t>(peaks2_);
    s.ele_model_size = static_cast<std::uint32_t>(basic_size);
    s.model_size = static_cast<std::uint32_t>(merged_.size());
    return s;
  }

  void write_files(std::uint32_t i) {
    for (OutputFormat f : output_formats) {
      if (i < first_of(schedule_, f)) continue;
      const std::string path = output_file_path(*opts_.output_path, i, f);
      if (shows(Verbosity::verbose)) report_writing(out_, file_kind(f), path);
      switch (f) {
        case OutputFormat::fil:
        case OutputFormat::fof:
          ops_.write_sdif_model(path.c_str(), f == OutputFormat::fil, merged_, sample_rate_,
                                duration_);
          break;
        case OutputFormat::lisp:
          if (i == 0) {
            ops_.write_lisp_model(path, *opts_.input_path, analysis_.front(), merged_, peaks1_,
                                  peaks2_, sample_rate_);
          } else {
            ops_.write_lisp_merged_model(path, *opts_.input_path, used_analysis_, used_merge_,
                                         sizes_, merged_, sample_rate_);
          }
          break;
        case OutputFormat::max:
          ops_.write_max_model(path, merged_);
          break;
      }
    }
  }

  const RunOptions& opts_;
  const Operations& ops_;
  std::ostream& out_;
  InputSound& sound_;
  AnalysisSteps& analysis_;
  MergeSteps& merge_;
  const std::uint32_t count_;
  const OutputSchedule schedule_;
  const float sample_rate_;  // Hz
  const float duration_;     // s
  const bool keep_used_;     // the lisp output needs the settings and sizes of every iteration

  WindowCache windows_;
  ResonanceModel merged_;
  std::int32_t peaks1_ = 0;
  std::int32_t peaks2_ = 0;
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

  // The iteration count: -i, else the preset's own count, where a count of 0
  // (or below) means every step the preset defines. Either way it may not
  // exceed the steps defined, so the run never reads past the lists.
  const std::uint64_t defined = analysis.size();
  std::uint64_t requested = defined;
  if (opts.iterations > 0) {
    requested = opts.iterations;
  } else if (default_iterations > 0) {
    requested = static_cast<std::uint64_t>(default_iterations);
  }
  if (requested > defined) {
    put_line(err, messages::too_many_iterations(defined, requested));
    return exit_status::command_line_error;
  }
  const auto iteration_count = static_cast<std::uint32_t>(requested);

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

    Iterations(opts, ops, out, *sound, analysis, merge, iteration_count, schedule, sample_rate,
               duration)
        .run();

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
