#include "analysis/merge.hpp"

#include <stdexcept>

namespace ondrel {

void merge_models(const MergeSettings&, ResonanceModel&, ResonanceModel&, float, float, float) {
  throw std::logic_error("merge_models is not built yet");
}

}  // namespace ondrel
