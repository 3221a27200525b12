// ondrel-refine as a function of its arguments and streams.
#pragma once

#include <ostream>

namespace ondrel::refine {

// Returns the exit status of the companions' table. progress_to_err: err is
// a terminal, where a long refinement shows how far it has got (not with
// -q).
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool progress_to_err = false);

}  // namespace ondrel::refine
