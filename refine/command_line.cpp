/*
 * Turns the arguments of ondrel-refine into a checked RefineCommand, and prints its usage text.
 * One table of options drives both: the shared cli code splits the arguments by it, and the help
 * is laid out from it. Parsing then goes in two stages, first each option's value on its own, then
 * the rules that tie options together, once all have been read. The first error found ends the
 * parse with a usage error. No file is opened here: paths are only stored.
 */
#include "refine/command_line.hpp"

#include <cmath>

#include "cli/companion.hpp"
#include "cli/options.hpp"
#include "models/level_floor.hpp"
#include "refine/messages.hpp"

namespace ondrel::refine {

namespace {

// The ids that tie a row of option_specs to its case in parse_command_line. The enumeration is
// unscoped, so both can name them plainly and they convert to int; a local variable of the same
// name in the parser would hide one.
enum Option : int {
  sound, channel, model, preset, iterations, outputs, max_resonances, min_level, max_seeds, keep_all, no_split, jobs,
  quiet, verbose, residual, attack
};

static_assert(default_max_seeds == 2000, "--max-seeds's help, the man page and the README give the default");

// A '\0' in the second field leaves an option without a short letter, and nullptr in the fourth
// marks a flag that takes no value. The flags here are the four that the parser's first switch
// handles; a new flag belongs there too, since the code after that switch reads a value.
constexpr cli::OptionSpec option_specs[] = {
    {sound, 'S', "sound", "FILE", "the sound to fit"},
    cli::channel_option(channel),
    {model, 'M', "model", "FILE", "a model to start from as well: .max, .FIL.sdif,\n.FOF.sdif or .json"},
    {preset, 'P', "preset", "FILE", "instead of -M: analyse the sound with this preset\nfirst, as ondrel does, and start from its model too"},
    {iterations, 'i', "iterations", "COUNT", "with -P: run this many of the preset's iterations\n(default: as ondrel runs it)"},
    {outputs, 'O', "outputs", "CODES",
     "one letter per file: i <output>.FIL.sdif, o\n<output>.FOF.sdif, m <output>.max, j <output>.json"},
    {max_resonances, 'n', "max-resonances", "N", "keep the N strongest resonances"},
    {min_level, 'l', "min-level", "DB",
     "keep only the resonances at or above DB relative\nto the strongest (DB <= 0: --min-level -60)"},
    {max_seeds, '\0', "max-seeds", "N",
     "fit only the N strongest resonances of the model\n(default: 2000); --max-resonances cuts the result"},
    {keep_all, '\0', "keep-all", nullptr, "keep resonances the sound does not hold significantly"},
    {no_split, '\0', "no-split", nullptr, "with -M or -P, refine that model as it stands:\nnothing from the sound, nothing added or split"},
    {residual, '\0', "residual", "FILE",
     "also write the sound less the model (its phases\nfrom the onset) as a 32-bit float WAV: the strike,\nthe noise and what lies before the onset"},
    {attack, '\0', "attack", "FILE",
     "also write the components found to be the strike,\nnot modes, as an ondrel-model JSON document"},
    {jobs, 'j', "jobs", "N", "bands fitted at once (default: one per core)"},
    {quiet, 'q', "quiet", nullptr, "print no report and no progress (errors and notes still)"},
    {verbose, 'v', "verbose", nullptr, "say what happened in every band"},
    cli::help_option,
    cli::version_option,
};

ParsedCommandLine failure(std::string message) { return cli::usage_error<ParsedCommandLine>(std::move(message)); }

}  // namespace

// Options are applied in the order given, so a repeated one overwrites its earlier value. Values
// are written into result as they are read, but a failure returns a fresh object, so a half-filled
// command never leaves with an error.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine result;
  const std::optional<cli::Arguments> standard = cli::standard_arguments(args, option_specs, result);
  // With no arguments to go on with, result goes back just as standard_arguments left it.
  if (!standard) return result;
  const cli::Arguments& parsed = *standard;
  RefineCommand& c = result.command;
  // Records that -O was present at all, which the check after the loop requires.
  bool codes_given = false;
  for (const cli::ParsedOption& p : parsed.options) {
    const std::string& option = p.name;
    // Flags end their turn with continue, so that the value below is dereferenced only for options
    // that take one.
    switch (p.id) {
      case keep_all: c.keep_all = true; continue;
      case no_split: c.no_split = true; continue;
      case quiet: c.quiet = true; continue;
      case verbose: c.verbose = true; continue;
      default: break;
    }
    const std::string& value = *p.value;
    switch (p.id) {
      case sound: c.sound_path = value; break;
      case channel:
        c.channel = cli::parse_channel(value);
        if (!c.channel) return failure(message::invalid_value(option, value, cli::channel_values));
        break;
      case model: c.model_path = value; break;
      case residual: c.residual_path = value; break;
      case attack: c.attack_path = value; break;
      case preset: c.preset_path = value; break;
      case iterations: {
        std::uint32_t n = 0;
        if (!cli::option_number(value, n) || n == 0) return failure(message::invalid_value(option, value, "a count from 1"));
        c.iterations = n;
        break;
      }
      case outputs:
        codes_given = true;
        // Each -O starts from nothing, so the last one replaces those before it: "-O im -O j"
        // writes only the JSON model. A letter given twice in one value just sets its flag again.
        c.filter_sdif = c.fof_sdif = c.max_text = c.json = false;
        for (const char code : value) {
          switch (code) {
            case 'i': c.filter_sdif = true; break;
            case 'o': c.fof_sdif = true; break;
            case 'm': c.max_text = true; break;
            case 'j': c.json = true; break;
            default: return failure(message::invalid_value(option, value, "letters among i, o, m and j"));
          }
        }
        // An empty value passes the loop without meeting a wrong letter and would leave all four
        // outputs off.
        if (value.empty()) return failure(message::invalid_value(option, value, "letters among i, o, m and j"));
        break;
      case max_resonances: {
        std::size_t n = 0;
        if (!cli::option_number(value, n) || n == 0) return failure(message::invalid_value(option, value, "a count from 1"));
        c.max_resonances = n;
        break;
      }
      case max_seeds: {
        std::size_t n = 0;
        if (!cli::option_number(value, n) || n == 0) return failure(message::invalid_value(option, value, "a count from 1"));
        c.max_seeds = n;
        break;
      }
      case min_level: {
        double db = 0.0;
        if (!cli::option_number(value, db) || !models::valid_level_floor(db))
          return failure(message::invalid_value(option, value, models::level_floor_values));
        c.min_level = db;
        break;
      }
      case jobs: {
        unsigned n = 0;
        if (!cli::option_number(value, n) || n == 0 || n > 1024)
          return failure(message::invalid_value(option, value, "a count from 1 to 1024"));
        c.jobs = n;
        break;
      }
    }
  }
  // These checks wait for the whole line, so the order of options does not matter: "-i 3 -P p" is
  // as good as "-P p -i 3". An empty path counts as not given. Where several rules are broken, the
  // first check here picks the message.
  if (c.sound_path.empty()) return failure(message::needs_sound());
  if (!c.model_path.empty() && !c.preset_path.empty()) return failure(message::model_or_preset());
  if (c.iterations && c.preset_path.empty()) return failure(message::iterations_need_preset());
  if (!codes_given) return failure(message::needs_outputs());
  if (parsed.operands.size() != 1) return failure(message::wrong_argument_count());
  c.output = parsed.operands[0];
  if (c.output.empty()) return failure(message::wrong_argument_count());
  // Set only once every check has passed.
  result.kind = ParsedCommandLine::Kind::refine;
  return result;
}

void print_usage(std::ostream& out) {
  out << "Usage: ondrel-refine -S <sound> [-M <model> | -P <preset> [-i <count>]] -O <codes> [options] <output>\n"
         "\n"
         "Fits a resonance model to the whole decay of a sound: frequency, bandwidth,\n"
         "amplitude and phase of every mode that stands above the sound's noise, each\n"
         "with one standard deviation. The modes are searched in the sound itself; a\n"
         "model (-M) or ondrel's analysis with a preset (-P) adds its resonances as\n"
         "more places to start from. A resonance sounds as\n"
         "2 a exp(-pi bw t) sin(2 pi f t + phase), t in seconds from the onset (the\n"
         "end of the sound's attack, \"onset_s\" in the JSON model), silent before it.\n"
         "\n"
         "Options:\n"
      << cli::options_help(option_specs)
      << "\n"
         "Exit status: 0 done (also after --help and --version), 1 usage error,\n"
         "2 sound, model or preset unreadable, 3 not usable, 4 output not written,\n"
         "5 other failure.\n";
  // Flushed here so that a failed write already shows in the stream's state when the caller gets
  // it back.
  out.flush();
}

}  // namespace ondrel::refine
