// The main line of ondrel-export: command line, model, selection, file.
#pragma once

#include <ostream>

namespace ondrel::exporting {

// Runs the program on the argument vector (argv[0] is the program name) and
// returns its exit status (cli::Status). The report, the help and the
// version go to out; notes and errors to err, each as one line prefixed
// "ondrel-export: ".
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace ondrel::exporting
