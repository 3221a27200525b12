// The command line of ondrel-export: parsed and checked without touching a
// file.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "export/formats.hpp"
#include "synthesis/timing.hpp"

namespace ondrel::exporting {

// Limits of the options: those of every rendering, and the gain's.
using synthesis::default_sample_rate;
using synthesis::max_duration;
using synthesis::max_sample_rate;
using synthesis::min_sample_rate;
inline constexpr double max_gain_db = 120.0;  // dB either way

// Which resonances of the model are exported, and at which level.
struct Selection {
  std::optional<std::size_t> max_resonances;  // the strongest N
  std::optional<double> min_level_db;         // <= 0, relative to the strongest
  std::optional<double> fmin;                 // Hz
  std::optional<double> fmax;                 // Hz
  double gain_db = 0.0;                       // added to every level
};



struct ExportOptions {
  std::string model_path;
  // The file written, or with several formats the base their names follow
  // (base + each format's extension).
  std::string output_path;
  std::vector<Format> formats;  // --to, else the one output_path's extension tells
  Selection selection;
  bool gain_given = false;       // --gain: a fixed gain instead of the automatic rule
  std::string sound_path;        // -S: the recording (rate, length; never written over)
  std::string sound_output;      // --sound-output: the sound the programs write; empty: <program>.wav
  std::optional<double> duration;  // s, of the engines' renderings
  std::optional<int> sample_rate;  // Hz, of the engines' renderings
  bool quiet = false;
};

struct ParsedCommandLine {
  enum class Kind { help, version, export_model, error } kind = Kind::error;
  ExportOptions options;
  std::string error;
};

// args excludes the program name.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// Whether a sound name can go into every generated program unchanged, and
// into a Pd patch.
bool safe_sound_name(const std::string& name);
bool pd_safe_sound_name(const std::string& name);

// The file each format of o is written to: output_path itself for one
// format, output_path + the format's extension for several.
std::vector<std::string> output_paths(const ExportOptions& o);

void print_usage(std::ostream& out);

}  // namespace ondrel::exporting
