// How much memory one iteration's analysis holds at once, known before any
// of it is allocated, so that a run a sound's header makes absurd (a 45-byte
// file that claims 2^31 - 1 Hz) is refused with a message instead of taking
// gigabytes and many seconds to fail.
#pragma once

#include <cstdint>

#include "preset/settings.hpp"

namespace ondrel {

struct AnalysisFootprint {
  std::int64_t window = 0;  // samples of the analysis window
  std::int64_t fft = 0;     // FFT size N, samples
  std::int64_t samples = 0;  // 32-bit samples held at once, saturated at 2^62
};

// For one resolved step over a sound of frames x channels at sample_rate
// Hz: the reader's ring (three blocks of the length its rule picks for the
// frames one window reads), the window, and the FFT's work vector with the
// transform's own scratch and twiddle arrays (3 N).
AnalysisFootprint analysis_footprint(const AnalysisSettings& step, float sample_rate,
                                     std::int64_t frames, std::int32_t channels);

// The most an analysis may hold: 2^30 samples (4 GiB). A window of the
// whole of a ten-minute sound at 96 kHz stays well below it.
inline constexpr std::int64_t max_footprint_samples = std::int64_t{1} << 30;

}  // namespace ondrel
