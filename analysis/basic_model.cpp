#include "analysis/basic_model.hpp"

#include <stdexcept>

namespace ondrel {

void build_basic_model(readsnd::FileObj&, const AnalysisSettings&, ResonanceModel&, std::int32_t&,
                       std::int32_t&) {
  throw std::logic_error("build_basic_model is not built yet");
}

}  // namespace ondrel
