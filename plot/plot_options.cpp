#include "plot/plot_options.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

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
  if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Unsigned decimal digits only, within [lo, hi].
std::optional<std::uint32_t> parse_count(std::string_view text, std::uint32_t lo,
                                         std::uint32_t hi) {
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > hi) return std::nullopt;
  }
  if (v < lo) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

PlotCommandLine stop(PlotStatus s) { return PlotCommandLine{std::nullopt, s}; }

}  // namespace

void print_plot_usage(std::ostream& out, const std::string& program) {
  const char* lines[] = {
      "",
      "Draws one iteration of a resonance-model analysis as an SVG image: the dB",
      "spectra of its two windows, the peaks found in each, and the resonances of",
      "the iteration's basic model (level at time 0, bandwidth as a bar).",
      "",
      "  -S <sound>      mono input sound (any file libsndfile reads)",
      "  -P <preset>     analysis preset",
      "  -n <iteration>  iteration to draw, counted from 0 (default 0)",
      "  --fmin <Hz>     lowest frequency shown (default 0 Hz; with --log one FFT bin, at least 10 Hz)",
      "  --fmax <Hz>     highest frequency shown (default and limit: half the sample rate)",
      "  --dbmin <dB>    bottom of the level axis (default: from the spectra and the peak floors)",
      "  --dbmax <dB>    top of the level axis (default: from the spectra, peaks and resonances)",
      "  --log           logarithmic frequency axis",
      "  --width <px>    image width, 640 to 10000 (default 1200)",
      "  --height <px>   image height, 400 to 10000 (default 700; more when the texts need it)",
      "  -q              no summary line on success",
      "  -h, --help      this help",
      "",
      "Exit status: 0 written, 1 help shown, 2 command-line error, 3 preset unreadable",
      "or without analysis, 4 no such iteration in the preset, 5 sound not opened, empty",
      "or not mono, 6 analysis failed, 7 output file not written.",
  };
  put_line(out, "usage: " + program +
                    " -S <sound> -P <preset> [-n <iteration>] [--fmin <Hz>] [--fmax <Hz>]"
                    " [--dbmin <dB>] [--dbmax <dB>] [--log] [--width <px>] [--height <px>]"
                    " [-q] <output.svg>");
  for (const char* l : lines) put_line(out, l);
}

PlotCommandLine parse_plot_command_line(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err) {
  const std::string program = (argc > 0 && argv[0] != nullptr) ? argv[0] : "ondrel-plot";
  if (argc <= 1) {
    print_plot_usage(out, program);
    return stop(PlotStatus::usage_shown);
  }
  auto usage_error = [&](const std::string& message) {
    put_line(err, message);
    put_line(err, messages::use_help);
    return stop(PlotStatus::command_line_error);
  };

  PlotOptions o;
  bool have_sound = false;
  bool have_preset = false;
  bool have_output = false;
  bool operands_only = false;  // after "--"
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    const bool is_option = !operands_only && arg.size() > 1 && arg[0] == '-';
    if (!is_option) {
      if (have_output) return usage_error(messages::unexpected_argument(arg));
      o.output_path = arg;
      have_output = true;
      continue;
    }
    if (arg == "--") {
      operands_only = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      print_plot_usage(out, program);
      return stop(PlotStatus::usage_shown);
    }
    if (arg == "-q") {
      o.quiet = true;
      continue;
    }
    if (arg == "--log") {
      o.log_frequency = true;
      continue;
    }

    // Options with a value: "-S x", "-Sx", "--fmax x", "--fmax=x".
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
    }
    const bool known = name == "-S" || name == "-P" || name == "-n" || name == "--fmin" ||
                       name == "--fmax" || name == "--dbmin" || name == "--dbmax" ||
                       name == "--width" || name == "--height";
    if (!known) return usage_error(messages::unknown_option(arg));
    if (!value) {
      if (i + 1 >= argc || argv[i + 1] == nullptr) return usage_error(messages::missing_value(name));
      value = argv[++i];
    }
    const std::string& v = *value;

    if (name == "-S") {
      o.sound_path = v;
      have_sound = true;
    } else if (name == "-P") {
      o.preset_path = v;
      have_preset = true;
    } else if (name == "-n") {
      const auto n = parse_count(v, 0, std::numeric_limits<std::uint32_t>::max());
      if (!n) return usage_error(messages::invalid_value(v, name));
      o.iteration = *n;
    } else if (name == "--width" || name == "--height") {
      const bool w = name == "--width";
      const auto n = parse_count(v, w ? min_width : min_height, w ? max_width : max_height);
      if (!n) return usage_error(messages::invalid_value(v, name));
      (w ? o.width : o.height) = static_cast<int>(*n);
    } else {
      const auto x = parse_number(v);
      if (!x || ((name == "--fmin" || name == "--fmax") && *x < 0.0)) {
        return usage_error(messages::invalid_value(v, name));
      }
      if (name == "--fmin") o.fmin = *x;
      else if (name == "--fmax") o.fmax = *x;
      else if (name == "--dbmin") o.db_min = *x;
      else o.db_max = *x;
    }
  }
  if (!have_sound) return usage_error(messages::no_input);
  if (!have_preset) return usage_error(messages::no_preset);
  if (!have_output || o.output_path.empty()) return usage_error(messages::no_output_path);
  return PlotCommandLine{o, PlotStatus::done};
}

}  // namespace ondrel::plot
