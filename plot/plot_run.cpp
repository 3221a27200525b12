/*
 * Carries one plot from the command line to the written SVG file. The outer run_plot parses the
 * arguments and turns stray exceptions into a status; the inner one checks the paths, reads the
 * preset, trims its steps to the iteration wanted, loads the optional model file, opens the sound,
 * analyses it and renders the document. Each stage returns its own exit status on failure. The
 * document is complete in memory before the output is touched, so an earlier failure leaves an
 * existing file as it was.
 */
#include "plot/plot_run.hpp"

#include <cmath>
#include <exception>
#include <optional>
#include <filesystem>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "analysis/iterations.hpp"
#include "analysis/soundfile/file_obj.hpp"
#include "analysis/companion_sound/analysis_size.hpp"
#include "analysis/companion_sound/companion_sound.hpp"
#include "cli/preset_file.hpp"
#include "cli/program.hpp"
#include "cli/text_lines.hpp"
#include "fileio/same_file.hpp"
#include "models/model_file.hpp"
#include "plot/iteration_analysis.hpp"
#include "plot/output_file.hpp"
#include "plot/plot_messages.hpp"
#include "plot/svg_plot.hpp"
#include "preset/preset_reader.hpp"
#include "preset/resolve_steps.hpp"

namespace ondrel::plot {

using cli::put_line;

namespace {

std::string file_name(const std::string& path) {
  // A path that ends in a slash has an empty file name; the whole path is shown then, so the title
  // and legend aren't left blank.
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

// A model file's resonances on the plot's scale: the files hold linear
// amplitudes, exp(dB ln 10 / 20); the plot draws dB.
ModelOverlay model_overlay(const std::string& path) {
  const models::ModelFile file = models::read_model_file(path);
  ModelOverlay overlay;
  overlay.name = "'" + file_name(path) + "'";
  for (const models::ModelResonance& r : file.resonances) {
    // The inverse of the formula above: amplitude 1 gives 0 dB, 0.5 about -6.02 dB and 0.1 gives
    // -20 dB.
    overlay.resonances.push_back(Resonance{static_cast<float>(r.frequency),
                                           static_cast<float>(20.0 * std::log10(r.amplitude)),
                                           static_cast<float>(r.bandwidth), doubling_single});
  }
  return overlay;
}

}  // namespace

cli::Status run_plot(const PlotOptions& o, std::ostream& out, std::ostream& err) {
  auto fail = [&](cli::Status status, const std::string& message) {
    cli::say(err, messages::program, message);
    return status;
  };
  // Before anything else: ondrel's reader would take a directory for a
  // preset without steps.
  try {
    cli::refuse_unreadable_preset(o.preset_path);
  } catch (const cli::Failure& e) {
    return fail(e.status(), e.what());
  }
  // These comparisons come before any analysis because writing the output replaces the file of
  // that name, which would destroy an input.
  if (fileio::same_file(o.output_path, o.sound_path)) {
    return fail(cli::Status::output_not_written, messages::output_is(o.output_path, "sound"));
  }
  if (fileio::same_file(o.output_path, o.preset_path)) {
    return fail(cli::Status::output_not_written, messages::output_is(o.output_path, "preset"));
  }
  // An empty model path means that no model was given, so there is nothing to compare.
  if (!o.model_path.empty() && fileio::same_file(o.output_path, o.model_path)) {
    return fail(cli::Status::output_not_written, messages::output_is(o.output_path, "model file"));
  }

  AnalysisSteps analysis;
  RelativeSteps relative;
  MergeSteps merge;
  std::int32_t default_iterations = 0;
  try {
    read_preset(o.preset_path.c_str(), analysis, relative, merge, default_iterations);
  } catch (const std::exception& e) {
    const cli::Failure f = cli::preset_reader_failure(o.preset_path, e);
    return fail(f.status(), f.what());
  }
  // Must precede the counting and the use of analysis.back(), which needs at least one step.
  if (analysis.empty()) return fail(cli::Status::input_unusable, messages::preset_without_steps(o.preset_path));
  // As ondrel counts its iterations: --iteration N draws the last of the N + 1
  // that -i N+1 runs, whatever the preset's Step_End; without it, the last
  // of those the preset runs by itself. Either way a count beyond the steps
  // defined is refused, as ondrel refuses it.
  const IterationCount count =
      count_iterations(analysis.size(), default_iterations,
                       o.iteration ? std::optional<std::uint64_t>(std::uint64_t{*o.iteration} + 1) : std::nullopt);
  if (count.refused) {
    return fail(cli::Status::input_unusable,
                o.iteration ? messages::no_such_iteration(o.preset_path, count.defined, *o.iteration)
                            : messages::step_end_beyond(o.preset_path, count.defined, count.count));
  }
  // Back from a count to an index: 3 iterations to run means that iteration 2 is drawn.
  const auto iteration = static_cast<std::uint32_t>(count.count - 1);
  // The lists as the analyser keeps them for iteration + 1 iterations.
  keep_iterations(analysis, relative, merge, iteration + 1);

  // Loaded before the sound is opened, so a bad model file is reported without waiting for an
  // analysis. Other exceptions than the two caught here go on to the outer run_plot.
  std::optional<ModelOverlay> overlay;
  if (!o.model_path.empty()) {
    try {
      overlay = model_overlay(o.model_path);
    } catch (const models::model_unreadable& e) {
      return fail(cli::Status::input_unreadable, e.what());
    } catch (const models::model_invalid& e) {
      return fail(cli::Status::input_unusable, e.what());
    }
  }

  std::unique_ptr<readsnd::FileObj> sound;
  std::string channel_note;
  try {
    companion_sound::CompanionSound opened = companion_sound::open_sound(o.sound_path, o.channel);
    // opened ends with this block, so the reader's ownership moves to sound, which keeps it alive
    // for the analysis.
    sound = std::move(opened.reader);
    channel_note = opened.channel_note;
  } catch (const cli::Failure& e) {
    return fail(e.status(), e.what());
  }

  IterationAnalysis result;
  try {
    const float sample_rate = static_cast<float>(sound->info.samplerate);
    const float duration = static_cast<float>(sound->info.frames) / sample_rate;
    // Works on the lists in place, so the size checks, the analysis and the notes below see the
    // resolved steps.
    resolve_steps(analysis, relative, merge, duration, sample_rate);
    // Iteration 0 has no earlier model to merge into, so 3 analysis steps go with 2 merge steps.
    // The exception is caught below and reported as a failed analysis.
    if (relative.size() != analysis.size() || merge.size() + 1 != analysis.size()) {
      throw std::logic_error("inconsistent step lists in preset " + cli::quoted(o.preset_path));
    }
    // Has to run before analyse_run, while refusing still saves the work, and after resolve_steps,
    // which settles the sizes.
    companion_sound::refuse_oversized_analysis(analysis, *sound, o.sound_path);
    result = analyse_run(*sound, analysis, merge);
    // The analyser reads silence there without a word; a plot of a flat
    // line should say why.
    const AnalysisSettings& step = analysis.back();
    const float starts[2] = {step.t1, step.t2};
    for (int w = 0; w < 2; ++w) {
      // A window that ends exactly at the end of the sound gives no note. The note goes to err but
      // changes neither the plot nor the exit status.
      if (starts[w] + step.wsize > duration) {
        cli::say(err, messages::program,
                 messages::window_past_end(w + 1, starts[w], step.wsize, o.sound_path, duration));
      }
    }
  } catch (const cli::Failure& e) {
    return fail(e.status(), e.what());
  } catch (const std::exception& e) {
    // Errors without a status of their own end here; cli::Failure is caught first so that it keeps
    // the one it carries.
    return fail(cli::Status::input_unusable, messages::analysis_failed(o.sound_path, e.what()));
  }

  // Limits the user didn't give stay unset, which leaves their defaults to the renderer.
  PlotView view;
  view.sound_name = file_name(o.sound_path) + channel_note;
  view.preset_name = file_name(o.preset_path);
  view.iteration = iteration;
  view.model_file = std::move(overlay);
  view.width = o.width;
  view.height = o.height;
  view.fmin = o.fmin;
  view.fmax = o.fmax;
  view.db_min = o.db_min;
  view.db_max = o.db_max;
  view.log_frequency = o.log_frequency;
  std::string document;
  try {
    document = render_plot_svg(result, view);
  } catch (const EmptyRange& e) {
    // The ranges come from the command line, so an impossible one is reported like a parse error,
    // with the hint at --help.
    cli::say(err, messages::program, e.what());
    put_line(err, cli::try_help(messages::program));
    return cli::Status::usage;
  }

  try {
    write_file_atomically(o.output_path, document);
  } catch (const std::exception& e) {
    return fail(cli::Status::output_not_written, messages::output_failed(o.output_path, e.what()));
  }
  if (!o.quiet) {
    // Printed only once the file is in place. --quiet drops this line but not the notes about
    // windows.
    put_line(out, messages::written(o.output_path, iteration, result.windows[0].peaks.size(),
                                    result.windows[1].peaks.size(), result.model.size()));
  }
  return cli::Status::done;
}

cli::Status run_plot(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  try {
    const PlotCommandLine cl = parse_plot_command_line(argc, argv, out, err);
    // Without options the parser has already printed its text, so its status is passed on: done
    // after help or version, usage after an error.
    if (!cl.options) return cl.status;
    return run_plot(*cl.options, out, err);
  } catch (const std::exception& e) {
    // Memory exhaustion or a reader failure outside the analysis: still a
    // message and a status, not an abort.
    cli::say(err, messages::program, e.what());
    return cli::Status::other;
  }
}

}  // namespace ondrel::plot
