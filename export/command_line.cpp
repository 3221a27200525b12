#include "export/command_line.hpp"

#include <cmath>

#include "cli/companion.hpp"
#include "cli/options.hpp"
#include "export/messages.hpp"
#include "models/level_floor.hpp"

namespace ondrel::exporting {

namespace {

bool finite_number(const std::string& text, double& value) { return cli::option_number(text, value) && std::isfinite(value); }

enum Option : int { to, max_resonances, min_level, fmin, fmax, gain, duration, rate, quiet };

constexpr cli::OptionSpec option_specs[] = {
    {to, 't', "to", "FORMAT",
     "json, csv, faust, csound, sc, pd or resonators\n(default: from the output's extension: .json .csv\n.dsp .csd "
     ".scd .pd .txt)"},
    {max_resonances, 'n', "max-resonances", "N", "export the N strongest resonances only"},
    {min_level, 'l', "min-level", "DB",
     "export only the resonances at or above DB relative\nto the strongest (DB <= 0: --min-level -60)"},
    {fmin, '\0', "fmin", "HZ", "export the resonances at or above HZ only"},
    {fmax, '\0', "fmax", "HZ", "export the resonances at or below HZ only"},
    {gain, 'g', "gain", "DB",
     "add DB to every level (default 0: every engine's\nrendering has the level of ondrel-render's)"},
    {duration, 'd', "duration", "SECONDS",
     "length of the csound, sc and pd renderings, at most\n3600 (default: the time the slowest resonance takes\nto "
     "fall by 60 dB, at most 30 s)"},
    {rate, 'r', "rate", "HZ",
     "sample rate of the csound and sc renderings, 1000 to\n768000 (default: the analysed sound's, which SDIF\nand "
     "JSON models record; else 44100)"},
    {quiet, 'q', "quiet", nullptr, "print no report (errors and notes still)"},
    cli::help_option,
    cli::version_option,
};

ParsedCommandLine failure(std::string message) { return cli::usage_error<ParsedCommandLine>(std::move(message)); }

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine result;
  const std::optional<cli::Arguments> standard = cli::standard_arguments(args, option_specs, result);
  if (!standard) return result;
  const cli::Arguments& parsed = *standard;

  ExportOptions& o = result.options;
  std::optional<Format> format;
  for (const cli::ParsedOption& p : parsed.options) {
    if (p.id == quiet) {
      o.quiet = true;
      continue;
    }
    const std::string& value = *p.value;
    const std::string& option = p.name;
    double x = 0.0;
    switch (p.id) {
      case to:
        format = format_named(value);
        if (!format) return failure(message::invalid_value(option, value, "json, csv, faust, csound, sc, pd or resonators"));
        break;
      case max_resonances: {
        std::size_t n = 0;
        if (!cli::option_number(value, n) || n == 0) return failure(message::invalid_value(option, value, "an integer of 1 or more"));
        o.selection.max_resonances = n;
        break;
      }
      case min_level:
        if (!cli::option_number(value, x) || !models::valid_level_floor(x))
          return failure(message::invalid_value(option, value, models::level_floor_values));
        o.selection.min_level_db = x;
        break;
      case fmin:
      case fmax:
        if (!finite_number(value, x) || x < 0.0) return failure(message::invalid_value(option, value, "Hz, 0 or more"));
        (p.id == fmin ? o.selection.fmin : o.selection.fmax) = x;
        break;
      case gain:
        if (!finite_number(value, x) || std::abs(x) > max_gain_db)
          return failure(message::invalid_value(option, value, "dB, from -120 to 120"));
        o.selection.gain_db = x;
        break;
      case duration:
        if (!finite_number(value, x) || x <= 0.0 || x > max_duration)
          return failure(message::invalid_value(option, value, "seconds, more than 0 and at most 3600"));
        o.duration = x;
        break;
      case rate: {
        int hz = 0;
        if (!cli::option_number(value, hz) || hz < min_sample_rate || hz > max_sample_rate)
          return failure(message::invalid_value(option, value, "an integer from 1000 to 768000 Hz"));
        o.sample_rate = hz;
        break;
      }
    }
  }
  if (o.selection.fmin && o.selection.fmax && *o.selection.fmin > *o.selection.fmax)
    return failure(message::empty_band());

  const std::vector<std::string>& paths = parsed.operands;
  if (paths.size() != 2) return failure(message::wrong_argument_count());
  o.model_path = paths[0];
  o.output_path = paths[1];
  if (!format) format = format_for_path(o.output_path);
  if (!format) return failure(message::unknown_format(o.output_path));
  o.format = *format;
  result.kind = ParsedCommandLine::Kind::export_model;
  return result;
}

void print_usage(std::ostream& out) {
  out << "Usage: ondrel-export [options] <model> <output>\n"
         "\n"
         "Exports a resonance model written by ondrel or ondrel-refine (a FIL or FOF\n"
         "SDIF file, a max text file or an ondrel-model JSON file) for the synthesis\n"
         "engines: a JSON model, a CSV table, a Faust program, a Csound orchestra and\n"
         "score, a SuperCollider script, a Pd patch, or the flat 'f gain delta' list\n"
         "of Max resonator banks. Every engine's file, excited by a unit impulse at\n"
         "time 0, sounds each resonance as 2 a exp(-pi bw t) sin(2 pi f t), the level\n"
         "of ondrel-render's rendering.\n"
         "\n"
         "Options:\n"
      << cli::options_help(option_specs)
      << "\n"
         "Playing the files:\n"
         "  faust2sndfile model.dsp && ./model impulse.wav out.wav\n"
         "  csound --nodisplays -o out.wav model.csd\n"
         "  QT_QPA_PLATFORM=offscreen sclang model.scd out.wav\n"
         "  pd -nogui -batch -open model.pd       (writes model.wav beside it)\n"
         "\n"
         "Exit status: 0 done (also after --help and --version), 1 usage error,\n"
         "2 model unreadable, 3 not a usable model or nothing to export, 4 output\n"
         "not written, 5 other failure.\n";
  out.flush();
}

}  // namespace ondrel::exporting
