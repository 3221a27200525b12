#include "analysis/footprint.hpp"

#include <algorithm>
#include <stdexcept>

#include "analysis/soundfile/block_length.hpp"
#include "preset/resolve_steps.hpp"

namespace ondrel {

namespace {

constexpr std::int64_t saturated = std::int64_t{1} << 62;

// a + b without passing the saturation point; both lie in 0 .. 2^62.
std::int64_t add(std::int64_t a, std::int64_t b) { return a > saturated - b ? saturated : a + b; }

}  // namespace

AnalysisFootprint analysis_footprint(const AnalysisSettings& step, float sample_rate,
                                     std::int64_t frames, std::int32_t channels) {
  AnalysisFootprint f;
  f.window = samples_spanned(step.wsize, sample_rate);
  f.fft = samples_spanned(step.fftsize, sample_rate);
  // A window is never read past the FFT size.
  const std::int64_t read = std::min(f.window, f.fft);
  std::int64_t ring = 0;
  if (read > std::int64_t{1} << 30 || channels < 1) {
    ring = saturated;  // more than any ring the reader would make
  } else if (read >= 1) {
    try {
      ring = 3 * std::int64_t{readsnd::detail::block_length(read, frames, channels)} * channels;
    } catch (const std::runtime_error&) {
      ring = saturated;  // a block the reader itself would refuse
    }
  }
  f.samples = add(add(ring, f.window), std::min(f.fft, saturated / 3) * 3);
  return f;
}

}  // namespace ondrel
