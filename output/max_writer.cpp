#include "output/max_writer.hpp"

#include <stdexcept>

namespace ondrel {

void write_max_model(const std::string&, const ResonanceModel&) {
  throw std::logic_error("write_max_model is not built yet");
}

}  // namespace ondrel
