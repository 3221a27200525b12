// Process-wide set-up of the SDIF writing layer, made once per run before
// the first SDIF file is written and undone after the last one.
#pragma once

#include <string>

namespace sdif {

// Prepares the layer; text names an optional types file and is empty in this
// program. Throws std::runtime_error when the layer cannot be prepared.
void init_library(const std::string& text);

// Undoes init_library. Safe to call once after a successful init_library.
void shutdown_library();

}  // namespace sdif
