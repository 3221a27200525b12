#include "refine/refined_outputs.hpp"

#include <cmath>

namespace ondrel::refine {

ResonanceModel as_resonance_model(const std::vector<RefinedResonance>& resonances) {
  ResonanceModel model;
  for (const RefinedResonance& r : resonances) {
    // The writers print the linear amplitude as exp(dB x ln(10) / 20).
    const double db = std::log(r.amplitude) / db_to_linear_factor;
    model.push_back({static_cast<float>(r.frequency), static_cast<float>(db), static_cast<float>(r.bandwidth),
                     doubling_single});
  }
  return model;
}

}  // namespace ondrel::refine
