/*
 * Turns the argument list of the program into RenderOptions or an error text, without opening a
 * file. The shared command-line layer splits the arguments by the option table; parse_command_line
 * then converts the options one by one and finally checks the two paths and the combinations of
 * options, which can be judged only once the whole line has been read. A check that fails returns
 * at once, so the first fault met is the one reported. The same table supplies the option part of
 * the help, so parser and help cannot list different options.
 */
#include "render/command_line.hpp"

#include <cmath>

#include "cli/companion.hpp"
#include "cli/options.hpp"
#include "render/messages.hpp"

namespace ondrel::render {

namespace {

// The lower bound is exclusive and the upper inclusive: 0 is refused, max_duration itself passes.
// On false, seconds may already hold the refused number, so the caller uses it only on true.
bool parse_duration(const std::string& text, double& seconds) {
  return cli::option_number(text, seconds) && std::isfinite(seconds) && seconds > 0.0 && seconds <= max_duration;
}

// Both bounds are inclusive. As above, rate counts only when the result is true.
bool parse_rate(const std::string& text, int& rate) {
  return cli::option_number(text, rate) && rate >= min_sample_rate && rate <= max_sample_rate;
}

// Unscoped, so that the enumerators convert to the plain integer ids of the table and serve as
// case labels for ParsedOption::id.
enum Option : int { sound, duration, rate, phase, seed, normalize, add, channel, quiet };

// An entry holds id, short letter, long name, name of the value and help text. '\0' stands for no
// short letter, nullptr for an option without a value. The limits in the help texts are written
// out by hand, as are those in the error messages below: a change to max_duration or the rate
// limits must be repeated in both.
constexpr cli::OptionSpec option_specs[] = {
    {sound, 'S', "sound", "FILE",
     "the recording the model was made from: its rate and\nlength are the rendering's (for a max model, which\nrecords neither)"},
    {duration, 'd', "duration", "SECONDS",
     "length of the sound, at most 3600 (default: the\nanalysed sound's, which SDIF and JSON models record,\nor -S's; else the time the slowest resonance takes\nto fall by 60 dB, at most 30 s)"},
    {rate, 'r', "rate", "HZ",
     "sample rate, 1000 to 768000 (default: the analysed\nsound's, which SDIF and JSON models record, or -S's;\nelse 44100)"},
    {phase, 'p', "phase", "MODE",
     "starting phases: model (the fitted ones; default\nwhen the model carries phases, as ondrel-refine's\nJSON models do), random (default otherwise, seeded)\nor zero"},
    {seed, 's', "seed", "N", "seed of the random phases, and of a fitted model's\nresonances that have none (default 1)"},
    {normalize, '\0', "normalize", "MODE",
     "clip (default): scale the peak to -1 dBFS only when\nit would exceed full scale; always: scale the peak\nto -1 dBFS; never: keep the model's level (a float\nfile holds the peak; FLAC clips at full scale)"},
    {add, '\0', "add", "FILE",
     "a sound mixed into the rendering frame by frame from\nframe 0, before the level rule (the residual of a\nfit: the recording less the model); its rate must be\nthe rendering's, frames past the rendering's end are\nleft out with a note"},
    {channel, '\0', "channel", "N|mix",
     "of an --add sound of several channels, add channel\nN (from 1) or the mean of them all (mix)"},
    {quiet, 'q', "quiet", nullptr, "print no report and no progress (errors and notes still)"},
    cli::help_option,
    cli::version_option,
};

ParsedCommandLine failure(std::string message) { return cli::usage_error<ParsedCommandLine>(std::move(message)); }

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine result;
  // An empty result means that the shared layer has already settled the matter, and what it left
  // in result is returned as it stands.
  const std::optional<cli::Arguments> standard = cli::standard_arguments(args, option_specs, result);
  if (!standard) return result;
  const cli::Arguments& parsed = *standard;

  RenderOptions& o = result.options;
  // The default seed is an ordinary value, so o.seed alone cannot tell whether --seed was given.
  bool seed_given = false;
  for (const cli::ParsedOption& p : parsed.options) {
    // Handled ahead of the switch because quiet takes no value: the dereference of p.value below
    // needs one.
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
      case sound:
        // An empty path means "not given" in RenderOptions, so an empty value let through would
        // silently drop the option.
        if (value.empty()) return failure(message::invalid_value(option, value, "a sound file"));
        o.sound_path = value;
        break;
      case add:
        if (value.empty()) return failure(message::invalid_value(option, value, "a sound file"));
        o.add_path = value;
        break;
      case channel:
        // Stored before it is tested: an empty optional is the parser's refusal, and leaving at
        // once keeps it from passing for an absent option.
        o.channel = cli::parse_channel(value);
        if (!o.channel) return failure(message::invalid_value(option, value, cli::channel_values));
        break;
      case phase:
        if (value == "zero") {
          o.phase = PhaseMode::zero;
        } else if (value == "random") {
          o.phase = PhaseMode::random;
        } else if (value == "model") {
          o.phase = PhaseMode::model;
        } else {
          return failure(message::invalid_value(option, value, "model, random or zero"));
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
        } else if (value == "never") {
          o.normalize = LevelRule::never;
        } else {
          return failure(message::invalid_value(option, value, "clip, always or never"));
        }
        break;
    }
  }

  const std::vector<std::string>& paths = parsed.operands;
  if (paths.size() != 2) return failure(message::wrong_argument_count());
  // Tested after the loop, so the order of the two options does not matter. Without --phase the
  // mode depends on the model, which is not read yet, so --seed alone passes.
  if (seed_given && o.phase == PhaseMode::zero) return failure(message::seed_without_random());
  // The channel concerns the added sound alone: -S with --channel but no --add is refused too.
  if (o.channel && o.add_path.empty()) return failure(message::channel_without_add());
  o.model_path = paths[0];
  o.output_path = paths[1];
  const std::optional<SoundFormat> format = format_for_path(o.output_path);
  if (!format) return failure(message::unsupported_format(o.output_path));
  o.format = *format;
  // Set last: kind starts as error, and only a line that passed every check asks for a rendering.
  result.kind = ParsedCommandLine::Kind::render;
  return result;
}

void print_usage(std::ostream& out) {
  out << "Usage: ondrel-render [options] <model> <output>\n"
         "\n"
         "Renders a resonance model written by ondrel or ondrel-refine (a FIL or FOF\n"
         "SDIF file, a max text file or an ondrel-model JSON file) as a sound: every\n"
         "resonance of frequency f, linear amplitude a and bandwidth bw becomes\n"
         "2 a exp(-pi bw t) sin(2 pi f t + phase), t counted from the model's onset (a\n"
         "JSON model's onset_s; silence before it). The format follows the extension\n"
         "of <output>: .wav or .aiff/.aif (32-bit float), .flac (24-bit).\n"
         "\n"
         "Options:\n"
      << cli::options_help(option_specs)
      << "\n"
         "Resonances at or above the Nyquist frequency are left out, with a note.\n"
         "Exit status: 0 done (also after --help and --version), 1 usage error,\n"
         "2 model or sound unreadable, 3 not a usable model or sound, 4 output not\n"
         "written, 5 other failure.\n";
  out.flush();
}

}  // namespace ondrel::render
