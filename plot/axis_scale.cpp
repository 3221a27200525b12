#include "plot/axis_scale.hpp"

#include <algorithm>
#include <cmath>

#include "plot/svg_text.hpp"

namespace ondrel::plot {

double AxisScale::to_px(double v) const {
  double a = 0.0;
  if (log) {
    // Anything at or below 0 lands a hundred spans left of lo.
    a = v > 0.0 ? (std::log10(v) - std::log10(lo)) / (std::log10(hi) - std::log10(lo)) : -100.0;
  } else {
    a = (v - lo) / (hi - lo);
  }
  return px_lo + a * (px_hi - px_lo);
}

double round_step(double lo, double hi, int target_count) {
  const double raw = (hi - lo) / std::max(target_count, 1);
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  // The nearest by ratio: 2205 Hz gives 2000, 3600 Hz gives 5000.
  double best = decade;
  for (double m : {2.0, 5.0, 10.0}) {
    if (std::fabs(std::log(m * decade / raw)) < std::fabs(std::log(best / raw))) best = m * decade;
  }
  return best;
}

AxisRangeFault axis_range_fault(double lo, double hi, bool log) {
  const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
  if (!(magnitude <= max_axis_magnitude)) return AxisRangeFault::too_large;  // NaN too
  if (log && !(lo >= min_log_axis_lo)) return AxisRangeFault::log_too_low;
  const double span = hi - lo;
  if (!(span >= min_axis_span) || !(span >= min_axis_relative_span * magnitude)) return AxisRangeFault::too_narrow;
  return AxisRangeFault::none;
}

namespace {

// Decimals that show every multiple of step exactly (step = m x 10^k).
int decimals_for(double step) {
  const int k = static_cast<int>(std::floor(std::log10(step) + 1e-9));
  return k < 0 ? -k : 0;
}

}  // namespace

std::vector<Tick> linear_ticks(double lo, double hi, int target_count) {
  std::vector<Tick> ticks;
  if (!(hi > lo) || axis_range_fault(lo, hi, false) != AxisRangeFault::none) return ticks;
  const double step = round_step(lo, hi, std::min(target_count, max_tick_target));
  const int decimals = decimals_for(step);
  const double eps = step * 1e-9;
  for (double i = std::ceil((lo - eps) / step); i * step <= hi + eps; i += 1.0) {
    const double v = i * step;
    ticks.push_back({v, fixed(v, decimals)});
  }
  return ticks;
}

std::vector<Tick> log_ticks(double lo, double hi) {
  std::vector<Tick> ticks;
  if (!(lo > 0.0) || !(hi > lo) || axis_range_fault(lo, hi, true) != AxisRangeFault::none) return ticks;
  const double decades = std::log10(hi) - std::log10(lo);
  // Less than a decade holds too few of 1, 2 and 5 x 10^k: round linear
  // steps read better there, and the log spacing still shows in the gaps.
  if (decades < 1.0) return linear_ticks(lo, hi, 6);
  const bool label_2_5 = decades <= 3.5;
  const int k_lo = static_cast<int>(std::floor(std::log10(lo)));
  const int k_hi = static_cast<int>(std::ceil(std::log10(hi)));
  for (int k = k_lo; k <= k_hi; ++k) {
    const double decade = std::pow(10.0, k);
    for (int m = 1; m <= 9; ++m) {
      const double v = m * decade;
      if (v < lo * (1.0 - 1e-9) || v > hi * (1.0 + 1e-9)) continue;
      const bool labelled = m == 1 || (label_2_5 && (m == 2 || m == 5));
      ticks.push_back({v, labelled ? fixed(v, k < 0 ? -k : 0) : std::string()});
    }
  }
  return ticks;
}

}  // namespace ondrel::plot
