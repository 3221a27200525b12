#include "output/sdif_writer.hpp"

#include <stdexcept>

namespace ondrel {

void write_sdif_model(const char*, bool, const ResonanceModel&, float, float) {
  throw std::logic_error("write_sdif_model is not built yet");
}

}  // namespace ondrel
