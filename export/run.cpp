#include "export/run.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cli/companion.hpp"
#include "cli/program.hpp"
#include "analysis/companion_sound/sound_header.hpp"
#include "cli/status.hpp"
#include "cli/text_lines.hpp"
#include "export/command_line.hpp"
#include "export/formats.hpp"
#include "export/messages.hpp"
#include "export/selection.hpp"
#include "fileio/pending_file.hpp"
#include "fileio/pending_group.hpp"
#include "fileio/same_file.hpp"
#include "models/model_file.hpp"
#include "synthesis/levels.hpp"
#include "synthesis/messages.hpp"
#include "synthesis/synthesis.hpp"
#include "synthesis/timing.hpp"

namespace ondrel::exporting {

namespace {

constexpr const char* program = "ondrel-export";

// Returns the exit code so that a caller can report and leave in a single return statement.
int fail(std::ostream& err, const std::string& text, cli::Status status) {
  cli::say(err, program, text);
  return cli::code(status);
}

// Every file whole, and none in place before all are: a set of programs
// for one model appears together or not at all. Throws
// fileio::GroupCommitError naming the file that failed.
void write_files(const std::vector<std::string>& paths, const std::vector<std::string>& texts) {
  fileio::PendingGroup group;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    fileio::PendingFile* file = nullptr;
    try {
      file = &group.add(paths[i]);
    } catch (const std::system_error& e) {
      throw fileio::GroupCommitError(e.code(), paths[i], {});
    }
    if (std::fwrite(texts[i].data(), 1, texts[i].size(), file->stream()) != texts[i].size())
      throw fileio::GroupCommitError(std::error_code(errno, std::generic_category()), paths[i], {});
  }
  group.commit();
}

// The engines' rendering of modes, as ondrel-render makes it: the same
// formula, phases, rate and length.
synthesis::RenderPlan engine_plan(const std::vector<Mode>& modes, double rate) {
  std::vector<models::ModelResonance> resonances;
  std::vector<double> phases;
  for (const Mode& m : modes) {
    resonances.push_back({m.frequency, m.amplitude, m.bandwidth});
    phases.push_back(m.phase);
  }
  return synthesis::plan_rendering(resonances, rate, phases);
}

std::string decibels(double linear) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << std::fixed << std::setprecision(2) << std::showpos << 20.0 * std::log10(linear);
  return s.str();
}

// The report's line on the engines' level: their peak and the gain.
std::string level_report(const ExportModel& em) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << "engines: ";
  if (em.model_peak <= 0.0) {
    s << "silent, not scaled";
  } else if (em.gain_rule == ExportModel::GainRule::automatic) {
    s << "peak " << decibels(em.model_peak) << " dBFS, scaled by " << synthesis::gain_text(em.gain)
      << " (" << decibels(em.gain) << " dB) to " << decibels(em.model_peak * em.gain) << " dBFS";
  } else if (em.gain_rule == ExportModel::GainRule::fixed) {
    s << "--gain " << decibels(em.gain) << " dB, peak " << decibels(em.model_peak * em.gain) << " dBFS";
  } else {
    s << "peak " << decibels(em.model_peak) << " dBFS, not scaled";
  }
  return s.str();
}

// Where a sound named by a program in folder would land, and the files it
// must not be: the model, the recording, the sound a JSON model names, and
// every file of this export. Relative names are read against the program's
// folder (Pd, SuperCollider) and the current one (Csound).
std::optional<std::string> clash(const std::string& sound_name, const std::string& program_path,
                                 const std::vector<std::pair<std::string, std::string>>& protected_files) {
  const std::filesystem::path name(sound_name);
  std::vector<std::string> places;
  if (name.is_relative()) places.push_back((std::filesystem::path(program_path).parent_path() / name).string());
  places.push_back(sound_name);
  for (const std::string& place : places) {
    for (const auto& [file, what] : protected_files) {
      std::error_code ec;
      const bool same_text = std::filesystem::weakly_canonical(place, ec) == std::filesystem::weakly_canonical(file, ec);
      if (fileio::same_file(place, file) || same_text) return message::would_write_over(program_path, place, what + " " + message::quoted(file));
    }
  }
  return std::nullopt;
}

