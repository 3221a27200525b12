/*
 * Turns the argument list into a checked ParsedCommandLine and prints the help text, with one
 * option table serving both. Each option's value is checked alone as it is read; rules that span
 * options, such as the frequency band, the format list and the sound name, wait until all have
 * been read. The first failed check ends parsing with an error result. The sound name rules and
 * output_paths can also be called from outside, and work on strings alone.
 */
#include "export/command_line.hpp"

#include <algorithm>
#include <cmath>

#include "cli/companion.hpp"
#include "cli/options.hpp"
#include "export/messages.hpp"
#include "models/level_floor.hpp"

namespace ondrel::exporting {

namespace {

// The finite test matters because every comparison with NaN is false: a NaN would pass range
// checks written as x < 0.0 or x > max_duration. value may be changed even when the answer is
// false.
bool finite_number(const std::string& text, double& value) { return cli::option_number(text, value) && std::isfinite(value); }

// These ids tie a row of option_specs to its case in parse_command_line; a new option needs all
// three.
enum Option : int { to, sound, sound_output, max_resonances, min_level, fmin, fmax, gain, duration, rate, quiet };

// The line breaks inside the descriptions are placed by hand for the help column. The limits
// quoted here are plain text, so a change to max_gain_db, max_duration or the sample rate bounds
// must be repeated here and in the messages below.
constexpr cli::OptionSpec option_specs[] = {
    {to, 't', "to", "FORMATS",
     "json, csv, faust, csound, sc, pd or resonators, a\ncomma-separated list of them, or all; with several,\n<output> "
     "is a base and each file is <output> plus\nthe format's extension (default: the format the\noutput's extension "
     "tells: .json .csv .dsp .csd .scd\n.pd .txt)"},
    {sound, 'S', "sound", "FILE",
     "the recording the model was made from: its rate and\nlength are the engines' (for a max model, which\nrecords "
     "neither); no program writes over it"},
    {sound_output, '\0', "sound-output", "NAME",
     "the sound the engines' programs write (Faust's in\nthe command its comment gives), beside them\n(default: the "
     "program's name plus .wav: bell.csd\nwrites bell.csd.wav)"},
    {max_resonances, 'n', "max-resonances", "N", "export the N strongest resonances only"},
    {min_level, 'l', "min-level", "DB",
     "export only the resonances at or above DB relative\nto the strongest (DB <= 0: --min-level -60)"},
    {fmin, '\0', "fmin", "HZ", "export the resonances at or above HZ only"},
    {fmax, '\0', "fmax", "HZ", "export the resonances at or below HZ only"},
    {gain, 'g', "gain", "DB",
     "add DB to every level, -120 to 120 (default: the\nengines' programs are scaled to a -1 dBFS peak only\nwhen "
     "they would clip, as ondrel-render does; the\ndata formats keep the model's levels)"},
    {duration, 'd', "duration", "SECONDS",
     "length of the engines' renderings, at most 3600\n(default: the analysed sound's, which SDIF and JSON\nmodels "
     "record, or -S's; else the time the slowest\nresonance takes to fall by 60 dB, at most 30 s)"},
    {rate, 'r', "rate", "HZ",
     "sample rate of the engines' renderings, 1000 to\n768000 (default: the analysed sound's, which SDIF\nand JSON "
     "models record, or -S's; else 44100)"},
    {quiet, 'q', "quiet", nullptr, "print no report (errors and notes still)"},
    cli::help_option,
    cli::version_option,
};

// Builds a fresh result, so the options gathered before an error are not returned with it.
ParsedCommandLine failure(std::string message) { return cli::usage_error<ParsedCommandLine>(std::move(message)); }

}  // namespace

// A name that reaches a generated program's text (a string in Csound's
// options, sclang and Pd) and, through recordNRT, a shell's double quotes:
// no quote, $, backtick or backslash, no control character (a line end
// above all), no leading '-' (an option to csound and soundfiler).
bool safe_sound_name(const std::string& name) {
  // The empty test must come first, since front() and back() are undefined on an empty string. A
  // trailing '/' would name a folder, not a file.
  if (name.empty() || name.front() == '-' || name.back() == '/') return false;
  for (const char c : name) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would count as below 0x20.
    // As unsigned, 0xC3 is 195 and passes, so accented names are accepted.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '$' || c == '`' || c == '\\') return false;
  }
  return true;
}

// Pd splits its messages at white space and reads ',', ';' and braces as
// syntax.
bool pd_safe_sound_name(const std::string& name) {
  // Tabs and line ends are refused here as control characters, which leaves the space as the one
  // blank to test below: "my bell.wav" passes this line and fails the loop.
  if (!safe_sound_name(name)) return false;
  for (const char c : name)
    if (c == ' ' || c == ',' || c == ';' || c == '{' || c == '}') return false;
  return true;
}

