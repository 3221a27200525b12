// The command line of ondrel-plot.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "cli/sound_channel.hpp"
#include "cli/status.hpp"

namespace ondrel::plot {

struct PlotOptions {
  std::string sound_path;   // -S
  std::optional<cli::SoundChannel> channel;  // --channel: of a sound of several channels
  std::string preset_path;  // -P
  std::string output_path;  // the one operand
  std::optional<std::uint32_t> iteration;  // --iteration, from 0; absent: the last one ondrel runs
  std::string model_path;        // -M: a model file drawn over the spectra; empty for none
  std::optional<double> fmin;    // --fmin, Hz
  std::optional<double> fmax;    // --fmax, Hz
  std::optional<double> db_min;  // --dbmin, dB
  std::optional<double> db_max;  // --dbmax, dB
  bool log_frequency = false;    // --log
  int width = 1200;              // --width, pixels
  int height = 700;              // --height, pixels
  bool quiet = false;            // -q: no summary line on success
  bool force = false;            // --force: any output name, not only *.svg
};

// Image sizes the layout has room for.
inline constexpr int min_width = 640;
inline constexpr int max_width = 10000;
inline constexpr int min_height = 400;
inline constexpr int max_height = 10000;

// Either complete options or the status to end with: the help and the
// version go to out with status done, a usage error (followed by the hint at
// --help) to err with status usage. Touches no file.
struct PlotCommandLine {
  std::optional<PlotOptions> options;
  cli::Status status = cli::Status::done;
};

PlotCommandLine parse_plot_command_line(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err);

void print_plot_usage(std::ostream& out);

}  // namespace ondrel::plot