int export_model(const ExportOptions& o, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> paths = output_paths(o);
  for (const std::string& path : paths) {
    if (fileio::same_file(path, o.model_path))
      return fail(err, message::cannot_write(path, "it is the model file"), cli::Status::output_not_written);
    if (!o.sound_path.empty() && fileio::same_file(path, o.sound_path))
      return fail(err, message::cannot_write(path, "it is the recording"), cli::Status::output_not_written);
  }
  models::ModelFile model;
  try {
    model = models::read_model_file(o.model_path);
  } catch (const models::model_unreadable& e) {
    return fail(err, e.what(), cli::Status::input_unreadable);
  } catch (const models::model_invalid& e) {
    return fail(err, e.what(), cli::Status::input_unusable);
  }

  std::optional<synthesis::RecordingHeader> recording;
  try {
    if (!o.sound_path.empty()) {
      const companion_sound::SoundHeader header = companion_sound::read_sound_header(o.sound_path);
      recording = synthesis::RecordingHeader{header.sample_rate, header.frames};
    }
  } catch (const cli::Failure& e) {
    return fail(err, e.what(), e.status());
  }
  const synthesis::TimingSources sources =
      synthesis::timing_sources(o.sample_rate, o.duration, model.sample_rate, model.duration, recording);
  const synthesis::Timing timing = synthesis::choose_timing(sources);
  const int rate = timing.sample_rate;
  const bool any_engine = std::any_of(o.formats.begin(), o.formats.end(), plays_in_engine);
  const bool any_data = std::any_of(o.formats.begin(), o.formats.end(), [](Format f) { return !plays_in_engine(f); });

  // The data formats keep every selected resonance; the engines those below
  // their Nyquist frequency.
  // Selected at the model's level; the gain follows.
  Selection at_model_level = o.selection;
  at_model_level.gain_db = 0.0;
  SelectedModes data = select_modes(model.resonances, at_model_level, std::nullopt);
  const SelectedModes engine = select_modes(model.resonances, at_model_level, std::optional<double>(rate / 2.0));
  if ((any_data && data.modes.empty()) || (any_engine && engine.modes.empty()))
    return fail(err, message::nothing_selected(o.model_path), cli::Status::input_unusable);
  const double fixed_gain = std::pow(10.0, o.selection.gain_db / 20.0);
  for (Mode& m : data.modes) {
    m.amplitude *= fixed_gain;
    if (!std::isfinite(m.amplitude))
      return fail(err, models::message::bad_value(o.model_path, m.index, "an amplitude too large for the gain"),
                  cli::Status::input_unusable);
  }

  ExportModel base;
  base.source_path = o.model_path;
  base.json = model.json;
  // What is known of the analysed sound: the recording's rate, else the
  // model's record (the engines' -r is no property of the sound).
  base.source_sample_rate = sources.sound_rate ? sources.sound_rate : model.sample_rate;
  base.sample_rate = rate;
  base.gain = fixed_gain;
  base.gain_rule = o.gain_given ? ExportModel::GainRule::fixed : ExportModel::GainRule::model_level;

  ExportModel engines = base;
  if (any_engine) {
    if (engine.above_nyquist > 0)
      cli::say(err, program, message::skipped_above_nyquist(engine.above_nyquist, number(rate / 2.0)));
    engines.modes = engine.modes;
    // Each mode starts at the model's phase where it has one; 0 (sine
    // phase) where it has none.
    const std::vector<std::optional<double>> phases = models::model_phases(model);
    std::size_t missing = 0;
    for (Mode& m : engines.modes) {
      const std::optional<double>& p = phases[m.index];
      m.phase = p && std::isfinite(*p) ? *p : 0.0;
      missing += p && std::isfinite(*p) ? 0 : 1;
    }
    const bool some_phases = missing < engines.modes.size();
    if (some_phases && missing > 0) cli::say(err, program, message::phases_missing(o.model_path, missing, engines.modes.size()));

    synthesis::RenderPlan plan = engine_plan(engines.modes, double(rate));
    if (plan.unrenderable)
      return fail(err, synthesis::unrenderable_message(*plan.unrenderable, o.model_path), cli::Status::input_unusable);
    // The modes start at the model's onset, as ondrel-render starts them.
    engines.onset_s = model.onset_s;
    engines.duration = timing.duration ? *timing.duration : synthesis::default_duration(plan, model.onset_s);
    plan.onset_frame = onset_frame(engines);
    if (plan.onset_frame == rendering_frames(engines) && model.onset_s > 0.0)
      cli::say(err, program,
               synthesis::message::onset_beyond_end(o.model_path, model.onset_s, "the end of the engines' rendering",
                                                    double(rendering_frames(engines)) / double(rate)));
    // The peak of the engines' rendering at the model's level: what they
    // would play without a gain.
    engines.model_peak = synthesis::rendering_peak(plan, rendering_frames(engines), [](double) {});
    if (!o.gain_given) {
      engines.gain = synthesis::level_gain(synthesis::LevelRule::clip, engines.model_peak);
      if (engines.gain != 1.0) engines.gain_rule = ExportModel::GainRule::automatic;
    }
    for (Mode& m : engines.modes) m.amplitude *= engines.gain;
    if (timing.unusable_rate)
      cli::say(err, program, synthesis::message::model_rate_unusable(*timing.unusable_rate, "exporting", synthesis::default_sample_rate));
  }

  // The files no program's sound may land on.
  std::vector<std::pair<std::string, std::string>> protected_files{{o.model_path, "the model"}};
  if (!o.sound_path.empty()) protected_files.push_back({o.sound_path, "the recording"});
  if (model.json && model.json->sound && model.json->sound->path) {
    const std::string named = *model.json->sound->path;
    protected_files.push_back({named, "the sound the model names"});
    if (std::filesystem::path(named).is_relative())
      protected_files.push_back(
          {(std::filesystem::path(o.model_path).parent_path() / named).string(), "the sound the model names"});
  }
  for (const std::string& p : paths) protected_files.push_back({p, "a file of this export"});

  // Every text first, so that a model one format cannot express leaves no
  // file written.
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < o.formats.size(); ++i) {
    const Format format = o.formats[i];
    ExportModel em = plays_in_engine(format) ? engines : base;
    if (!plays_in_engine(format)) em.modes = data.modes;
    em.output_stem = std::filesystem::path(paths[i]).stem().string();
    if (plays_in_engine(format)) {
      em.sound_output = o.sound_output.empty() ? std::filesystem::path(paths[i]).filename().string() + ".wav" : o.sound_output;
      // A name from the output's own that a program cannot hold safely is
      // refused here, before any program text is made of it.
      const bool safe = format == Format::pd ? pd_safe_sound_name(em.sound_output) : safe_sound_name(em.sound_output);
      if (!safe)
        return fail(err, message::unsafe_sound_name(paths[i], em.sound_output, format == Format::pd),
                    cli::Status::output_not_written);
      if (const std::optional<std::string> refused = clash(em.sound_output, paths[i], protected_files))
        return fail(err, *refused, cli::Status::output_not_written);
    }
    try {
      texts.push_back(write_format(format, em));
    } catch (const std::invalid_argument& e) {
      return fail(err, message::cannot_export(paths[i], e.what()), cli::Status::input_unusable);
    }
  }
  try {
    write_files(paths, texts);
  } catch (const fileio::GroupCommitError& e) {
    return fail(err, message::cannot_write(e.path(), e.code().message(), e.placed()), cli::Status::output_not_written);
  }
  if (any_engine && (timing.rate_assumed || timing.duration_assumed))
    cli::say(err, program, synthesis::message::timing_assumed(o.model_path, "the engines render", timing.rate_assumed, timing.duration_assumed, rate,
                                                   engines.duration));
  if (!o.quiet) {
    for (std::size_t i = 0; i < o.formats.size(); ++i) {
      const std::size_t count = plays_in_engine(o.formats[i]) ? engines.modes.size() : data.modes.size();
      cli::put_line(out, "exported " + std::to_string(count) + (count == 1 ? " resonance" : " resonances") +
                             " of the " + models::model_kind_name(model.kind) + " model " +
                             message::quoted(o.model_path) + " to " + message::quoted(paths[i]) + " (" +
                             format_name(o.formats[i]) + ")");
    }
    if (any_engine) cli::put_line(out, level_report(engines));
  }
  return cli::code(cli::Status::done);
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return cli::run_companion(program, argc, argv, out, err, parse_command_line, print_usage,
                            [&](const ParsedCommandLine& parsed) { return export_model(parsed.options, out, err); });
}

}  // namespace ondrel::exporting
