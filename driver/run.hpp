// The program's main line: command line, preset, sound, iterations, files.
#pragma once

#include <ostream>

#include "driver/operations.hpp"
#include "driver/options.hpp"

namespace ondrel {

// Runs the whole program on the argument vector and returns its exit status
// (0 done, 1 usage shown, negative on failure). Progress goes to out, errors
// to err.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The same with the given operations in place of the real ones.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
        const Operations& ops);

// The run once the command line is complete: preset, iteration count, sound,
// iterations and their files. Returns the exit status; every failure has
// been reported on err.
int run_analysis(const RunOptions& options, std::ostream& out, std::ostream& err,
                 const Operations& ops);

}  // namespace ondrel
