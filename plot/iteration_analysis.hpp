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
  ResonanceModel model;  // the iteration's basic model, as the analyser builds it

  double bin_hz() const { return static_cast<double>(sample_rate) / fft_size; }
};

// Builds the basic model of the resolved settings exactly as the analyser
// does and keeps, for each window, the dB spectrum and the peaks it was
// built from. Throws what build_basic_model throws.
IterationAnalysis analyse_iteration(readsnd::FileObj& reader, const AnalysisSettings& settings);

}  // namespace ondrel::plot
