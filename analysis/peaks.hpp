// Spectrum and peak extraction of one analysis window.
#pragma once

#include "analysis/model.hpp"
#include "analysis/soundfile/file_obj.hpp"
#include "analysis/vectors/vector.hpp"
#include "preset/settings.hpp"

namespace ondrel {

// Reads window.size() frames of the mono sound from start_time (s) (at most
// the FFT size; the basic-model builder never passes a longer window), applies
// the window, zero-pads to the FFT size of settings.fftsize, takes the dB
// power spectrum and appends to peaks every local maximum at or above
// floor_dB (dB) that passes the test of settings.peak_mode, refined by a cubic
// fit through four bins. Throws matmtl::error on an FFT failure,
// std::logic_error "unknown peak mode" for a peak_mode outside 0 .. 2, and
// the errors of pmax and of the reader.
void extract_peaks(readsnd::FileObj& reader, const AnalysisSettings& settings,
                   const matmtl::Vector& window, PeakList& peaks, float sample_rate,
                   float start_time, float floor_dB);

struct PmaxResult {
  double x;  // position in bins from the first of the four points
  double y;  // level, dB
};

// Maximum of the cubic through (0, y0), (1, y1), (2, y2), (3, y3), in double
// precision. Throws std::logic_error "pmax has negative discriminant" or
// "pmax out of bounds".
PmaxResult pmax(double y0, double y1, double y2, double y3);

}  // namespace ondrel
