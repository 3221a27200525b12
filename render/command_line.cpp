#include "render/command_line.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "render/messages.hpp"

namespace ondrel::render {

namespace {

template <typename Number>
bool whole_number(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && stop == end && !text.empty();
}

bool parse_duration(const std::string& text, double& seconds) {
  return whole_number(text, seconds) && std::isfinite(seconds) && seconds > 0.0 && seconds <= max_duration;
}

bool parse_rate(const std::string& text, int& rate) {
  return whole_number(text, rate) && rate >= min_sample_rate && rate <= max_sample_rate;
}

struct OptionName {
  char short_name;
  std::string_view long_name;
};

constexpr OptionName options_with_value[] = {
    {'d', "duration"}, {'r', "rate"}, {'p', "phase"}, {'s', "seed"}, {'n', "normalize"}};

// The long name of an option argument ("-d" or "--duration"), or empty.
std::string_view long_name_of(std::string_view arg) {
  for (const OptionName& o : options_with_value) {
    if (arg.size() == 2 && arg[0] == '-' && arg[1] == o.short_name) return o.long_name;
    if (arg.starts_with("--") && arg.substr(2) == o.long_name) return o.long_name;
  }
  return {};
}

ParsedCommandLine failure(std::string message) {
  ParsedCommandLine result;
  result.kind = ParsedCommandLine::Kind::error;
  result.error = std::move(message);
  return result;
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
  ParsedCommandLine result;
  RenderOptions& o = result.options;
  std::vector<std::string> paths;
  bool seed_given = false;
  bool options_ended = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.empty() || arg[0] != '-') {
      paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      result.kind = ParsedCommandLine::Kind::help;
      return result;
    }
    // Split "--name=value".
    std::string option = arg;
    std::optional<std::string> value;
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        option = arg.substr(0, equals);
        value = arg.substr(equals + 1);
      }
    }
    if (option == "--help") return failure(message::unexpected_value(option));
    const std::string_view name = long_name_of(option);
    if (name.empty()) return failure(message::unknown_option(option));
    if (!value) {
      if (i + 1 == args.size()) return failure(message::missing_value(option));
      value = args[++i];
    }

    if (name == "duration") {
      double seconds = 0.0;
      if (!parse_duration(*value, seconds))
        return failure(message::invalid_value(option, *value, "seconds, more than 0 and at most 3600"));
      o.duration = seconds;
    } else if (name == "rate") {
      if (!parse_rate(*value, o.sample_rate))
        return failure(message::invalid_value(option, *value, "an integer from 1000 to 768000 Hz"));
    } else if (name == "phase") {
      if (*value == "zero") {
        o.phase = PhaseMode::zero;
      } else if (*value == "random") {
        o.phase = PhaseMode::random;
      } else {
        return failure(message::invalid_value(option, *value, "zero or random"));
      }
    } else if (name == "seed") {
      if (!whole_number(*value, o.seed))
        return failure(message::invalid_value(option, *value, "an integer from 0 to 4294967295"));
      seed_given = true;
    } else if (name == "normalize") {
      if (*value == "clip") {
        o.normalize = NormalizeMode::clip;
      } else if (*value == "always") {
        o.normalize = NormalizeMode::always;
      } else {
        return failure(message::invalid_value(option, *value, "clip or always"));
      }
    }
  }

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
         "  -d, --duration SECONDS  length of the sound, at most 3600 (default: the time\n"
         "                          the slowest resonance takes to fall by 60 dB, at\n"
         "                          most 30 s)\n"
         "  -r, --rate HZ           sample rate, 1000 to 768000 (default 44100)\n"
         "  -p, --phase MODE        starting phases: zero (default) or random\n"
         "  -s, --seed N            seed of the random phases (default 1)\n"
         "  -n, --normalize MODE    clip (default): scale the peak to -1 dBFS only when\n"
         "                          it would exceed full scale; always: scale the peak\n"
         "                          to -1 dBFS\n"
         "  -h, --help              show this help\n"
         "\n"
         "Resonances at or above the Nyquist frequency are left out, with a note.\n"
         "Exit status: 0 done, 1 usage or help, 2 model unreadable, 3 not a usable\n"
         "model, 4 output not written, 5 other failure.\n";
  out.flush();
}

}  // namespace ondrel::render
