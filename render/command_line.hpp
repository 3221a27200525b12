// The command line of ondrel-render: parsed and checked without touching a
// file.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/sound_channel.hpp"
#include "render/sound_output.hpp"
#include "synthesis/levels.hpp"
#include "synthesis/synthesis.hpp"
#include "synthesis/timing.hpp"

namespace ondrel::render {

using synthesis::LevelRule;
using synthesis::PhaseMode;

// Limits of the options: those of every rendering.
using synthesis::default_sample_rate;
using synthesis::max_duration;
using synthesis::max_sample_rate;
using synthesis::min_sample_rate;

struct RenderOptions {
  std::string model_path;
  std::string output_path;
  SoundFormat format = SoundFormat::wav;  // from output_path's extension
  std::optional<double> duration;         // s; absent: the analysed sound's, else default_duration
  std::optional<int> sample_rate;         // Hz; absent: the model's, else default_sample_rate
  std::string sound_path;                 // -S: the recording, for its rate and length; empty: none
  std::string add_path;                   // --add: a sound mixed into the rendering; empty: none
  std::optional<cli::SoundChannel> channel;  // --channel: of an added sound of several channels
  std::optional<PhaseMode> phase;         // absent: model when the model carries phases, else random
  std::uint32_t seed = 1;
  LevelRule normalize = LevelRule::clip;
  bool quiet = false;  // -q: no report, no progress
};

// What the command line asks for: the help, the version, a rendering, or
// nothing but an error message (one line, without the hint at --help).
struct ParsedCommandLine {
  enum class Kind { help, version, render, error } kind = Kind::error;
  RenderOptions options;
  std::string error;
};

// args excludes the program name. The GNU forms of the companions' shared
// command-line layer: options before, between and after the two paths,
// "--" ending them.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

void print_usage(std::ostream& out);

}  // namespace ondrel::render
