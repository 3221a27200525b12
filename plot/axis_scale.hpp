// Mapping of data values (Hz, dB) to image coordinates, and the round tick
// values of an axis.
#pragma once

#include <string>
#include <vector>

namespace ondrel::plot {

// Maps [lo, hi] linearly, or logarithmically when log is set (then lo > 0),
// onto [px_lo, px_hi]; px_hi may be below px_lo (a y axis grows upwards).
struct AxisScale {
  double lo;
  double hi;
  double px_lo;
  double px_hi;
  bool log = false;

  // Values at or below 0 on a log axis map far outside [px_lo, px_hi], to
  // the side of lo, so that they are clipped away rather than wrapped.
  double to_px(double v) const;
  bool contains(double v) const { return v >= lo && v <= hi; }
};

struct Tick {
  double value;
  std::string label;  // empty for an unlabelled minor tick
};

// The ranges an axis can draw and label. A tick is i x step for a whole i
// counted in a double, labelled in fixed notation with the decimals step
// needs; an axis asks for at most max_tick_target ticks, so step is at least
// span / 400 (round_step stays within a factor 1.6 of span / target).
// - max_axis_magnitude: no end beyond it, so that hi - lo is finite and an
//   integer label shows only digits a double holds (it holds every integer
//   below 2^53, about 9.007e15).
// - min_axis_span: hi - lo at least this, so that step keeps at most 12
//   decimals (step >= 2.5e-12).
// - min_axis_relative_span: hi - lo at least this times the larger |end|, so
//   that i stays below 4e14: i += 1 is exact, and i x step is within a
//   quarter of the label's last digit, so each label is exact and distinct.
// - min_log_axis_lo: a log axis starts at or above it, as its decade labels
//   carry -k decimals.
inline constexpr int max_tick_target = 250;
inline constexpr double max_axis_magnitude = 1e15;
inline constexpr double min_axis_span = 1e-9;
inline constexpr double min_axis_relative_span = 1e-12;
inline constexpr double min_log_axis_lo = 1e-12;

enum class AxisRangeFault {
  none,
  too_large,   // an end is not finite or lies beyond max_axis_magnitude
  too_narrow,  // hi - lo below min_axis_span or min_axis_relative_span of the ends
  log_too_low, // a log axis starting below min_log_axis_lo
};

// What keeps [lo, hi] (lo < hi; lo > 0 on a log axis) from being drawn.
AxisRangeFault axis_range_fault(double lo, double hi, bool log);

// The step among 1, 2, 5 x 10^k nearest (by ratio) to (hi - lo) /
// target_count; target_count >= 1, hi > lo.
double round_step(double lo, double hi, int target_count);

// Multiples of round_step(lo, hi, target_count) within [lo, hi], labelled
// with as many decimals as the step needs; a target_count above
// max_tick_target counts as max_tick_target. None for a range that is empty
// or that axis_range_fault refuses.
std::vector<Tick> linear_ticks(double lo, double hi, int target_count);

// Ticks of a log axis on [lo, hi] (0 < lo < hi): 1, 2 and 5 x 10^k
// labelled when the axis spans few decades, only 10^k when it spans many;
// the other integer multiples of 10^k as unlabelled minor ticks. An axis of
// less than a decade gets the ticks of linear_ticks(lo, hi, 6) instead.
// None for a range that axis_range_fault refuses.
std::vector<Tick> log_ticks(double lo, double hi);

}  // namespace ondrel::plot
