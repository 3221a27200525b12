// The command line of ondrel-refine: parsed and checked without touching a
// file.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/sound_channel.hpp"

namespace ondrel::refine {

// The most resonances of a model refine fits when --max-seeds does not say:
// the time and memory of a refinement grow with the seeds faster than in
// proportion (every band sees every other band's modes), and no analysis
// of a real sound holds this many resonances the sound supports; a model
// of more is mostly noise peaks, of which the strongest are kept.
inline constexpr std::size_t default_max_seeds = 2000;

struct RefineCommand {
  std::string sound_path;
  std::optional<cli::SoundChannel> channel;  // --channel: of a sound of several channels
  // -M or -P, or neither: the seeds then come from the sound alone; either
  // way the sound's own are searched beside the model's.
  std::string model_path;   // -M; empty with -P
  std::string preset_path;  // -P; empty with -M
  std::optional<std::uint32_t> iterations;  // -i, with -P only
  bool filter_sdif = false;  // i: <output>.FIL.sdif
  bool fof_sdif = false;     // o: <output>.FOF.sdif
  bool max_text = false;     // m: <output>.max
  bool json = false;         // j: <output>.json
  std::string output;        // the base name
  std::string residual_path;  // --residual: the sound less the model, a 32-bit float WAV
  std::string attack_path;    // --attack: the strike's components, an ondrel-model JSON document
  std::optional<std::size_t> max_resonances;
  std::size_t max_seeds = default_max_seeds;  // the strongest resonances of the model fitted
  std::optional<double> min_level;  // dB relative to the strongest, <= 0
  bool keep_all = false;
  bool no_split = false;
  unsigned jobs = 0;  // 0: all cores
  bool quiet = false;
  bool verbose = false;
};

struct ParsedCommandLine {
  enum class Kind { help, version, refine, error } kind = Kind::error;
  RefineCommand command;
  std::string error;
};

// args excludes the program name; the companions' GNU forms.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

void print_usage(std::ostream& out);

}  // namespace ondrel::refine
