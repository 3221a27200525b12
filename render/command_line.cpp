#include "render/command_line.hpp"

#include <cmath>

#include "cli/companion.hpp"
#include "cli/options.hpp"
#include "render/messages.hpp"

namespace ondrel::render {

namespace {

bool parse_duration(const std::string& text, double& seconds) {
  return cli::option_number(text, seconds) && std::isfinite(seconds) && seconds > 0.0 && seconds <= max_duration;
}

bool parse_rate(const std::string& text, int& rate) {
  return cli::option_number(text, rate) && rate >= min_sample_rate && rate <= max_sample_rate;
}

enum Option : int { duration, rate, phase, seed, normalize, quiet };

constexpr cli::OptionSpec option_specs[] = {
    {duration, 'd', "duration", "SECONDS",
     "length of the sound, at most 3600 (default: the\nanalysed sound's, which SDIF models record; else\nthe time the slowest resonance takes to fall by\n60 dB, at most 30 s)"},
    {rate, 'r', "rate", "HZ", "sample rate, 1000 to 768000 (default: the analysed\nsound's, which SDIF models record; else 44100)"},
    {phase, 'p', "phase", "MODE", "starting phases: random (default, seeded) or zero"},
    {seed, 's', "seed", "N", "seed of the random phases (default 1)"},
    {normalize, '\0', "normalize", "MODE",
     "clip (default): scale the peak to -1 dBFS only when\nit would exceed full scale; always: scale the peak\nto -1 dBFS"},
    {quiet, 'q', "quiet", nullptr, "print no report and no progress (errors and notes still)"},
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

  RenderOptions& o = result.options;
  bool seed_given = false;
  for (const cli::ParsedOption& p : parsed.options) {
    if (p.id == quiet) {
      o.quiet = true;
      continue;
    }
    const std::string& value = *p.value;
    const std::string& option = p.name;
    switch (p.id) {
      case duration: {
        double seconds = 0.0;
        if (!parse_duration(value, seconds))
          return failure(message::invalid_value(option, value, "seconds, more than 0 and at most 3600"));
        o.duration = seconds;
        break;
      }
      case rate: {
        int hz = 0;
        if (!parse_rate(value, hz))
          return failure(message::invalid_value(option, value, "an integer from 1000 to 768000 Hz"));
        o.sample_rate = hz;
        break;
      }
      case phase:
        if (value == "zero") {
          o.phase = PhaseMode::zero;
        } else if (value == "random") {
          o.phase = PhaseMode::random;
        } else {
          return failure(message::invalid_value(option, value, "zero or random"));
        }
        break;
      case seed:
        if (!cli::option_number(value, o.seed))
          return failure(message::invalid_value(option, value, "an integer from 0 to 4294967295"));
        seed_given = true;
        break;
      case normalize:
        if (value == "clip") {
          o.normalize = LevelRule::clip;
        } else if (value == "always") {
          o.normalize = LevelRule::always;
        } else {
          return failure(message::invalid_value(option, value, "clip or always"));
        }
        break;
    }
  }

  const std::vector<std::string>& paths = parsed.operands;
  if (paths.size() != 2) return failure(message::wrong_argument_count());
  if (seed_given && o.phase != PhaseMode::random) return failure(message::seed_without_random());
  o.model_path = paths[0];
  o.output_path = paths[1];
  const std::optional<SoundFormat> format = format_for_path(o.output_path);
  if (!format) return failure(message::unsupported_format(o.output_path));
  o.format = *format;
  result.kind = ParsedCommandLine::Kind::render;
  return result;
}

void print_usage(std::ostream& out) {
  out << "Usage: ondrel-render [options] <model> <output>\n"
         "\n"
         "Renders a resonance model written by ondrel (a FIL or FOF SDIF file, or a\n"
         "max text file) as a sound: every resonance of frequency f, linear amplitude a\n"
         "and bandwidth bw becomes 2 a exp(-pi bw t) sin(2 pi f t + phase). The format\n"
         "follows the extension of <output>: .wav or .aiff/.aif (32-bit float), .flac\n"
         "(24-bit).\n"
         "\n"
         "Options:\n"
      << cli::options_help(option_specs)
      << "\n"
         "Resonances at or above the Nyquist frequency are left out, with a note.\n"
         "Exit status: 0 done (also after --help and --version), 1 usage error,\n"
         "2 model unreadable, 3 not a usable model, 4 output not written, 5 other\n"
         "failure.\n";
  out.flush();
}

}  // namespace ondrel::render
