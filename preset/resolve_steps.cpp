#include "preset/resolve_steps.hpp"

#include <stdexcept>

namespace ondrel {

void resolve_steps(AnalysisSteps&, const RelativeSteps&, MergeSteps&, float, float) {
  throw std::logic_error("resolve_steps is not built yet");
}

}  // namespace ondrel
