// The main line of ondrel-preset: command line, then one of its verbs.
#pragma once

#include <ostream>

namespace ondrel::presets {

// Runs the program on the argument vector (argv[0] is the program name) and
// returns its exit status: for check its lint table (lint_status.hpp: 0
// clean, 1 problems found, 2 trouble), also for a command line without a known
// verb; for show and suggest the companions' table (cli::Status).
// Diagnostics, tables, presets written to standard output, help and version
// go to out; messages to err, each as one line prefixed "ondrel-preset: ".
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace ondrel::presets
