#include "analysis/spectrum.hpp"

#include <algorithm>

#include "dsp/fft/realfft.hpp"
#include "dsp/windows/windows.hpp"

namespace ondrel {

std::int32_t samples_in(float t, float sample_rate) {
  return static_cast<std::int32_t>(t * sample_rate + 0.5f);
}

matmtl::Vector unit_sum_window(std::uint32_t window_type, std::int32_t n) {
  matmtl::Vector window(n, 0.0f);
  generate_window(window_type, n, window.data(), nullptr, nullptr, nullptr, 0.0f, nullptr);
  float sum = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) sum += window[i];
  const float scale = 1.0f / sum;
  for (std::int32_t i = 0; i < n; ++i) window[i] *= scale;
  return window;
}

matmtl::Vector compute_db_spectrum(readsnd::FileObj& reader, const matmtl::Vector& window,
                                   std::int32_t fft_size, float sample_rate, float start_time) {
  const std::int32_t N = fft_size;
  const std::int32_t H = N / 2;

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
  return work;
}

}  // namespace ondrel
