#include "analysis/peaks.hpp"

#include <cstdint>

#include "analysis/peak_search.hpp"
#include "analysis/spectrum.hpp"

namespace ondrel {

void extract_peaks(readsnd::FileObj& reader, const AnalysisSettings& settings,
                   const matmtl::Vector& window, PeakList& peaks, float sample_rate,
                   float start_time, float floor_dB) {
  // FFT size in samples, rounded in single precision; resolution made it a
  // power of two of at least 2.
  const std::int32_t N = samples_in(settings.fftsize, sample_rate);
  const std::int32_t H = N / 2;
  const std::int32_t W = settings.peak_width;
  if (H <= 2 * W) return;  // no bin has W bins on both sides: nothing to read

  const matmtl::Vector spectrum = compute_db_spectrum(reader, window, N, sample_rate, start_time);

  const PeakSearch search{settings.peak_width, settings.peak_height, settings.peak_mode,
                          floor_dB,            sample_rate,          N};
  search_peaks(spectrum.data(), H, search, peaks);
}

}  // namespace ondrel
