// The main line of ondrel-plot: command line, preset, sound, the analysis
// of one iteration, the SVG file.
#pragma once

#include <ostream>

#include "plot/plot_options.hpp"

namespace ondrel::plot {

// Runs the program on the argument vector and returns its exit status. The
// summary line goes to out, errors to err. On failure no output file is
// created or changed.
cli::Status run_plot(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The same once the command line is complete.
cli::Status run_plot(const PlotOptions& options, std::ostream& out, std::ostream& err);

}  // namespace ondrel::plot
