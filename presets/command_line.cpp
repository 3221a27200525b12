/*
 * Turns the argument words into checked options for one verb, a request for help or the version,
 * or an error text. The option tables drive both the parsing and the option lists in the help, so
 * the two share one source. The first word picks the table; help and version are then looked for,
 * each value is checked on its own, and the combinations come last. Bad usage comes back as a
 * result of kind error, with the verb when it is known, so the caller can choose the exit status.
 */
#include "presets/command_line.hpp"

#include <cmath>
#include <span>

#include "cli/companion.hpp"
#include "cli/options.hpp"

namespace ondrel::presets {

namespace {

// The ids tie a table entry to its case in parse_command_line. They share the tables with
// cli::option_help and cli::option_version, so they must stay distinct from those two.
enum Option : int { sound, channel, duration, rate, output, iterations };

constexpr cli::OptionSpec sound_option{sound, 'S', "sound", "FILE", "the sound the preset is for"};
constexpr cli::OptionSpec duration_option{duration, 'd', "duration", "SECONDS",
                                          "a sound of this length instead (no silence check)"};
constexpr cli::OptionSpec rate_option{rate, 'r', "rate", "HZ", "its sample rate with --duration (default 44100)"};

constexpr cli::OptionSpec channel_spec = cli::channel_option(channel);

constexpr cli::OptionSpec check_specs[] = {sound_option, channel_spec,    duration_option,
                                           rate_option,  cli::help_option, cli::version_option};
constexpr cli::OptionSpec show_specs[] = {
    sound_option, channel_spec, duration_option, rate_option,
    {iterations, 'i', "iterations", "N", "run N iterations, as ondrel -i does (default: the preset's)"},
    cli::help_option, cli::version_option};
// The id of -i is the same as in show_specs, but the range differs, so the parser has to look at
// the verb when it checks the value.
constexpr cli::OptionSpec suggest_specs[] = {
    {output, 'o', "output", "FILE", "write the preset there (default: standard output)"},
    {iterations, 'i', "iterations", "N", "iterations, 1 to 8 (default: as many as the sound\nhas room for, up to 3)"},
    channel_spec, cli::help_option, cli::version_option};
constexpr cli::OptionSpec top_specs[] = {cli::help_option, cli::version_option};

// The spans view constexpr arrays at namespace scope, so they stay valid after the return. An
// array added for a new verb must live as long.
std::span<const cli::OptionSpec> specs_of(Verb v) {
  switch (v) {
    case Verb::check: return check_specs;
    case Verb::show: return show_specs;
    case Verb::suggest: return suggest_specs;
  }
  return top_specs;
}

// The match is exact and case counts: "Check" gives no verb and is then tried as a top-level
// option.
std::optional<Verb> verb_of(const std::string& word) {
  if (word == "check") return Verb::check;
  if (word == "show") return Verb::show;
  if (word == "suggest") return Verb::suggest;
  return std::nullopt;
}

// The options keep their defaults in an error result; only kind, verb and error mean anything to
// the caller.
ParsedCommandLine failure(std::optional<Verb> verb, std::string message) {
  ParsedCommandLine r;
  r.kind = ParsedCommandLine::Kind::error;
  r.verb = verb;
  r.error = std::move(message);
  return r;
}

std::string invalid(const std::string& option, const std::string& value, const char* expected) {
  return "invalid value " + cli::quoted(value) + " for option " + option + " (" + expected + ")";
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine result;
  // The verb comes first; before it only --help and --version.
  if (args.empty()) return failure(std::nullopt, "expected a verb: check, show or suggest");
  const std::optional<Verb> verb = verb_of(args.front());
  if (!verb) {
    cli::Arguments top;
    try {
      // With no verb found, the whole list is parsed against top_specs, first word included, so
      // that a leading --help or --version is not reported as an unknown verb.
      top = cli::parse_arguments(args, top_specs);
    } catch (const cli::UsageError& e) {
      return failure(std::nullopt, e.what());
    }
    if (top.has(cli::option_help)) {
      result.kind = ParsedCommandLine::Kind::help;
      return result;
    }
    if (top.has(cli::option_version)) {
      result.kind = ParsedCommandLine::Kind::version;
      return result;
    }
    return failure(std::nullopt, "unknown verb " + cli::quoted(args.front()) + " (expected check, show or suggest)");
  }
  result.verb = verb;
  cli::Arguments parsed;
  try {
    // The verb itself is left out. When nothing follows it the list is empty, and the operand
    // count further down reports what is expected.
    parsed = cli::parse_arguments({args.begin() + 1, args.end()}, specs_of(*verb));
  } catch (const cli::UsageError& e) {
    return failure(verb, e.what());
  }
  // Help is looked for before the values are checked, so a --rate of 5 beside --help still gives
  // the help. It also wins over --version when both are given.
  if (parsed.has(cli::option_help)) {
    result.kind = ParsedCommandLine::Kind::help;
    return result;
  }
  if (parsed.has(cli::option_version)) {
    result.kind = ParsedCommandLine::Kind::version;
    return result;
  }
  PresetOptions& o = result.options;
  o.verb = *verb;
  for (const cli::ParsedOption& p : parsed.options) {
    // Help and version, which carry no value, have returned by now; the options handled here each
    // take one. A new option without a value would need its own handling before this dereference.
    const std::string& value = *p.value;
    switch (p.id) {
      case sound:
        o.sound = value;
        break;
      case duration: {
        double seconds = 0.0;
        // The isfinite test is needed for NaN: it compares false with both bounds and would
        // otherwise pass as a duration.
        if (!cli::option_number(value, seconds) || !std::isfinite(seconds) || seconds <= 0.0 || seconds > max_duration) {
          // The message spells out max_duration, so a change of that constant has to be made here
          // and in the duration's other texts too.
          return failure(verb, invalid(p.name, value, "seconds, more than 0 and at most 36000"));
        }
        o.duration = seconds;
        break;
      }
      case rate: {
        int hz = 0;
        // The lower bound also keeps the rate away from 0, by which shape_of later divides. 1000
        // and 768000 themselves are accepted.
        if (!cli::option_number(value, hz) || hz < 1000 || hz > 768000) {
          return failure(verb, invalid(p.name, value, "an integer from 1000 to 768000 Hz"));
        }
        o.sample_rate = hz;
        break;
      }
      case output:
        o.output = value;
        break;
      case channel:
        o.channel = cli::parse_channel(value);
        if (!o.channel) return failure(verb, invalid(p.name, value, cli::channel_values));
        break;
      case iterations: {
        int n = 0;
        // For show the limit is 1073741824, merely a bound within int; whether the preset defines
        // that many is decided once it has been read. An explicit 0 is refused for both verbs,
        // because 0 in the options stands for "no -i".
        const int most = *verb == Verb::suggest ? 8 : 1 << 30;
        if (!cli::option_number(value, n) || n < 1 || n > most) {
          return failure(verb, invalid(p.name, value, *verb == Verb::suggest ? "an integer from 1 to 8"
                                                                              : "a positive integer"));
        }
        o.iterations = n;
        break;
      }
    }
  }
  // The combinations are tested after the loop, so the order in which the options were typed does
  // not matter.
  if (o.sound && o.duration) return failure(verb, "--sound and --duration exclude each other");
  // With --sound the rate comes from the sound itself, so a rate is only accepted beside a
  // duration.
  if (o.sample_rate && !o.duration) return failure(verb, "--rate goes with --duration");
  // For suggest the operand is the sound, so the channel applies to it and no --sound is needed.
  if (o.channel && !o.sound && *verb != Verb::suggest) return failure(verb, "--channel goes with --sound");
  // None and two or more operands get the same message.
  if (parsed.operands.size() != 1) {
    return failure(verb, *verb == Verb::suggest ? "expected one sound" : "expected one preset");
  }
  o.operand = parsed.operands.front();
  // The kind starts out as error; run is set only here, after the checks above have passed.
  result.kind = ParsedCommandLine::Kind::run;
  return result;
}

// The option lists are generated from the tables, but the usage lines, the prose and the exit
// statuses are plain text and must be kept in step with the code by hand.
void print_usage(std::ostream& out, std::optional<Verb> verb) {
  if (!verb) {
    out << "Usage: ondrel-preset check <preset> [-S <sound> [--channel N|mix] | --duration <s>]\n"
           "       ondrel-preset show <preset> [-S <sound> [--channel N|mix] | --duration <s>] [-i N]\n"
           "       ondrel-preset suggest <sound> [--channel N|mix] [-o <preset>] [-i N]\n"
           "\n"
           "Explains ondrel's analysis presets: check names every word the reader skips,\n"
           "changes or clamps, and the windows that miss the sound; show prints the\n"
           "settings ondrel would use in every iteration; suggest writes a commented\n"
           "preset chosen from a sound. 'ondrel-preset <verb> --help' tells more.\n"
           "\n"
           "Options:\n"
        << cli::options_help(top_specs)
        << "\n"
           "Exit status of check, a lint's own: 0 clean, 1 warnings or errors found,\n"
           "2 the check could not be made (a usage error, a preset or sound that cannot\n"
           "be read or used, any other failure). Of show and suggest, the companions'\n"
           "table: 0 done, 1 usage error, 2 input unreadable, 3 input unusable, 4 output\n"
           "not written, 5 other failure.\n";
  } else if (*verb == Verb::check) {
    out << "Usage: ondrel-preset check <preset> [-S <sound> [--channel N|mix] | --duration <s>]\n"
           "\n"
           "Prints one line per problem, as 'preset:line:column: warning: text' (or\n"
           "error:, or note: for what is worth knowing): unknown sections and keys with\n"
           "the nearest known name, values the number filter changed or that were\n"
           "clamped, values for iterations the preset does not define, floors below the\n"
           "-100 dB where levels stop, missing sections, the iteration count and what\n"
           "decides it; with a sound or a duration also every window past its end, and\n"
           "with a sound the windows that lie in silence.\n"
           "\n"
           "Options:\n"
        << cli::options_help(check_specs)
        << "\n"
           "Exit status (a lint's own table): 0 clean, 1 warnings or errors found, 2 the\n"
           "check could not be made (a usage error, a preset or sound that cannot be read\n"
           "or used, any other failure).\n";
  } else if (*verb == Verb::show) {
    out << "Usage: ondrel-preset show <preset> [-S <sound> [--channel N|mix] | --duration <s>] [-i N]\n"
           "\n"
           "Prints the settings ondrel would use, one column per iteration, resolved\n"
           "against the sound (or a sound of the duration given): window starts and\n"
           "length in seconds and samples, FFT size and bin width, window type, floors,\n"
           "matching and merging. Without either, relative parts count as 0 and the\n"
           "rate is 44100 Hz.\n"
           "\n"
           "Options:\n"
        << cli::options_help(show_specs)
        << "\n"
           "Exit status: 0 done, 1 usage error, 2 preset or sound unreadable, 3 the\n"
           "preset defines no output or fewer iterations than asked, or the sound cannot\n"
           "serve, 5 other failure.\n";
  } else {
    out << "Usage: ondrel-preset suggest <sound> [--channel N|mix] [-o <preset>] [-i N]\n"
           "\n"
           "Looks at the sound (its onset, its quiet level, how fast it decays across\n"
           "frequency, how close its partials lie) and writes a preset that ondrel reads\n"
           "unchanged, every value with a comment saying why it was chosen.\n"
           "\n"
           "Options:\n"
        << cli::options_help(suggest_specs)
        << "\n"
           "Exit status: 0 done, 1 usage error, 2 sound unreadable, 3 sound unusable,\n"
           "4 preset not written, 5 other failure.\n";
  }
  out.flush();
}

}  // namespace ondrel::presets
