#include "preset/resolve_steps.hpp"

#include <cstdint>
#include <iterator>

namespace ondrel {

namespace {

// The smallest power of two, at least 2, not below n.
std::int64_t fft_points(std::int64_t n) {
  std::int64_t p = 2;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

void keep_iterations(AnalysisSteps& analysis_steps, RelativeSteps& relative_steps, MergeSteps& merge_steps,
                     std::size_t iterations) {
  while (analysis_steps.size() > iterations) {
    analysis_steps.pop_back();
    if (!relative_steps.empty()) relative_steps.pop_back();
    if (!merge_steps.empty()) merge_steps.pop_back();
  }
}

std::int64_t samples_spanned(float t, float sample_rate) {
  const float samples = t * sample_rate + 0.5f;
  constexpr float limit = 4611686018427387904.0f;  // 2^62: P can still double past it
  if (!(samples > 0.0f)) return 0;
  if (samples >= limit) return std::int64_t{1} << 62;
  return static_cast<std::int64_t>(samples);
}

void resolve_steps(AnalysisSteps& analysis_steps, const RelativeSteps& relative_steps,
                   MergeSteps& merge_steps, float duration, float sample_rate) {
  auto r = relative_steps.begin();
  auto m = merge_steps.begin();
  bool first = true;
  for (auto a = analysis_steps.begin(); a != analysis_steps.end() && r != relative_steps.end();
       ++a, ++r) {
    // Relative parts are fractions of the sound's duration.
    a->t1 = r->t1_rel * duration + a->t1;
    a->t2 = r->t2_rel * duration + a->t2;
    a->wsize = r->wsize_rel * duration + a->wsize;
    // A second window at exactly 0 starts where the first one ends.
    if (a->t2 == 0.0f) a->t2 = a->t1 + a->wsize;
    // No FFT size: the window's own. Either way a power of two of samples.
    if (a->fftsize <= 0.0f) a->fftsize = a->wsize;
    const std::int64_t points = fft_points(samples_spanned(a->fftsize, sample_rate));
    a->fftsize = static_cast<float>(points) / sample_rate;
    // Thresholds given in FFT bins: coefficient x SR / P, in Hz.
    if (a->peak_threshold <= 0.0f) a->peak_threshold = r->peak_coef / a->fftsize;
    // Merge entry i belongs to iteration i + 1 and takes its FFT size.
    if (!first && m != merge_steps.end()) {
      if (m->res_threshold <= 0.0f) m->res_threshold = r->res_coef / a->fftsize;
      ++m;
    }
    first = false;
  }
}

}  // namespace ondrel
