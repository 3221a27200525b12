/*
 * Maps the levels of one spectrum to image points. It first settles the range of bins in floating
 * point, then takes one of two paths: a point for every bin, or a walk that groups neighbouring
 * bins by the pixel column they fall in. Both paths read levels through level_at, so a NaN is
 * compared and drawn as the same number.
 */
#include "plot/spectrum_trace.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::plot {

namespace {

constexpr double analysis_floor_dB = -100.0;

double level_at(const std::vector<float>& levels, std::size_t k) {
  const double v = levels[k];
  return std::isnan(v) ? analysis_floor_dB : v;
}

}  // namespace

std::vector<Point> spectrum_trace(const std::vector<float>& levels, double bin_hz,
                                  const AxisScale& x, const AxisScale& y) {
  std::vector<Point> points;
  // The negated comparison refuses a NaN bin width as well as zero and negative ones.
  if (levels.empty() || !(bin_hz > 0.0)) return points;
  const std::size_t last_bin = levels.size() - 1;

  // Bins inside [x.lo, x.hi], widened by one on each side.
  const double first_inside = std::ceil(x.lo / bin_hz);
  const double last_inside = std::floor(x.hi / bin_hz);
  // With x.lo at 100 Hz and bins of 30 Hz, the first bin inside is 4, so the line starts at bin 3,
  // 90 Hz.
  std::size_t first = first_inside > 1.0 ? static_cast<std::size_t>(first_inside) - 1 : 0;
  if (x.log && first == 0) first = 1;
  const double last_wanted = last_inside + 1.0;
  // Compared as doubles, because converting a value too large for size_t would be undefined.
  const std::size_t last = last_wanted >= static_cast<double>(last_bin)
                               ? last_bin
                               : static_cast<std::size_t>(std::max(last_wanted, 0.0));
  if (first > last) return points;

  auto point_of = [&](std::size_t k) {
    return Point{x.to_px(static_cast<double>(k) * bin_hz), y.to_px(level_at(levels, k))};
  };

  const double columns = std::abs(x.px_hi - x.px_lo);
  if (static_cast<double>(last - first + 1) <= 2.0 * columns) {
    points.reserve(last - first + 1);
    for (std::size_t k = first; k <= last; ++k) points.push_back(point_of(k));
    return points;
  }

  // One group per image column: its lowest and highest bin, in bin order.
  points.reserve(static_cast<std::size_t>(2.0 * columns) + 4);
  std::size_t k = first;
  while (k <= last) {
    const double column = std::floor(x.to_px(static_cast<double>(k) * bin_hz));
    std::size_t k_min = k;
    std::size_t k_max = k;
    std::size_t j = k + 1;
    for (; j <= last && std::floor(x.to_px(static_cast<double>(j) * bin_hz)) == column; ++j) {
      if (level_at(levels, j) < level_at(levels, k_min)) k_min = j;
      if (level_at(levels, j) > level_at(levels, k_max)) k_max = j;
    }
    // Equal when the column holds a single bin or all its levels are the same; one point is enough
    // then.
    if (k_min == k_max) {
      points.push_back(point_of(k_min));
    } else {
      points.push_back(point_of(std::min(k_min, k_max)));
      points.push_back(point_of(std::max(k_min, k_max)));
    }
    // j is at least k + 1, so the walk moves on even when a column holds one bin.
    k = j;
  }
  return points;
}

}  // namespace ondrel::plot
