/*
 * Finds the largest magnitude in a rendering without storing its samples, derives a gain from it
 * by rule, and formats that gain for reports.
 */
#include "synthesis/levels.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <span>
#include <sstream>
#include <stdexcept>

#include "synthesis/block_rendering.hpp"

namespace ondrel::synthesis {

double rendering_peak(const RenderPlan& plan, std::int64_t frames, const std::function<void(double)>& progress) {
  double peak = 0.0;
  render_blocks(
      plan, frames, 0,
      [&](std::int64_t, std::span<const double> part) {
        for (const double x : part) {
          // Tested before std::max, which would return peak when x is NaN and so hide it.
          if (!std::isfinite(x))
            throw std::runtime_error("internal error: a rendered sample is not finite; nothing written");
          peak = std::max(peak, std::abs(x));
        }
      },
      progress);
  return peak;
}

double level_gain(LevelRule rule, double peak) {
  if (peak <= 0.0 || rule == LevelRule::never) return 1.0;
  // A peak of 2 gives 0.445625 under either rule; a peak of 0.5 gives 1.782502 under always and
  // stays at 1 under clip.
  if (rule == LevelRule::always || peak > 1.0) {
    const double gain = normalize_target / peak;
    return std::isfinite(gain) ? gain : 1.0;
  }
  return 1.0;
}

std::string gain_text(double gain) {
  std::ostringstream s;
  s.imbue(std::locale::classic());
  if (gain >= 1e-4) {
    s << std::fixed << std::setprecision(6) << gain;
  } else {
    s << std::scientific << std::setprecision(5) << gain;
  }
  return s.str();
}

}  // namespace ondrel::synthesis
