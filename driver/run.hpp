// The program's main line: command line, preset, sound, iterations, files.
#pragma once

#include <ostream>

namespace ondrel {

// Runs the whole program on the argument vector and returns its exit status
// (0 done, 1 usage shown, negative on failure). Progress goes to out, errors
// to err.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace ondrel
