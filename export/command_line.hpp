// The command line of ondrel-export: parsed and checked without touching a
// file.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "export/formats.hpp"

namespace ondrel::exporting {

// Limits of the options.
inline constexpr double max_duration = 3600.0;      // s
inline constexpr double max_gain_db = 120.0;        // dB either way
inline constexpr int default_sample_rate = 44100;   // Hz, for a model that records none
inline constexpr int min_sample_rate = 1000;        // Hz
inline constexpr int max_sample_rate = 768000;      // Hz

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
  std::string output_path;
  Format format = Format::json;  // --to, else from output_path's extension
  Selection selection;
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

void print_usage(std::ostream& out);

}  // namespace ondrel::exporting
