#include "sdif/library.hpp"

#include <stdexcept>

namespace sdif {

namespace {

// The program runs on its main thread only; the flag needs no lock.
bool ready = false;

}  // namespace

void init_library(const std::string& text) {
  if (!text.empty()) {
    throw std::runtime_error("SDIF types file '" + text + "' cannot be read: only the standard types are known");
  }
  ready = true;
}

void shutdown_library() { ready = false; }

bool library_ready() { return ready; }

}  // namespace sdif
