// The picture of one iteration: both windows' dB spectra, their peaks, the
// resonances of the iteration's basic model and of the model after it (what
// ondrel writes), and those of a model file when one is given, as a
// self-contained SVG document (no scripts, no external references, every
// text escaped).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/iteration_analysis.hpp"

namespace ondrel::plot {

// A model file drawn over the spectra: its name as the legend gives it and
// its resonances, amplitudes in dB on the analysis scale.
struct ModelOverlay {
  std::string name;
  std::vector<Resonance> resonances;
};

struct PlotView {
  std::string sound_name;   // as shown in the title (UTF-8, any bytes)
  std::string preset_name;
  std::uint32_t iteration = 0;
  int width = 1200;  // image size in pixels (user units)
  int height = 700;  // grows when the title and legend leave the plot too little room
  std::optional<double> fmin;   // Hz; default 0, on a log axis max(one bin, 10 Hz)
  std::optional<double> fmax;   // Hz; default and upper limit: half the sample rate
  std::optional<double> db_min;  // dB; default from the data
  std::optional<double> db_max;
  bool log_frequency = false;
  std::optional<ModelOverlay> model_file;  // --model
};

// The ranges the axes show.
struct PlotRanges {
  double fmin;   // Hz
  double fmax;
  double db_min;  // dB
  double db_max;
};

// Thrown when the view asks for a range that holds nothing: fmin at or
// above fmax (after fmax is limited to half the sample rate), fmin at or
// below 0 on a log axis, db_min at or above db_max; or for one that an axis
// cannot draw and label (see axis_range_fault): an end beyond 1e15, ends
// closer than 1e-9 or than 1e-12 of the larger one, a log axis from below
// 1e-12 Hz.
class EmptyRange : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The view's ranges with the defaults filled in: the level axis spans the
// spectra and peaks within the frequency range, the resonances not far above
// them, and the peak floors, in round steps of 10 dB. Throws EmptyRange.
PlotRanges plot_ranges(const IterationAnalysis& analysis, const PlotView& view);

// The whole document. Marks outside the frequency range are left out;
// spectrum lines are clipped to the plot area; resonances whose level lies
// above or below the level axis are drawn as arrows at its edge. Throws
// EmptyRange.
std::string render_plot_svg(const IterationAnalysis& analysis, const PlotView& view);

}  // namespace ondrel::plot
