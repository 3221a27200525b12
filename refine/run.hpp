// ondrel-refine as a function of its arguments and streams.
#pragma once

#include <ostream>

namespace ondrel::refine {

// Returns the exit status of the companions' table.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace ondrel::refine
