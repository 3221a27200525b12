#include "export/run.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cli/companion.hpp"
#include "cli/program.hpp"
#include "cli/status.hpp"
#include "cli/text_lines.hpp"
#include "export/command_line.hpp"
#include "export/formats.hpp"
#include "export/messages.hpp"
#include "export/selection.hpp"
#include "fileio/pending_file.hpp"
#include "fileio/same_file.hpp"
#include "models/model_file.hpp"

namespace ondrel::exporting {

namespace {

constexpr const char* program = "ondrel-export";

// Longest default rendering, s: when a resonance does not decay at all, and
// the cap on the 60 dB decay time.
constexpr double max_default_duration = 30.0;

int fail(std::ostream& err, const std::string& text, cli::Status status) {
  cli::say(err, program, text);
  return cli::code(status);
}

// The time in which the slowest mode falls by 60 dB, ln(1000) / (pi bw), at
// most max_default_duration.
double default_duration(const std::vector<Mode>& modes) {
  double longest = 0.0;
  for (const Mode& m : modes) longest = std::max(longest, t60(m));
  return std::min(longest, max_default_duration);
}

int rendering_rate(const ExportOptions& o, const models::ModelFile& model) {
  if (o.sample_rate) return *o.sample_rate;
  if (model.sample_rate && *model.sample_rate >= min_sample_rate && *model.sample_rate <= max_sample_rate)
    return int(std::lround(*model.sample_rate));
  return default_sample_rate;
}

void write_file(const std::string& path, const std::string& text) {
  fileio::PendingFile file(path);
  if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size())
    throw std::system_error(errno, std::generic_category(), "write error");
  file.commit();
}

int export_model(const ExportOptions& o, std::ostream& out, std::ostream& err) {
  if (fileio::same_file(o.output_path, o.model_path))
    return fail(err, message::cannot_write(o.output_path, "it is the model file"), cli::Status::output_not_written);
  models::ModelFile model;
  try {
    model = models::read_model_file(o.model_path);
  } catch (const models::model_unreadable& e) {
    return fail(err, e.what(), cli::Status::input_unreadable);
  } catch (const models::model_invalid& e) {
    return fail(err, e.what(), cli::Status::input_unusable);
  }

  const bool engine = plays_in_engine(o.format);
  const int rate = rendering_rate(o, model);
  const SelectedModes selected =
      select_modes(model.resonances, o.selection, engine ? std::optional<double>(rate / 2.0) : std::nullopt);
  if (selected.modes.empty()) return fail(err, message::nothing_selected(o.model_path), cli::Status::input_unusable);
  for (const Mode& m : selected.modes) {
    if (!std::isfinite(m.amplitude))
      return fail(err, models::message::bad_value(o.model_path, m.index, "an amplitude too large for the gain"),
                  cli::Status::input_unusable);
  }
  if (selected.above_nyquist > 0) cli::say(err, program, message::skipped_above_nyquist(selected.above_nyquist, number(rate / 2.0)));

  ExportModel em;
  em.modes = selected.modes;
  em.sample_rate = rate;
  em.duration = o.duration ? *o.duration : default_duration(em.modes);
  em.source_path = o.model_path;
  em.output_stem = std::filesystem::path(o.output_path).stem().string();
  em.json = model.json;
  em.source_sample_rate = model.sample_rate;
  em.gain = std::pow(10.0, o.selection.gain_db / 20.0);
  em.sound_output = std::filesystem::path(o.output_path).filename().string() + ".wav";

  std::string text;
  try {
    text = write_format(o.format, em);
  } catch (const std::invalid_argument& e) {
    return fail(err, message::cannot_export(o.output_path, e.what()), cli::Status::input_unusable);
  }
  try {
    write_file(o.output_path, text);
  } catch (const std::system_error& e) {
    return fail(err, message::cannot_write(o.output_path, e.code().message()), cli::Status::output_not_written);
  }
  if (!o.quiet) {
    cli::put_line(out, "exported " + std::to_string(em.modes.size()) +
                           (em.modes.size() == 1 ? " resonance" : " resonances") + " of the " +
                           models::model_kind_name(model.kind) + " model " + message::quoted(o.model_path) + " to " +
                           message::quoted(o.output_path) + " (" + format_name(o.format) + ")");
  }
  return cli::code(cli::Status::done);
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return cli::run_companion(program, argc, argv, out, err, parse_command_line, print_usage,
                            [&](const ParsedCommandLine& parsed) { return export_model(parsed.options, out, err); });
}

}  // namespace ondrel::exporting
