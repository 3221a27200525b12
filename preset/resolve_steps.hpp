// Turning the step lists into final values once the sound is open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "preset/settings.hpp"

namespace ondrel {

// Resolves every step in place, in single precision: relative times and
// durations become absolute (fraction x duration + absolute part), a zero t2
// follows the first window, the FFT duration becomes a power of two of
// samples (at least 2), and thresholds of 0 or less are derived from their
// coefficients in FFT bins. merge_steps entry i is resolved with the FFT size
// of analysis entry i + 1. duration in s, sample_rate in Hz.
void resolve_steps(AnalysisSteps& analysis_steps, const RelativeSteps& relative_steps,
                   MergeSteps& merge_steps, float duration, float sample_rate);

// Shortens the lists to iterations steps: analysis and relative to that
// many, merge to one fewer (each list keeps at most what it holds).
void keep_iterations(AnalysisSteps& analysis_steps, RelativeSteps& relative_steps, MergeSteps& merge_steps,
                     std::size_t iterations);

// Samples spanned by t seconds at sample_rate Hz: t x sample_rate + 0.5 in
// single precision, truncated toward zero, the rounding that gives the FFT
// and window lengths. Saturated at 2^62 so that an absurd duration or rate
// cannot make the conversion undefined; NaN and negative values give 0.
std::int64_t samples_spanned(float t, float sample_rate);

}  // namespace ondrel
