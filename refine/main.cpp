#include <unistd.h>

#include <iostream>

#include "fileio/interrupts.hpp"
#include "refine/run.hpp"

int main(int argc, char** argv) {
  // An interrupted refinement leaves no hidden temporary file behind.
  ondrel::fileio::remove_pending_files_on_signals();
  return ondrel::refine::run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
