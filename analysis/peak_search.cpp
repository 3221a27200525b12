#include "analysis/peak_search.hpp"

#include <cmath>
#include <stdexcept>

#include "analysis/peaks.hpp"
#include "preset/settings.hpp"

namespace ondrel {

PmaxResult pmax(double y0, double y1, double y2, double y3) {
  // p(x) = y0 + c1 x + c2 x^2 + c3 x^3 through (0, y0) .. (3, y3).
  const double c2 = -0.5 * y3 + (2.0 * y2 + (-2.5 * y1 + y0));
  double c3 = ((3.0 * y1 - y0) - 3.0 * y2 + y3) / 6.0;
  if (c3 == 0.0) c3 = 1.0e-9;  // a parabola: a tiny cubic term keeps the roots finite
  const double c1 = (2.0 * y3 + (-9.0 * y2 + (18.0 * y1 - 11.0 * y0))) / 6.0;

  // Roots of p'(x) = c1 + 2 c2 x + 3 c3 x^2.
  const double d = c2 * (4.0 * c2) - c3 * (12.0 * c1);
  if (d < 0.0) throw std::logic_error("pmax has negative discriminant");
  const double root = std::sqrt(d);
  const double x1 = (-2.0 * c2 + root) / (6.0 * c3);
  const double x2 = (-2.0 * c2 - root) / (6.0 * c3);
  const double p1 = y0 + (c1 + (c2 + c3 * x1) * x1) * x1;
  const double p2 = y0 + (c1 + (c2 + c3 * x2) * x2) * x2;

  const PmaxResult best = p1 > p2 ? PmaxResult{x1, p1} : PmaxResult{x2, p2};
  if (!(best.x >= 0.0 && best.x <= 3.0)) throw std::logic_error("pmax out of bounds");
  return best;
}

namespace {

// The mode's test of candidate bin i with level v and neighbours l, r.
bool passes(const float* D, std::int32_t i, float v, float l, float r, const PeakSearch& s) {
  const std::int32_t W = s.width;
  const float E = s.height;
  const float limit = v - E;
  switch (s.mode) {
    case peak_mode_all_smaller:
      for (std::int32_t j = i - W; j <= i - 2; ++j)
        if (!(D[j] <= limit)) return false;
      for (std::int32_t j = i + 2; j <= i + W; ++j)
        if (!(D[j] <= limit)) return false;
      return true;
    case peak_mode_one_smaller: {
      bool one_low = r <= limit || l <= limit;
      for (std::int32_t j = i - W; j <= i - 2; ++j) {
        if (!(D[j] < v)) return false;
        one_low = one_low || D[j] <= limit;
      }
      for (std::int32_t j = i + 2; j <= i + W; ++j) {
        if (!(D[j] < v)) return false;
        one_low = one_low || D[j] <= limit;
      }
      return one_low;
    }
    case peak_mode_mean_smaller: {
      // Mean drop over the 2 W bins around i, summed in float from the left
      // side bins upward, then the right ones, then the two neighbours.
      float sum = 0.0f;
      for (std::int32_t j = i - W; j <= i - 2; ++j) {
        if (!(D[j] < v)) return false;
        sum += v - D[j];
      }
      for (std::int32_t j = i + 2; j <= i + W; ++j) {
        if (!(D[j] < v)) return false;
        sum += v - D[j];
      }
      sum += v - l;
      sum += v - r;
      const float mean = sum / static_cast<float>(2 * W);
      return mean >= E;
    }
    default:
      throw std::logic_error("unknown peak mode");
  }
}

}  // namespace

void search_peaks(const float* D, std::int32_t H, const PeakSearch& s, PeakList& peaks) {
  const std::int32_t W = s.width;
  // Bin width in double: the sample rate widened, divided by N as a double.
  const double bin_hz = static_cast<double>(s.sample_rate) / static_cast<double>(s.fft_size);
  for (std::int32_t i = W; i <= H - W - 1; ++i) {
    const float v = D[i];
    const float l = D[i - 1];
    const float r = D[i + 1];
    if (!(v >= s.floor_dB && v > l && v > r)) continue;
    if (!passes(D, i, v, l, r, s)) continue;

    double position;
    double level;
    if (l == r) {
      // A symmetric peak sits on its bin.
      position = static_cast<double>(i);
      level = static_cast<double>(v);
    } else if (i < H - 2 && (i == 1 || r > l)) {
      const PmaxResult m = pmax(static_cast<double>(l), static_cast<double>(v),
                                static_cast<double>(r), static_cast<double>(D[i + 2]));
      position = static_cast<double>(i - 1) + m.x;
      level = m.y;
    } else {
      const PmaxResult m = pmax(static_cast<double>(D[i - 2]), static_cast<double>(l),
                                static_cast<double>(v), static_cast<double>(r));
      position = static_cast<double>(i - 2) + m.x;
      level = m.y;
    }
    peaks.push_back(Peak{static_cast<float>(position * bin_hz), static_cast<float>(level)});
  }
}

}  // namespace ondrel
