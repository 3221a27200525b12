#include "dsp/windows/windows.hpp"

#include <stdexcept>

namespace ondrel {

bool generate_window(std::uint32_t, std::int32_t, float*, float*, float*, float*, float, float*) {
  throw std::logic_error("generate_window is not built yet");
}
bool generate_window(std::uint32_t, std::int32_t, double*, double*, double*, double*, double,
                     double*) {
  throw std::logic_error("generate_window is not built yet");
}
void apply_window(float*, const float*, std::int32_t) {
  throw std::logic_error("apply_window is not built yet");
}
void apply_window(double*, const double*, std::int32_t) {
  throw std::logic_error("apply_window is not built yet");
}

}  // namespace ondrel
