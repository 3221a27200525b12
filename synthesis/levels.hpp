// The level of a rendering: its peak, measured by rendering it, and the
// gain rules that render and export share, so that a model written for an
// engine plays at the level ondrel-render gives it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "synthesis/synthesis.hpp"

namespace ondrel::synthesis {

// -1 dBFS as a linear peak: 10^(-1/20).
inline constexpr double normalize_target = 0.8912509381337456;

enum class LevelRule {
  clip,    // scale the peak to normalize_target only when it would exceed full scale
  always,  // scale the peak to normalize_target
  never,   // keep the model's own level, whatever the peak
};

// The largest |sample| of frames 0 .. frames - 1 of plan, in double, on
// every core; progress(done) as render_blocks gives it. Throws
// std::runtime_error if a sample is not finite (the plan's bounds exclude
// it; this is the last guard before a file is written).
double rendering_peak(const RenderPlan& plan, std::int64_t frames, const std::function<void(double done)>& progress);

// The factor the samples are multiplied by. 1 for silence; 1 too for a
// peak below normalize_target / DBL_MAX (a subnormal one, from a resonance
// that dies within a frame), which has no finite gain to the target and
// whose samples all round to 0 in float anyway.
double level_gain(LevelRule rule, double peak);

// A gain as the reports print it: six decimals ("0.445625"), or six
// significant digits in exponent form below 1e-4, where six decimals would
// print a gain that is not 0 as 0 ("1.48420e-300"). The C locale's form.
std::string gain_text(double gain);

}  // namespace ondrel::synthesis
