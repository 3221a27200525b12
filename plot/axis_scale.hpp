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

// The step among 1, 2, 5 x 10^k nearest (by ratio) to (hi - lo) /
// target_count; target_count >= 1, hi > lo.
double round_step(double lo, double hi, int target_count);

// Multiples of round_step(lo, hi, target_count) within [lo, hi], labelled
// with as many decimals as the step needs.
std::vector<Tick> linear_ticks(double lo, double hi, int target_count);

// Ticks of a log axis on [lo, hi] (0 < lo < hi): 1, 2 and 5 x 10^k
// labelled when the axis spans few decades, only 10^k when it spans many;
// the other integer multiples of 10^k as unlabelled minor ticks. An axis of
// less than a decade gets the ticks of linear_ticks(lo, hi, 6) instead.
std::vector<Tick> log_ticks(double lo, double hi);

}  // namespace ondrel::plot
