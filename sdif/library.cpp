#include "sdif/library.hpp"

#include <stdexcept>

namespace sdif {

void init_library(const std::string&) { throw std::logic_error("the SDIF layer is not built yet"); }
void shutdown_library() {}

}  // namespace sdif
