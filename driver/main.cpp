#include <iostream>

#include "driver/run.hpp"
#include "fileio/interrupts.hpp"

int main(int argc, char** argv) {
  // A run that a signal ends while a file is being written leaves no hidden
  // temporary beside it; the signal still ends the run as it would.
  ondrel::fileio::remove_pending_files_on_signals();
  return ondrel::run(argc, argv, std::cout, std::cerr);
}
