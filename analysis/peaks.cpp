#include "analysis/peaks.hpp"

#include <algorithm>
#include <cstdint>

#include "analysis/peak_search.hpp"
#include "dsp/fft/realfft.hpp"

namespace ondrel {

void extract_peaks(readsnd::FileObj& reader, const AnalysisSettings& settings,
                   const matmtl::Vector& window, PeakList& peaks, float sample_rate,
                   float start_time, float floor_dB) {
  // FFT size in samples, rounded in single precision; resolution made it a
  // power of two of at least 2.
  const std::int32_t N = static_cast<std::int32_t>(settings.fftsize * sample_rate + 0.5f);
  const std::int32_t H = N / 2;
  const std::int32_t W = settings.peak_width;
  if (H <= 2 * W) return;  // no bin has W bins on both sides: nothing to read

  // One work vector serves the frames, the transform, the power spectrum and
  // the dB spectrum, in place.
  matmtl::Vector work(N, 0.0f);
  const std::int32_t n = window.size();
  if (n > 0) {
    const std::int64_t first = static_cast<std::int64_t>(start_time * sample_rate + 0.5f);
    // The builder keeps the window within the FFT size; a longer window is
    // cut to it so that the frames never run past the work vector.
    reader.read_into(first, std::min(n, N), work.data());
  }
  // Windowed copy, zero-padded from n to N.
  work.assign_product(work.data(), window.data(), 1, n);

  if (!realfft(work.data(), work.data(), N, 1)) matmtl::throw_error("realfft_vec:: Error in realfft");
  float* X = work.data();
  X[1] = 0.0f;  // the Nyquist term is dropped

  // Power spectrum in place: element k is read from 2k and 2k + 1 before it
  // is written, so the loop may run forward.
  for (std::int32_t k = 0; k < H; ++k) {
    const float re = X[2 * k];
    const float im = X[2 * k + 1];
    X[k] = re * re + im * im;
  }
  work.resize(H);
  // 10 log10 with a floor of 1e-10 (-100 dB).
  work.assign_level(work, 1, H, 10.0f, 1.0f, 1.0e-10f);

  const PeakSearch search{settings.peak_width, settings.peak_height, settings.peak_mode,
                          floor_dB,            sample_rate,          N};
  search_peaks(work.data(), H, search, peaks);
}

}  // namespace ondrel
