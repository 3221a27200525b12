// The polyline of one dB spectrum on the plot, thinned to what the image
// can show without losing a peak.
#pragma once

#include <cstddef>
#include <vector>

#include "plot/axis_scale.hpp"

namespace ondrel::plot {

struct Point {
  double x;  // image units
  double y;
};

// Points of the spectrum levels[k] (dB) at k x bin_hz (Hz), for the bins
// inside the x scale's range plus one neighbour on either side so that the
// line reaches the edges (the caller clips). When the range holds more than
// two bins per image column, each column keeps only its lowest and its
// highest bin, in their order, at their own positions: every local maximum
// that decides a peak stays on the line. On a log axis the bin at 0 Hz is
// left out. A level that is not a number is drawn at the analysis floor of
// -100 dB.
std::vector<Point> spectrum_trace(const std::vector<float>& levels, double bin_hz,
                                  const AxisScale& x, const AxisScale& y);

}  // namespace ondrel::plot
