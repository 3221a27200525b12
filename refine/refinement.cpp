#include "refine/refinement.hpp"

#include <limits>

#include "refine/band_plan.hpp"
#include "refine/band_signal.hpp"
#include "refine/refiner.hpp"

namespace ondrel::refine {

using namespace detail;

std::size_t min_frames_to_fit(double rate) {
  // The widest band half_width_for gives, and the filter and decimation
  // extract_band makes for it.
  const double half_width = half_width_for(std::numeric_limits<double>::max(), rate);
  const BandSignal probe = extract_band(std::span<const float>(), rate, BandSpec{rate / 4.0, half_width, 0, 1});
  // first_fit needs more than 2 K + 1 band samples for K = 1: from band
  // sample 0 at frame L - 1, the fourth lies 3 D frames later.
  return probe.taps.size() + 3 * probe.decimation;
}

Refinement refine_model(std::span<const float> whole, double rate, const std::vector<Seed>& given_seeds,
                        const RefineOptions& options) {
  Refiner refiner(whole, rate, given_seeds, options);
  refiner.measure_the_sound();
  refiner.gather_seeds();
  refiner.plan();
  refiner.first_sweep();
  refiner.later_sweeps();
  refiner.merge_overlapping();
  refiner.restart_misfits();
  refiner.judge();
  refiner.find_wide_modes_left();
  refiner.refit_changed();
  refiner.search_residuals();
  return refiner.report();
}

}  // namespace ondrel::refine
