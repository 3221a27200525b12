#include "preset/preset_reader.hpp"

#include <stdexcept>

namespace ondrel {

void read_preset(const char*, AnalysisSteps&, RelativeSteps&, MergeSteps&, std::int32_t&) {
  throw std::logic_error("read_preset is not built yet");
}

}  // namespace ondrel
