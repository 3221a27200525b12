#include <iostream>

#include "fileio/interrupts.hpp"
#include "presets/run.hpp"

int main(int argc, char** argv) {
  // An interrupted suggest leaves no hidden temporary file behind.
  ondrel::fileio::remove_pending_files_on_signals();
  return ondrel::presets::run(argc, argv, std::cout, std::cerr);
}
