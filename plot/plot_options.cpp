/*
 * Turns the argument vector into either complete plot options or the status to exit with.
 * cli::parse_arguments first splits the arguments according to the option table; help and version
 * are then answered before any value is converted. The switch converts and range-checks one value
 * at a time, and the first bad one ends the parse through usage_error. What can only be judged
 * once everything has been seen, such as a missing sound, a second operand or the output's
 * extension, is tested after the loop. Paths are handled as text only, and whether a frequency or
 * level range makes sense is left to the renderer.
 */
#include "plot/plot_options.hpp"

#include <charconv>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "cli/options.hpp"
#include "cli/program.hpp"
#include "cli/text_lines.hpp"
#include "plot/plot_messages.hpp"

namespace ondrel::plot {

using cli::put_line;

namespace {

// The whole text as a finite decimal number ("1e3" and "-20.5" too); no
// blanks, no sign of +, no hexadecimal, whatever the locale.
std::optional<double> parse_number(std::string_view text) {
  double v = 0.0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  // Three separate refusals: ec catches empty text and values out of range such as "1e999", p !=
  // end catches trailing text as in "440Hz", and isfinite catches "inf" and "nan", which
  // from_chars accepts.
  if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Unsigned decimal digits only, within [lo, hi].
std::optional<std::uint32_t> parse_count(std::string_view text, std::uint32_t lo, std::uint32_t hi) {
  // Without this test an empty text would skip the loop and pass as 0 wherever lo is 0, as it is
  // for --iteration.
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after every digit keeps v at or below hi before the next multiplication, so the
    // 64-bit value can't overflow however long the text is. With hi 10000, "10001" goes 1, 10,
    // 100, 1000, 10001 and is refused at the last digit.
    if (v > hi) return std::nullopt;
  }
  // The lower limit has to wait for the last digit: "640" passes through 6 and 64 on its way.
  if (v < lo) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// These ids tie the rows of option_specs to the cases of the switch. Inside this file the plain
// names fmin and fmax mean these enumerators, not the math functions.
enum Option : int { sound, channel, preset, iteration, model, fmin, fmax, dbmin, dbmax, log_axis, width, height, quiet, force };

// One table feeds both the parser and the help text. '\0' stands for no short letter, and a null
// value name for an option that takes no value. The pixel limits are written out here and again in
// the error messages below, so a change to min_width or its companions must be carried over to
// both.
constexpr cli::OptionSpec option_specs[] = {
    {sound, 'S', "sound", "FILE", "input sound (any file libsndfile reads; - for standard input)"},
    cli::channel_option(channel),
    {preset, 'P', "preset", "FILE", "analysis preset"},
    {iteration, '\0', "iteration", "N",
     "iteration to draw, counted from 0 (default: the last one ondrel\nruns with this preset)"},
    {model, 'M', "model", "FILE", "a model file (FIL or FOF SDIF, max or ondrel-model\nJSON) drawn over the spectra"},
    {fmin, '\0', "fmin", "HZ", "lowest frequency shown (default 0 Hz; with --log one FFT bin,\nat least 10 Hz)"},
    {fmax, '\0', "fmax", "HZ", "highest frequency shown (default and limit: half the sample rate)"},
    {dbmin, '\0', "dbmin", "DB", "bottom of the level axis (default: from the spectra and the\npeak floors)"},
    {dbmax, '\0', "dbmax", "DB", "top of the level axis (default: from the spectra, peaks and\nresonances)"},
    {log_axis, '\0', "log", nullptr, "logarithmic frequency axis"},
    {width, '\0', "width", "PX", "image width, 640 to 10000 (default 1200)"},
    {height, '\0', "height", "PX", "image height, 400 to 10000 (default 700; more when the texts\nneed it)"},
    {quiet, 'q', "quiet", nullptr, "no summary line on success"},
    {force, '\0', "force", nullptr, "write the SVG document under a name that does not end in .svg"},
    cli::help_option,
    cli::version_option,
};

// Only the last extension counts, in either case: "a.SVG" passes, "a.svg.png" doesn't, and neither
// does a file named just ".svg", which has no extension for std::filesystem.
bool has_svg_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char can hold for bytes of 0x80 and
  // above, hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".svg";
}

}  // namespace

// The exit codes are plain text here, so a change to cli::Status must be repeated by hand.
void print_plot_usage(std::ostream& out) {
  out << "Usage: ondrel-plot -S <sound> -P <preset> [options] <output.svg>\n"
         "\n"
         "Draws one iteration of a resonance-model analysis as an SVG image: the dB\n"
         "spectra of its two windows, the peaks found in each, the resonances of the\n"
         "iteration's basic model and of the model after it, as ondrel writes it\n"
         "(level at time 0, bandwidth as a bar), and those of a model file if given.\n"
         "\n"
         "Options:\n"
      << cli::options_help(option_specs)
      << "\n"
         "Exit status: 0 written (also after --help and --version), 1 usage error,\n"
         "2 sound or preset unreadable, 3 not usable (a sound that is empty or of\n"
         "several channels without --channel, a preset without that iteration, an\n"
         "analysis that fails), 4 output not written, 5 other failure.\n";
  out.flush();
}

PlotCommandLine parse_plot_command_line(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err) {
  // Gives back a result without options, so every check below can report and leave in one return
  // statement.
  auto usage_error = [&](const std::string& message) {
    cli::say(err, messages::program, message);
    put_line(err, cli::try_help(messages::program));
    return PlotCommandLine{std::nullopt, cli::Status::usage};
  };
  cli::Arguments parsed;
  try {
    std::vector<std::string> args;
    // Starts at 1 to skip the program name. A null entry becomes an empty argument because a
    // std::string can't be built from a null pointer.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
    parsed = cli::parse_arguments(args, option_specs);
  } catch (const cli::UsageError& e) {
    return usage_error(e.what());
  }
  // Tested before the values are converted, so --help together with --width abc still prints the
  // help. If both are given, help wins over version.
  if (parsed.has(cli::option_help)) {
    print_plot_usage(out);
    return PlotCommandLine{std::nullopt, cli::Status::done};
  }
  if (parsed.has(cli::option_version)) {
    out << cli::version_text(messages::program) << std::flush;
    return PlotCommandLine{std::nullopt, cli::Status::done};
  }

  PlotOptions o;
  bool have_sound = false;
  bool have_preset = false;
  // A later entry for the same option overwrites the earlier one.
  for (const cli::ParsedOption& p : parsed.options) {
    const std::string& name = p.name;
    const std::string v = p.value.value_or("");
    switch (p.id) {
      case sound:
        o.sound_path = v;
        // Records that the option was present, whatever its value, for the check after the loop.
        have_sound = true;
        break;
      case channel:
        o.channel = cli::parse_channel(v);
        if (!o.channel) return usage_error(messages::invalid_value(v, name, cli::channel_values));
        break;
      case preset:
        o.preset_path = v;
        have_preset = true;
        break;
      case model:
        o.model_path = v;
        break;
      case iteration: {
        // The whole 32-bit range is accepted; whether the preset has that many iterations is known
        // only once run_plot has read it.
        const auto n = parse_count(v, 0, std::numeric_limits<std::uint32_t>::max());
        if (!n) return usage_error(messages::invalid_value(v, name, "an iteration number, from 0"));
        o.iteration = *n;
        break;
      }
      case width:
      case height: {
        const bool w = p.id == width;
        // Both limits lie well within int, so the cast below can't change the value.
        const auto n = parse_count(v, w ? min_width : min_height, w ? max_width : max_height);
        if (!n) return usage_error(messages::invalid_value(v, name, w ? "640 to 10000 pixels" : "400 to 10000 pixels"));
        (w ? o.width : o.height) = static_cast<int>(*n);
        break;
      }
      case fmin:
      case fmax: {
        const auto x = parse_number(v);
        // Only the sign is checked here. fmin against fmax waits for render_plot_svg, because the
        // upper limit depends on the sample rate.
        if (!x || *x < 0.0) return usage_error(messages::invalid_value(v, name, "a frequency in Hz, 0 or more"));
        (p.id == fmin ? o.fmin : o.fmax) = *x;
        break;
      }
      case dbmin:
      case dbmax: {
        const auto x = parse_number(v);
        // Negative levels are normal in dB, so any finite number passes.
        if (!x) return usage_error(messages::invalid_value(v, name, "a level in dB"));
        (p.id == dbmin ? o.db_min : o.db_max) = *x;
        break;
      }
      case log_axis:
        o.log_frequency = true;
        break;
      case quiet:
        o.quiet = true;
        break;
      case force:
        o.force = true;
        break;
    }
  }
  // operands[1] is the first one too many, since operands[0] is taken as the output name.
  if (parsed.operands.size() > 1) return usage_error(messages::unexpected_argument(parsed.operands[1]));
  if (!have_sound) return usage_error(messages::no_sound);
  if (!have_preset) return usage_error(messages::no_preset);
  if (parsed.operands.empty() || parsed.operands[0].empty()) return usage_error(messages::no_output);
  o.output_path = parsed.operands[0];
  // An image viewer trusts the extension: SVG text in x.png opens as a
  // broken picture, so a name that promises another format is refused.
  if (!o.force && !has_svg_extension(o.output_path)) return usage_error(messages::not_svg(o.output_path));
  // Here done only accompanies the options; the caller tells "go on" from "stop" by whether
  // options is set.
  return PlotCommandLine{o, cli::Status::done};
}

}  // namespace ondrel::plot
