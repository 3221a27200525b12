// The command line of ondrel-preset: a verb, its options and its operand,
// parsed and checked without touching a file.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/sound_channel.hpp"

namespace ondrel::presets {

enum class Verb { check, show, suggest };

struct PresetOptions {
  Verb verb = Verb::check;
  std::string operand;                 // the preset (check, show) or the sound (suggest)
  std::optional<std::string> sound;    // -S
  std::optional<cli::SoundChannel> channel;  // --channel: of the sound of -S (check, show) or of suggest
  std::optional<double> duration;      // --duration, s
  std::optional<int> sample_rate;      // --rate, Hz (with --duration; default 44100)
  std::optional<std::string> output;   // suggest -o
  int iterations = 0;                  // -i: show (0: the preset's count), suggest (0: automatic)
};

struct ParsedCommandLine {
  enum class Kind { help, version, run, error } kind = Kind::error;
  std::optional<Verb> verb;  // for the help of one verb, and for the status of an error
  PresetOptions options;
  std::string error;
};

// args excludes the program name.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

void print_usage(std::ostream& out, std::optional<Verb> verb);

inline constexpr double max_duration = 36000.0;  // s, --duration
inline constexpr int default_sample_rate = 44100;  // Hz, with --duration

}  // namespace ondrel::presets
