#include <unistd.h>

#include <iostream>

#include "fileio/interrupts.hpp"
#include "render/run.hpp"

int main(int argc, char** argv) {
  // A long rendering interrupted leaves no hidden temporary file behind.
  ondrel::fileio::remove_pending_files_on_signals();
  return ondrel::render::run(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
