// What every companion that reads a preset (ondrel-refine -P, ondrel-plot,
// ondrel-preset check and show) says about a preset it cannot read, in one
// place. ondrel's preset reader takes a directory for an empty preset and
// says "Error opening" without the system's reason; the companions look at
// the file themselves first, before any other work, and leave the reader
// as ondrel has it.
#pragma once

#include <exception>
#include <string>

#include "cli/status.hpp"

namespace ondrel::cli {

// "cannot read preset 'path': reason".
std::string cannot_read_preset(const std::string& path, const std::string& reason);

// Throws Failure(input_unreadable, cannot_read_preset(...)) when path is a
// directory ("it is a directory") or cannot be found or read (the system's
// reason: "No such file or directory", "Permission denied"). Opens nothing:
// a FIFO given as a preset is left for the reader to read.
void refuse_unreadable_preset(const std::string& path);

// The failure for what ondrel's preset reader threw reading path: its text,
// the quoted name in it said as "it" ("it is longer than 16 MiB") and any
// control character escaped.
Failure preset_reader_failure(const std::string& path, const std::exception& e);

}  // namespace ondrel::cli
