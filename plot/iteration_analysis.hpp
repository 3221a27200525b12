// One iteration's basic model together with what it was made of: the dB
// spectra and the peaks of its two windows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/model.hpp"
#include "analysis/soundfile/file_obj.hpp"
#include "preset/settings.hpp"

namespace ondrel::plot {

struct WindowAnalysis {
  float start = 0.0f;     // s, t1 or t2
  float floor_dB = 0.0f;  // dB, lowest level of a peak in this window
  std::vector<float> levels;  // dB, fft_size / 2 bins of sample_rate / fft_size Hz
  PeakList peaks;
};

struct IterationAnalysis {
  AnalysisSettings settings;  // resolved
  float sample_rate = 0.0f;   // Hz
  std::int32_t window_samples = 0;
  std::int32_t fft_size = 0;  // N, samples
  std::array<WindowAnalysis, 2> windows;
  ResonanceModel model;   // the iteration's basic model, as the analyser builds it
  ResonanceModel merged;  // the model after the iteration: what ondrel writes as <output>.<iteration>.*
  std::uint32_t iteration = 0;

  double bin_hz() const { return static_cast<double>(sample_rate) / fft_size; }
};

// Builds the basic model of the resolved settings exactly as the analyser
// does and keeps, for each window, the dB spectrum and the peaks it was
// built from. Throws what build_basic_model throws.
IterationAnalysis analyse_iteration(readsnd::FileObj& reader, const AnalysisSettings& settings);

// Runs the resolved steps as ondrel runs them (merge has one entry fewer than
// analysis, which is not empty): every iteration's basic model merged into
// the model of iteration 0, one window cache for all of them. Returns the
// last iteration as analyse_iteration does, with the merged model after it.
// Throws what the analysis and the merge throw.
IterationAnalysis analyse_run(readsnd::FileObj& reader, const AnalysisSteps& analysis, const MergeSteps& merge);

}  // namespace ondrel::plot
