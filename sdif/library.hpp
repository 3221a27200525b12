// Process-wide set-up of the SDIF writing layer, made once per run before
// the first SDIF file is written and undone after the last one.
#pragma once

#include <string>

namespace sdif {

// Prepares the layer; text names an optional types file and is empty in this
// program. Throws std::runtime_error when the layer cannot be prepared: the
// layer knows the standard types only, so a non-empty text is refused.
// Calling it again while the layer is ready changes nothing.
void init_library(const std::string& text);

// Undoes init_library. Safe to call once after a successful init_library.
// Files still open can be closed; no new file can be opened.
void shutdown_library();

// True between init_library and shutdown_library. SDIFEntity::OpenWrite
// refuses to open a file otherwise.
bool library_ready();

}  // namespace sdif