std::vector<std::string> output_paths(const ExportOptions& o) {
  // The extension is appended, never substituted: with csound and pd, the base "bell.v2" gives
  // "bell.v2.csd" and "bell.v2.pd", in the order of o.formats.
  if (o.formats.size() == 1) return {o.output_path};
  std::vector<std::string> paths;
  for (const Format f : o.formats) paths.push_back(o.output_path + format_extension(f));
  return paths;
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine result;
  const std::optional<cli::Arguments> standard = cli::standard_arguments(args, option_specs, result);
  // Without arguments to go on with, result is handed back as standard_arguments left it.
  if (!standard) return result;
  const cli::Arguments& parsed = *standard;

  ExportOptions& o = result.options;
  for (const cli::ParsedOption& p : parsed.options) {
    // Must stay ahead of the dereference of p.value below: quiet is declared without a value name
    // and has no value to read.
    if (p.id == quiet) {
      o.quiet = true;
      continue;
    }
    const std::string& value = *p.value;
    const std::string& option = p.name;
    double x = 0.0;
    switch (p.id) {
      case to: {
        // A repeated --to replaces the earlier list instead of adding to it.
        o.formats.clear();
        if (value == "all") {
          o.formats = all_formats();
          break;
        }
        // Walks the list comma by comma: for "csv,pd" the first name is characters 0 to 2, start
        // moves to 4, and the search then finds no comma, so "pd" is the last name. "all" counts
        // only as the whole value, since the test above compares the full text.
        std::size_t start = 0;
        while (true) {
          const std::size_t comma = value.find(',', start);
          const std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
          const std::optional<Format> f = format_named(name);
          if (!f) return failure(message::invalid_value(option, value, "json, csv, faust, csound, sc, pd or resonators, a comma-separated list of them, or all"));
          // Duplicates are dropped and first mentions keep their order, so "csv,pd,csv" exports
          // csv and pd once each.
          if (std::find(o.formats.begin(), o.formats.end(), *f) == o.formats.end()) o.formats.push_back(*f);
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        break;
      }
      case sound:
        // An empty sound_path is how ExportOptions says that no recording was given, so an empty
        // value cannot be accepted.
        if (value.empty()) return failure(message::invalid_value(option, value, "a sound file"));
        o.sound_path = value;
        break;
      case sound_output:
        if (!safe_sound_name(value)) return failure(message::invalid_value(option, value, message::safe_sound_name_rule));
        o.sound_output = value;
        break;
      case max_resonances: {
        std::size_t n = 0;
        // Zero parses as a number but would select nothing; no limit is expressed by leaving the
        // option out.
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
        // Tells an explicit --gain 0 from no --gain at all, as gain_db is 0.0 in both cases.
        o.gain_given = true;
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
  // Checked after the loop because the two limits may come in either order. Equal limits are
  // allowed and keep a band of a single frequency.
  if (o.selection.fmin && o.selection.fmax && *o.selection.fmin > *o.selection.fmax)
    return failure(message::empty_band());

  const std::vector<std::string>& paths = parsed.operands;
  if (paths.size() != 2) return failure(message::wrong_argument_count());
  o.model_path = paths[0];
  o.output_path = paths[1];
  // Empty only when --to was absent, since a list either adds a format or fails. With --to given,
  // the output's extension is not consulted.
  if (o.formats.empty()) {
    const std::optional<Format> format = format_for_path(o.output_path);
    if (!format) return failure(message::unknown_format(o.output_path));
    o.formats.push_back(*format);
  }
  // Needs the final format list, which may come from a later --to or from the output's extension.
  // Empty means not given, because safe_sound_name refuses an empty value.
  if (!o.sound_output.empty()) {
    // One name for one program: several would write over one another.
    if (std::count_if(o.formats.begin(), o.formats.end(), plays_in_engine) > 1)
      return failure(message::one_sound_output());
    if (std::find(o.formats.begin(), o.formats.end(), Format::pd) != o.formats.end() && !pd_safe_sound_name(o.sound_output))
      return failure(message::invalid_value("--sound-output", o.sound_output, message::pd_sound_name_rule));
  }
  // Set last: kind starts as error, so only a command line that passed every check is marked for
  // export.
  result.kind = ParsedCommandLine::Kind::export_model;
  return result;
}

// Only the options section is generated from option_specs; the synopsis, playing commands and exit
// codes are fixed text to be kept in step by hand.
void print_usage(std::ostream& out) {
  out << "Usage: ondrel-export [options] <model> <output>\n"
         "       ondrel-export --to FORMAT,FORMAT... [options] <model> <output base>\n"
         "\n"
         "Exports a resonance model written by ondrel or ondrel-refine (a FIL or FOF\n"
         "SDIF file, a max text file or an ondrel-model JSON file) for the synthesis\n"
         "engines: a JSON model, a CSV table, a Faust program, a Csound orchestra and\n"
         "score, a SuperCollider script, a Pd patch, or the flat 'f gain delta' list\n"
         "of Max resonator banks. Every engine's program sounds each resonance as\n"
         "2 a exp(-pi bw t) sin(2 pi f t + phase), at the model's phases (a JSON\n"
         "model's fitted ones; else 0), rate and length, and at the level of\n"
         "ondrel-render's rendering, scaled as that one is when it would clip.\n"
         "\n"
         "Options:\n"
      << cli::options_help(option_specs)
      << "\n"
         "Playing the files (each program's first comment gives its exact command, with\n"
         "the model's RATE and FRAMES), each writing <program>.wav beside itself:\n"
         "  CXXFLAGS=-fno-fast-math faust2sndfile -double model.dsp &&\n"
         "    ./model -sr RATE -s FRAMES -bd 32 model.dsp.wav\n"
         "  csound model.csd                          (in its folder)\n"
         "  QT_QPA_PLATFORM=offscreen sclang model.scd\n"
         "  pd -r RATE -noaudio -nogui -batch -open model.pd\n"
         "The csound, sc and pd programs write beside themselves, never over the\n"
         "recording: an export whose sound name is its model, -S's recording or the\n"
         "sound a JSON model names is refused.\n"
         "\n"
         "Exit status: 0 done (also after --help and --version), 1 usage error,\n"
         "2 model unreadable, 3 not a usable model or nothing to export, 4 output\n"
         "not written, 5 other failure.\n";
  out.flush();
}

}  // namespace ondrel::exporting
