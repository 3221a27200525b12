// The main line of ondrel-render: command line, model, rendering, file.
#pragma once

#include <ostream>

namespace ondrel::render {

// Runs the program on the argument vector (argv[0] is the program name) and
// returns its exit status (cli::Status). The report of a rendering, the help
// and the version go to out; notes and errors to err, each as one line
// prefixed "ondrel-render: ".
// progress_to_err: err is a terminal, where a long rendering shows how far
// it has got (unless -q).
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool progress_to_err = false);

}  // namespace ondrel::render
