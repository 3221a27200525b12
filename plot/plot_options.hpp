// The command line of ondrel-plot and its exit statuses.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace ondrel::plot {

// Exit statuses of ondrel-plot, in one place.
enum class PlotStatus : int {
  done = 0,
  usage_shown = 1,          // -h, or no arguments
  command_line_error = 2,   // unknown option, bad value, missing -S/-P/output, empty range
  preset_unreadable = 3,    // the preset cannot be read or defines no analysis
  no_such_iteration = 4,    // the preset has no step for the iteration asked for
  sound_unreadable = 5,     // cannot be opened, holds no frames, or is not mono
  analysis_failed = 6,      // the analysis of the iteration stopped with an error
  output_failed = 7,        // the SVG file could not be written
};

inline int exit_code(PlotStatus s) { return static_cast<int>(s); }

struct PlotOptions {
  std::string sound_path;   // -S
  std::string preset_path;  // -P
  std::string output_path;  // the one operand
  std::uint32_t iteration = 0;   // -n, from 0
  std::optional<double> fmin;    // --fmin, Hz
  std::optional<double> fmax;    // --fmax, Hz
  std::optional<double> db_min;  // --dbmin, dB
  std::optional<double> db_max;  // --dbmax, dB
  bool log_frequency = false;    // --log
  int width = 1200;              // --width, pixels
  int height = 700;              // --height, pixels
  bool quiet = false;            // -q: no summary line on success
};

// Image sizes the layout has room for.
inline constexpr int min_width = 640;
inline constexpr int max_width = 10000;
inline constexpr int min_height = 400;
inline constexpr int max_height = 10000;

// Either complete options or the status to end with; help goes to out,
// errors (followed by a hint at -h) to err. Touches no file.
struct PlotCommandLine {
  std::optional<PlotOptions> options;
  PlotStatus status = PlotStatus::done;
};

PlotCommandLine parse_plot_command_line(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err);

void print_plot_usage(std::ostream& out, const std::string& program);

}  // namespace ondrel::plot
